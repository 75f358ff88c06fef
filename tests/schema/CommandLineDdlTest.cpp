/*
 * Runs the real executable as a child process and checks its exit code, standard output and
 * standard error. runDdl passes the credentials through the environment and gathers the three
 * results. The success test compares the output with the script that scriptOf builds in this
 * process from the same database. The other tests expect an error text, a non-zero exit code and
 * an empty standard output.
 */
#include "db/Database.h"
#include "schema/SchemaReader.h"
#include "schema/SchemaScript.h"
#include "text/TextCodec.h"

#include "../support/TestDatabase.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

// `Lumbra --ddl DATABASE`, the real executable as a user runs it from a terminal.

namespace {

// An exit code of -1 stands for a child that did not start, did not finish in time or crashed.
struct ProgramOutput {
    int exitCode = -1;
    QString out;
    QString err;
};

ProgramOutput runDdl(const QStringList& arguments, const QString& user, const QString& password) {
    QProcess process;
    // Starts from the whole environment, since the child still needs such things as its library
    // paths; only the two variables the Firebird client reads for a default login are replaced.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ISC_USER"), user);
    environment.insert(QStringLiteral("ISC_PASSWORD"), password);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(LUMBRA_EXECUTABLE), arguments);
    ProgramOutput output;
    // Two minutes at most. The wait also fails when the program could not be started, and then the
    // texts stay empty.
    if (!process.waitForFinished(120000)) {
        process.kill();
        // Waits for the killed child to be gone before QProcess is destroyed.
        process.waitForFinished();
        return output;
    }
    // Qt gives a meaningful exit code only after a normal exit.
    output.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    output.out = QString::fromUtf8(process.readAllStandardOutput());
    output.err = QString::fromUtf8(process.readAllStandardError());
    return output;
}

// The order counts: the table needs the domain, and the view and the comment need the table. The
// Polish letters exist in both UTF8 and WIN1250, the character sets these databases are made with.
const QStringList smallSchema{
    "CREATE DOMAIN D_NAZWA AS VARCHAR(30) NOT NULL",
    "CREATE TABLE KLIENCI (ID INTEGER NOT NULL PRIMARY KEY, NAZWA D_NAZWA, "
    "\"Miasto źródłowe\" VARCHAR(40))",
    "CREATE VIEW V_KLIENCI AS SELECT ID, NAZWA FROM KLIENCI",
    "COMMENT ON TABLE KLIENCI IS 'Zażółć gęślą jaźń'",
};

// Builds the expected text with the schema functions called directly, over a UTF8 connection
// whatever the database's own character set is.
QString scriptOf(const TestDatabase& database) {
    Database connection(testLibrary(), TextCodec::utf8());
    connection.setParameters(database.parameters(QStringLiteral("UTF8")));
    connection.setDatabaseName(database.name());
    const QString script = databaseScript(readSchema(connection));
    connection.disconnect();
    return script;
}

struct DdlCase {
    const char* name;
    TestDatabaseOptions options;
};

} // namespace

TEST(CommandLineDdl, WritesTheWholeDatabaseScriptToStandardOutput) {
    const std::vector<DdlCase> cases{
        {"embedded", {.characterSet = "UTF8"}},
        {"server", {.characterSet = "WIN1250", .onServer = true}},
        {"Firebird 4.0 server", {.characterSet = "UTF8", .onServer4 = true}},
    };
    for (const DdlCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, as the options differ.
        TestDatabase database(smallSchema, c.options);
        // The child reads the database before this process does: an embedded engine keeps a
        // database it has opened to itself.
        const ProgramOutput run =
            runDdl({QStringLiteral("--ddl"), database.name()}, "SYSDBA", database.password());
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(run.out.contains("CREATE TABLE KLIENCI")) << run.out.toStdString();
        EXPECT_TRUE(run.out.contains("Zażółć gęślą jaźń")) << run.out.toStdString();
        // An exact comparison, so one extra line or a letter lost in encoding fails the case.
        EXPECT_EQ(run.out, scriptOf(database));
    }
}

TEST(CommandLineDdl, FailureGivesTheServersWordsAndNoScript) {
    TestDatabase onServer(smallSchema, {.onServer = true});
    QTemporaryDir folder;
    // The folder exists but the file is never created.
    const QString missing = folder.filePath("brak.fdb");
    struct Case {
        const char* name;
        QString database;
        QString password;
        // A fragment to look for in the error output, since the full message holds more. For the
        // missing local file it is the path itself.
        QString words;
    };
    const std::vector<Case> cases{
        {"wrong password", onServer.name(), onServer.password() + "x",
         "Your user name and password are not defined"},
        {"missing file", missing, "masterkey", missing},
        {"missing file on the server", testServer() + ":" + missing, testServerPassword(),
         "I/O error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramOutput run =
            runDdl({QStringLiteral("--ddl"), c.database}, "SYSDBA", c.password);
        // Any failure code will do here, while a usage error has to give exactly 2.
        EXPECT_NE(run.exitCode, 0);
        EXPECT_TRUE(run.err.contains(c.words)) << run.err.toStdString();
        EXPECT_EQ(run.out, "");
    }
}

TEST(CommandLineDdl, WithoutADatabaseIsAUsageError) {
    // A lone "--" conventionally ends the options, so it must not be taken for the name of a
    // database.
    for (const QStringList& arguments : {QStringList{"--ddl"}, QStringList{"--ddl", "--"}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const ProgramOutput run = runDdl(arguments, "SYSDBA", "masterkey");
        EXPECT_EQ(run.exitCode, 2);
        // Only the beginning is fixed; more text may follow the first line.
        EXPECT_TRUE(run.err.startsWith("Lumbra: --ddl wymaga bazy danych\n"))
            << run.err.toStdString();
        EXPECT_EQ(run.out, "");
    }
}
