#include "app/Startup.h"

#include "app/TerminationSignals.h"
#include "app/dm_main.h"
#include "app/frm_Main.h"
#include "db/SignalShutdown.h"
#include "ui/DialogService.h"
#include "ui/ErrorDisplay.h"
#include "ui/FileNameEdit.h"
#include "ui/OwnedWindows.h"

#include <QApplication>
#include <QSessionManager>

#include <clocale>
#include <cstring>

int runLumbra(QApplication& application, const StartupEnvironment& environment,
              const QString& databaseName) {
    // Only the main window ends the program, also while other windows are still shown.
    application.setQuitOnLastWindowClosed(false);

    // Declared first, so destroyed last: after the data module.
    TFormMain mainWindow;
    std::unique_ptr<TDM> dataModule;
    try {
        dataModule = std::make_unique<TDM>(environment);
    } catch (const std::exception& error) {
        dialogs().message(QStringLiteral("Application Error"),
                          withFullStop(QString::fromUtf8(error.what())), MessageIcon::Error);
        return 1;
    }
    if (const QString& ignored = dataModule->JvAppIniFileStorage().ignoredFileReason();
        !ignored.isEmpty()) {
        showDefaultError(ignored);
    }
    // Declared after the data module, so the windows go before it, newest first.
    OwnedWindows windows;
    mainWindow.setDataModule(dataModule.get());
    mainWindow.setWindowOwner(&windows);
    QObject::connect(&mainWindow, &TFormMain::closed, &application,
                     [] { QCoreApplication::exit(0); });
    // A signal or the desktop's logout ends the program as "Koniec" does, the waiting changes
    // committed; the client library must not drop the connection first.
    TerminationSignals terminationSignals;
    keepConnectionsOnSignals(dataModule->IBDatabase().library(), &TerminationSignals::request);
    QObject::connect(&terminationSignals, &TerminationSignals::endRequested, &mainWindow,
                     &TFormMain::endSession);
    QObject::connect(&application, &QGuiApplication::commitDataRequest, &mainWindow,
                     [&mainWindow](QSessionManager&) { mainWindow.endSession(); });
    mainWindow.show();
    // After show: the stored inputs are restored on the first showing.
    if (!databaseName.isEmpty()) {
        mainWindow.fn_ib->setText(databaseName);
    }
    const int exitCode = QApplication::exec();
    // Other windows go first, newest first; the main window, which saved at its close, is no
    // longer linked to the store when the data module writes the file.
    windows.destroyAll();
    mainWindow.setDataModule(nullptr);
    dataModule.reset();
    return exitCode;
}

void useUtf8CharacterTypesInsteadOfC() {
    // Asked for the character types alone: a missing locale for another category (LC_TIME, say)
    // does not take them with it.
    const char* const asked = std::setlocale(LC_CTYPE, "");
    if (asked == nullptr || std::strcmp(asked, "C") == 0 || std::strcmp(asked, "POSIX") == 0) {
        std::setlocale(LC_CTYPE, "C.UTF-8");
    }
}
