#include "app/dm_main.h"

#include "app/SettingsLocation.h"
#include "text/SystemCodePage.h"
#include "ui/DialogService.h"

#include <QCoreApplication>

#include <cstdio>

StartupEnvironment StartupEnvironment::standard() {
    const QString configFolder = userConfigFolder();
    return {QString::fromLatin1(ClientLibrary::defaultFileName),
            ::settingsFolder(QCoreApplication::applicationDirPath(), configFolder), ::systemCodec(),
            PasswordProtection::keyFileIn(configFolder)};
}

TDM::TDM(const StartupEnvironment& environment, QObject* parent)
    : QObject(parent),
      store_(std::make_unique<SettingsStore>(environment.settingsFolder, environment.systemCodec)),
      passwords_(environment.passwordKeyFile) {
    // The settings file is read before the client library is loaded.
    store_->Reload();
    library_ = std::make_unique<ClientLibrary>(environment.clientLibraryFileName);
    database_ = std::make_unique<Database>(*library_, environment.systemCodec);
    transaction_ = std::make_unique<Transaction>(*database_, Transaction::sharedParameterBlock());
    database_->setDefaultTransaction(transaction_.get());
    database_->setLoginHandler([](const QString& databaseName, const QString& userName) {
        return dialogs().login(databaseName, userName);
    });
}

// The connection goes before the transaction object it ends, and the library last of all.
TDM::~TDM() {
    database_->setDefaultTransaction(nullptr);
    transaction_.reset();
    database_.reset();
    // No window is left to tell; the run's settings are lost, which the terminal hears of.
    if (const std::optional<QString> failure = store_->Flush()) {
        std::fprintf(stderr, "Lumbra: the settings were not saved: %s\n",
                     failure->toLocal8Bit().constData());
    }
}
