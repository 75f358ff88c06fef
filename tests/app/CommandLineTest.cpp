/*
 * Checks the command line at three depths: the parser called directly on argument lists, the built
 * executable run as a child process, and the start-up routine run inside the test process until
 * its main window closes. The child-process tests compare the program's output with texts taken
 * from the CommandLine code linked into the tests, so both must be built from the same sources.
 * The last test starts the program twice over one settings folder, and its second start relies on
 * what the first one left there.
 */
#include "app/CommandLine.h"
#include "app/Startup.h"
#include "app/dm_main.h"
#include "app/frm_Main.h"
#include "text/SystemCodePage.h"
#include "ui/FileNameEdit.h"

#include "../support/ScriptedDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

struct ProgramOutput {
    int exitCode;
    QString out;
    QString err;
};

// The real executable, as a user starts it from a terminal.
ProgramOutput runProgram(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral(LUMBRA_EXECUTABLE), arguments);
    // False after 60 seconds or when the program could not be started. A function that returns a
    // value cannot use ASSERT, so the run is marked as failed and whatever was collected is still
    // returned.
    EXPECT_TRUE(process.waitForFinished(60000));
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

} // namespace

TEST(CommandLine, ParsesArgumentsIntoAnAction) {
    using Action = CommandLine::Action;
    QTemporaryDir folder;
    // The file has to exist on disk, because that is what separates "sklep.fdb", expected with its
    // full path, from "nowa.fdb", expected back just as typed.
    QFile file(folder.filePath("sklep.fdb"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString previous = QDir::currentPath();
    // The current folder belongs to the whole process. Only EXPECT checks follow, so a mismatch
    // still reaches the line that puts the old folder back.
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    struct Case {
        QStringList arguments;
        Action action;
        QString databaseName;
        QString error;
    };
    // The mixed rows fix the precedence: an unknown option beats --help, and --help beats
    // --version even when it comes second. Help, version and error results carry no database name,
    // even if one was given.
    const std::vector<Case> cases{
        {{}, Action::Run, "", ""},
        {{"/dane/sklep.fdb"}, Action::Run, "/dane/sklep.fdb", ""},
        {{"127.0.0.1:/dane/sklep.fdb"}, Action::Run, "127.0.0.1:/dane/sklep.fdb", ""},
        // An existing file given relative to the current folder is named in full.
        {{"sklep.fdb"}, Action::Run, folder.filePath("sklep.fdb"), ""},
        {{"./sklep.fdb"}, Action::Run, folder.filePath("sklep.fdb"), ""},
        {{"nowa.fdb"}, Action::Run, "nowa.fdb", ""},
        {{"--", "-dziwna.fdb"}, Action::Run, "-dziwna.fdb", ""},
        {{"--help"}, Action::Help, "", ""},
        {{"-h", "/dane/sklep.fdb"}, Action::Help, "", ""},
        {{"--version"}, Action::Version, "", ""},
        {{"--version", "--help"}, Action::Help, "", ""},
        {{"--frobnicate"}, Action::UsageError, "", "nieznana opcja: --frobnicate"},
        {{"-platform", "xcb"}, Action::UsageError, "", "nieznana opcja: -platform"},
        {{"--help", "-x"}, Action::UsageError, "", "nieznana opcja: -x"},
        {{"a.fdb", "b.fdb"}, Action::UsageError, "", "za dużo argumentów: a.fdb b.fdb"},
    };
    for (const Case& c : cases) {
        const CommandLine parsed = CommandLine::parse(c.arguments);
        EXPECT_EQ(parsed.action, c.action) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(parsed.databaseName, c.databaseName) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(parsed.error, c.error) << c.arguments.join(' ').toStdString();
    }
    QDir::setCurrent(previous);
}

TEST(CommandLine, HelpAndVersionPrintToStandardOutput) {
    for (const QString option : {"--help", "-h"}) {
        const ProgramOutput help = runProgram({option});
        EXPECT_EQ(help.exitCode, 0) << option.toStdString();
        EXPECT_EQ(help.out, CommandLine::helpText()) << option.toStdString();
        // Guards the comparison above, which would also pass if both texts were empty.
        EXPECT_TRUE(help.out.contains("IB Serwer"));
        EXPECT_EQ(help.err, "") << option.toStdString();
    }
    const ProgramOutput version = runProgram({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "Lumbra " LUMBRA_VERSION "\n");
    EXPECT_EQ(version.err, "");
}

TEST(CommandLine, UnknownOptionPrintsUsageToStandardErrorAndExitsTwo) {
    // A usable database name follows the bad option, to show that the error still wins.
    const ProgramOutput run = runProgram({"--frobnicate", "/dane/sklep.fdb"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Lumbra: nieznana opcja: --frobnicate\n" + CommandLine::usageText());
}

TEST(CommandLine, DatabaseGoesIntoTheServerBoxOverTheStoredOne) {
    ScriptedDialogs dialogs;
    QTemporaryDir folder;
    QFile settings(folder.filePath("Lumbra.INI"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[MAIN]\r\nfn_ib_Text=/zapisana/baza.fdb\r\ne_User_Text=ADAM\r\n");
    settings.close();
    const StartupEnvironment environment{QString::fromLatin1(ClientLibrary::defaultFileName),
                                         folder.path(), systemCodec(QLocale(QLocale::Polish)),
                                         folder.filePath("password.key")};
    const auto boxAtStart = [&](const QString& databaseName) {
        QString shown;
        QString user;
        // Queued before the start, because runLumbra handles events itself. The call reads the
        // boxes of the visible main window and closes it, which lets runLumbra return.
        QTimer::singleShot(0, [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* form = qobject_cast<TFormMain*>(widget); form && form->isVisible()) {
                    shown = form->fn_ib->text();
                    user = form->e_User->text();
                    form->close();
                }
            }
        });
        EXPECT_EQ(runLumbra(*qApp, environment, databaseName), 0);
        // The user comes only from the settings file, so this proves the file was read and the
        // database name was replaced on purpose.
        EXPECT_EQ(user, "ADAM");
        return shown;
    };
    EXPECT_EQ(boxAtStart("serwer:/dane/sklep.fdb"), "serwer:/dane/sklep.fdb");
    // The order matters: with no name given, the box shows the one from the previous start, not
    // /zapisana/baza.fdb, so that name was stored.
    EXPECT_EQ(boxAtStart(""), "serwer:/dane/sklep.fdb");
}
