#include "app/CommandLine.h"
#include "app/DdlCommand.h"
#include "app/Startup.h"
#include "app/dm_main.h"

#include "db/ClientLibrary.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>

int main(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    // Help, version and usage errors need no display.
    const CommandLine commandLine = CommandLine::parse(arguments);
    switch (commandLine.action) {
    case CommandLine::Action::Help:
        std::fputs(CommandLine::helpText().toLocal8Bit().constData(), stdout);
        return 0;
    case CommandLine::Action::Version:
        std::fputs(CommandLine::versionText().toLocal8Bit().constData(), stdout);
        return 0;
    case CommandLine::Action::UsageError:
        std::fputs(QStringLiteral("Lumbra: %1\n%2")
                       .arg(commandLine.error, CommandLine::usageText())
                       .toLocal8Bit()
                       .constData(),
                   stderr);
        return 2;
    case CommandLine::Action::Ddl: {
        // The client library's conversions need the character types, not a display.
        int qtArgumentCount = 1;
        QCoreApplication application(qtArgumentCount, argv);
        useUtf8CharacterTypesInsteadOfC();
        return runDdlCommand(commandLine.databaseName,
                             QString::fromLatin1(ClientLibrary::defaultFileName), stdout, stderr);
    }
    case CommandLine::Action::Run:
        break;
    }
    // Every argument has been read above; Qt is given none.
    int qtArgumentCount = 1;
    QApplication application(qtArgumentCount, argv);
    useUtf8CharacterTypesInsteadOfC();
    // The desktop shows the installed entry's name and icon for the program's windows.
    QGuiApplication::setDesktopFileName(QStringLiteral("lumbra"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("lumbra")));
    return runLumbra(application, StartupEnvironment::standard(), commandLine.databaseName);
}
