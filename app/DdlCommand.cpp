/*
 * Writes one database's DDL to a stream and turns the outcome into an exit code. The whole script
 * is built in memory and the connection closed before the first byte goes out, so a DatabaseError
 * on the way leaves the output untouched.
 */
#include "app/DdlCommand.h"

#include "db/ClientLibrary.h"
#include "db/Database.h"
#include "db/DatabaseError.h"
#include "schema/SchemaReader.h"
#include "schema/SchemaScript.h"
#include "text/SystemCodePage.h"

int runDdlCommand(const QString& databaseName, const QString& clientLibraryFileName, FILE* out,
                  FILE* err) {
    try {
        ClientLibrary library(clientLibraryFileName);
        Database database(library, systemCodec());
        QStringList parameters{QStringLiteral("lc_ctype=UTF8")};
        const QString user = qEnvironmentVariable("ISC_USER");
        // An unset variable and an empty one both read as empty, and the parameter is then left
        // out.
        if (!user.isEmpty()) {
            parameters << QStringLiteral("user_name=") + user;
        }
        const QString password = qEnvironmentVariable("ISC_PASSWORD");
        if (!password.isEmpty()) {
            parameters << QStringLiteral("password=") + password;
        }
        database.setParameters(parameters);
        database.setDatabaseName(databaseName);
        database.connect();
        const QByteArray script = databaseScript(readSchema(database)).toUtf8();
        database.disconnect();
        // fwrite may merely fill the stream's buffer, so a full disk can first show at fflush; 0
        // is returned after both succeed.
        if (std::fwrite(script.constData(), 1, static_cast<std::size_t>(script.size()), out) !=
                static_cast<std::size_t>(script.size()) ||
            std::fflush(out) != 0) {
            std::fputs("Lumbra: nie udało się zapisać DDL na standardowe wyjście.\n", err);
            return 1;
        }
        return 0;
    } catch (const DatabaseError& error) {
        std::fputs((error.message() + QLatin1Char('\n')).toUtf8().constData(), err);
        return 1;
    }
}
