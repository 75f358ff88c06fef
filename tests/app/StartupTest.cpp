#include "app/Startup.h"
#include "app/dm_main.h"
#include "text/SystemCodePage.h"

#include "../support/ScriptedDialogs.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Counts the top-level windows that are shown while it exists.
class ShownWindows : public QObject {
public:
    ShownWindows() { qApp->installEventFilter(this); }
    ~ShownWindows() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow()) {
            ++count;
        }
        return false;
    }
    int count = 0;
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
