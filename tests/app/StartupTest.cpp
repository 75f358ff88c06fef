/*
 * Tests two parts of the program's start: what the user sees when the database client library
 * cannot be loaded, and which character encoding the process ends up with. The first runs the
 * whole start-up with scripted dialogs and counts the windows that appear. The second sets locale
 * variables for one case at a time and puts them back afterwards, as both the variables and the
 * locale belong to the whole process.
 */
#include "app/Startup.h"
#include "app/dm_main.h"
#include "text/SystemCodePage.h"

#include "../support/ScriptedDialogs.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace {

// Counts the top-level windows that are shown while it exists.
class ShownWindows : public QObject {
public:
    // A filter on the application object sees the events of every object in the GUI thread, so
    // windows need not be known beforehand.
    ShownWindows() { qApp->installEventFilter(this); }
    ~ShownWindows() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The widget test has to come first, as the cast is valid for widgets alone. Child widgets
        // get show events too and are left out by isWindow.
        if (event->type() == QEvent::Show && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow()) {
            ++count;
        }
        // Returning false passes the event on, so counting does not change how windows behave.
        return false;
    }
    int count = 0;
};

// Sets the locale variables for its lifetime; the variables and the character types are as
// before afterwards.
class LocaleEnvironment {
public:
    explicit LocaleEnvironment(const std::map<std::string, std::string>& values)
        : characterTypes_(std::setlocale(LC_CTYPE, nullptr)) {
        for (const char* name : names) {
            const char* value = std::getenv(name);
            // An unset variable is kept apart from one set to an empty text, so that the
            // destructor can restore either.
            saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
            const auto wanted = values.find(name);
            if (wanted == values.end()) {
                ::unsetenv(name);
            } else {
                ::setenv(name, wanted->second.c_str(), 1);
            }
        }
    }
    ~LocaleEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
        std::setlocale(LC_CTYPE, characterTypes_.c_str());
    }
    LocaleEnvironment(const LocaleEnvironment&) = delete;
    LocaleEnvironment& operator=(const LocaleEnvironment&) = delete;

private:
    static constexpr const char* names[] = {"LC_ALL", "LC_CTYPE", "LC_TIME", "LANG"};
    std::string characterTypes_;
    std::map<std::string, std::optional<std::string>> saved_;
};

} // namespace

TEST(Startup, MissingClientLibraryShowsTheErrorAndEndsWithCodeOne) {
    ScriptedDialogs dialogs;
    QTemporaryDir folder;
    const StartupEnvironment environment{"libfbclient-missing.so.2", folder.path(),
                                         systemCodec(QLocale(QLocale::Polish)),
                                         folder.filePath("password.key")};
    ShownWindows shown;
    const int exitCode = runLumbra(*qApp, environment);

    EXPECT_EQ(exitCode, 1);
    ASSERT_EQ(dialogs.asked().size(), 1u);
    EXPECT_EQ(dialogs.asked()[0].title, "Application Error");
    EXPECT_EQ(dialogs.asked()[0].icon, MessageIcon::Error);
    EXPECT_EQ(dialogs.asked()[0].text,
              "InterBase library libfbclient-missing.so.2 not found in the path. Please install "
              "InterBase to use this functionality.");
    EXPECT_EQ(shown.count, 0);
}

TEST(Startup, CharacterTypesAreUtf8WhereTheLocaleIsCOrMissing) {
    // LC_ALL overrides LC_CTYPE, which overrides LANG. With LANG "C.utf8" and LC_CTYPE
    // "pl_PL.UTF-8" the second one decides, and as it is not installed the result is "C.UTF-8".
    // The spelling tells the fallback from an installed locale kept as named, "C.utf8".
    const struct {
        const char* name;
        std::map<std::string, std::string> environment;
        // The locale of the character types afterwards.
        std::string characterTypes;
    } cases[] = {
        {"no locale set", {}, "C.UTF-8"},
        {"the POSIX locale", {{"LC_ALL", "POSIX"}}, "C.UTF-8"},
        {"a locale the machine lacks", {{"LANG", "pl_PL.UTF-8"}}, "C.UTF-8"},
        {"character types of a locale the machine lacks",
         {{"LANG", "C.utf8"}, {"LC_CTYPE", "pl_PL.UTF-8"}},
         "C.UTF-8"},
        // An installed locale is kept as named, also beside a missing one for another category.
        {"an installed UTF-8 locale", {{"LANG", "C.utf8"}}, "C.utf8"},
        {"another category's locale missing",
         {{"LANG", "C.utf8"}, {"LC_TIME", "pl_PL.UTF-8"}},
         "C.utf8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LocaleEnvironment environment(c.environment);
        // Each case starts from "C", so no result can be left over from the case before.
        std::setlocale(LC_CTYPE, "C");
        useUtf8CharacterTypesInsteadOfC();
        EXPECT_EQ(std::string(std::setlocale(LC_CTYPE, nullptr)), c.characterTypes);
        EXPECT_EQ(std::string(nl_langinfo(CODESET)), "UTF-8");
    }
}
