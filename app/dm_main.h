#pragma once

#include "db/ClientLibrary.h"
#include "db/Database.h"
#include "db/Transaction.h"
#include "settings/PasswordProtection.h"
#include "settings/SettingsStore.h"
#include "text/TextCodec.h"

#include <QObject>

#include <memory>

// What start-up takes from the machine; tests put their own in place of the real defaults.
struct StartupEnvironment {
    QString clientLibraryFileName;
    // The folder of the settings file: beside the executable, or the user's own (settingsFolder).
    QString settingsFolder;
    TextCodec systemCodec;
    // The user's key for the stored password.
    QString passwordKeyFile;

    static StartupEnvironment standard();
};

// The data module: the settings store, the shared transaction and the one database connection.
// Creating it reads the settings file and loads the client library; when either fails, the
// constructor throws. Destroying it writes the settings file.
class TDM : public QObject {
    Q_OBJECT

public:
    explicit TDM(const StartupEnvironment& environment, QObject* parent = nullptr);
    ~TDM() override;

    SettingsStore& JvAppIniFileStorage() { return *store_; }
    PasswordProtection& passwordProtection() { return passwords_; }
    Transaction& IBTransaction() { return *transaction_; }
    Database& IBDatabase() { return *database_; }

private:
    std::unique_ptr<SettingsStore> store_;
    PasswordProtection passwords_;
    std::unique_ptr<ClientLibrary> library_;
    std::unique_ptr<Database> database_;
    std::unique_ptr<Transaction> transaction_;
};
