/*
 * Creates small Firebird databases from lists of statements, reads each back into a Schema and
 * checks what is derived from it: the script of one object, the script of the whole database, and
 * which objects use which. schemaOf does the reading for all the tests. Two tests go full circle:
 * isqlErrors plays the generated script into an empty database, which is then read back and
 * compared with what was expected.
 */
#include "db/Database.h"
#include "schema/Dependencies.h"
#include "schema/SchemaReader.h"
#include "schema/SchemaScript.h"
#include "text/TextCodec.h"

#include "../support/TestDatabase.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The DDL of single objects and the whole database, read from small databases.

namespace {

// The Schema is returned by value after the connection is closed, so tests can go on using it
// without one. The character set is that of the connection, not of the database.
Schema schemaOf(const TestDatabase& database,
                const QString& characterSet = QStringLiteral("UTF8")) {
    Database connection(testLibrary(), TextCodec::utf8());
    connection.setParameters(database.parameters(characterSet));
    connection.setDatabaseName(database.name());
    Schema schema = readSchema(connection);
    connection.disconnect();
    return schema;
}

// Runs a script with Firebird 3.0's isql on an embedded database; its error output, or a
// word of why it did not run.
QString isqlErrors(const TestDatabase& database, const QString& script) {
    // The folder and the script are deleted when the function returns, so isql has to be finished
    // by then on each path.
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("script.sql")));
    if (!file.open(QIODevice::WriteOnly) || file.write(script.toUtf8()) < 0) {
        return QStringLiteral("cannot write the script");
    }
    // Closing flushes the buffered text to disk before isql opens the file.
    file.close();
    QProcess isql;
    // With no input to read, isql cannot sit waiting for a terminal.
    isql.setStandardInputFile(QProcess::nullDevice());
    // The -ch option has to match the encoding the script was written in above.
    isql.start(QStringLiteral("isql-fb"),
               {QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"),
                QStringLiteral("-ch"), QStringLiteral("UTF8"), QStringLiteral("-i"),
                file.fileName(), database.name()});
    // Also false when isql-fb could not be started, so that case gives the same words.
    if (!isql.waitForFinished(120000)) {
        isql.kill();
        isql.waitForFinished();
        return QStringLiteral("isql did not finish");
    }
    const QString errors = QString::fromUtf8(isql.readAllStandardError());
    // An empty result means success. A failing exit code with error text gives that text, and one
    // without any gives the fixed words, so a failure cannot pass for an empty result.
    return isql.exitCode() == 0 || !errors.isEmpty() ? errors
                                                     : QStringLiteral("isql failed silently");
}

// Keeps the order but drops the kind and the package, so tests that need those compare the
// ObjectRef itself.
QStringList namesOf(const std::vector<ObjectRef>& objects) {
    QStringList names;
    for (const ObjectRef& object : objects) {
        names << object.name;
    }
    return names;
}

// The table comes first because the package body inserts into it. The stand-alone procedure has an
// empty body, so it depends on nothing and can be told from its namesake by its dependencies too.
const QStringList packageFixture{
    "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY)",
    "CREATE PACKAGE PKG AS BEGIN PROCEDURE ADD_ROW (A INTEGER); FUNCTION ANSWER RETURNS "
    "INTEGER; END",
    "CREATE PACKAGE BODY PKG AS BEGIN PROCEDURE ADD_ROW (A INTEGER) AS BEGIN INSERT INTO T (ID) "
    "VALUES (:A); END FUNCTION ANSWER RETURNS INTEGER AS BEGIN RETURN 42; END END",
    // A stand-alone procedure of the same name as one of the package's.
    "CREATE PROCEDURE ADD_ROW AS BEGIN END",
};

} // namespace

TEST(ObjectScript, RoutineOfAPackageGetsItsPackagesScript) {
    TestDatabase database(packageFixture, {.characterSet = QStringLiteral("UTF8")});
    const Schema schema = schemaOf(database);
    const QString package = objectScript(schema, {ObjectKind::Package, "PKG", {}});
    EXPECT_TRUE(package.contains("CREATE OR ALTER PACKAGE PKG")) << package.toStdString();
    EXPECT_TRUE(package.contains("RECREATE PACKAGE BODY PKG")) << package.toStdString();
    // The third field names the package. With it, either routine must give the package's entire
    // script, header and body; left empty, as below, it means the stand-alone procedure.
    EXPECT_EQ(objectScript(schema, {ObjectKind::Procedure, "ADD_ROW", "PKG"}), package);
    EXPECT_EQ(objectScript(schema, {ObjectKind::Function, "ANSWER", "PKG"}), package);
    // The stand-alone procedure of that name keeps its own.
    EXPECT_EQ(objectScript(schema, {ObjectKind::Procedure, "ADD_ROW", {}}),
              "CREATE OR ALTER PROCEDURE ADD_ROW\nAS\nBEGIN END\n");
}

TEST(ObjectScript, TableWithTriggersHoldingTheTerminatorRunsInIsql) {
    // The caret appears both as part of the ^= operator and in a string. If it were the script's
    // terminator as well, isql would cut the trigger at the first one.
    const QString trigger = "AS BEGIN IF (NEW.N ^= 0) THEN NEW.LABEL = '^'; END";
    TestDatabase original({"CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, N INTEGER, "
                           "LABEL VARCHAR(10))",
                           "CREATE TRIGGER T_BI FOR T BEFORE INSERT " + trigger,
                           "CREATE TRIGGER T_BU FOR T BEFORE UPDATE AS BEGIN END",
                           "COMMENT ON TABLE T IS 'Liczby'"},
                          {.characterSet = QStringLiteral("UTF8")});
    const QString script = objectScript(schemaOf(original), {ObjectKind::Table, "T", {}});
    EXPECT_FALSE(script.contains("SET TERM ^")) << script.toStdString();

    // A second, empty database under its own file name, since the original is still in place.
    TestDatabase copy({}, {.characterSet = QStringLiteral("UTF8"), .fileName = "copy.fdb"});
    EXPECT_EQ(isqlErrors(copy, script), "") << script.toStdString();
    const Schema copied = schemaOf(copy);
    QStringList triggers;
    for (const Trigger& made : copied.triggers) {
        // The server keeps triggers of its own in the same list; only those made by statements
        // count here.
        if (!made.system) {
            triggers << made.name;
        }
        // If the trigger were missing, this check would not run at all, but the comparison of
        // names below would fail.
        if (made.name == "T_BI") {
            EXPECT_EQ(made.source, trigger);
        }
    }
    EXPECT_EQ(triggers, (QStringList{"T_BI", "T_BU"}));
    // ASSERT stops the test here, as the next line follows the pointer.
    ASSERT_NE(copied.relation("T"), nullptr);
    EXPECT_EQ(copied.relation("T")->description, "Liczby");
}

// Firebird carries out a CHECK constraint through system triggers, and the use of LIMITS is
// recorded for those. The dependencies must name the table instead. T has a named constraint and U
// an unnamed one, so both forms are covered.
TEST(Dependencies, ChecksStandForTheirTables) {
    TestDatabase database({"CREATE TABLE LIMITS (N INTEGER)",
                           "CREATE TABLE T (X INTEGER, CONSTRAINT CHK_T CHECK "
                           "(X < (SELECT MAX(N) FROM LIMITS)))",
                           "CREATE TABLE U (X INTEGER CHECK (X IN (SELECT N FROM LIMITS)))"},
                          {.characterSet = QStringLiteral("UTF8")});
    const Schema schema = schemaOf(database);
    EXPECT_EQ(namesOf(objectsUsedBy(schema, {ObjectKind::Table, "T", {}})), QStringList{"LIMITS"});
    EXPECT_EQ(namesOf(objectsUsedBy(schema, {ObjectKind::Table, "U", {}})), QStringList{"LIMITS"});
    // Each table is expected once, although a check has one trigger for inserts and another for
    // updates.
    EXPECT_EQ(namesOf(objectsUsing(schema, {ObjectKind::Table, "LIMITS", {}})),
              (QStringList{"T", "U"}));
}

TEST(Dependencies, RoutineOfAPackageHasItsPackages) {
    TestDatabase database(packageFixture, {.characterSet = QStringLiteral("UTF8")});
    const Schema schema = schemaOf(database);
    // The procedure is asked about with its package, so the answer is what the package uses: the
    // table its body inserts into.
    const std::vector<ObjectRef> used =
        objectsUsedBy(schema, {ObjectKind::Procedure, "ADD_ROW", "PKG"});
    // Guards the access to the first element below.
    ASSERT_EQ(used.size(), 1U);
    EXPECT_EQ(used[0], (ObjectRef{ObjectKind::Table, "T", {}}));
    EXPECT_EQ(namesOf(objectsUsedBy(schema, {ObjectKind::Procedure, "ADD_ROW", {}})),
              QStringList{});
    // In the other direction the package stands for its routines, so neither ADD_ROW appears.
    EXPECT_EQ(namesOf(objectsUsing(schema, {ObjectKind::Table, "T", {}})), QStringList{"PKG"});
}

// The structure window reads through the user's own connection, in its character set.
TEST(DatabaseScript, IsTheSameThroughAConnectionOfAnyCharacterSet) {
    TestDatabase database({"CREATE TABLE \"Zażółć\" (\"gęś\" VARCHAR(10) DEFAULT 'jaźń')",
                           "CREATE EXCEPTION \"Błąd\" 'Zażółć gęślą jaźń: @1'",
                           "CREATE PROCEDURE \"Łącz\" (\"ą\" INTEGER) AS BEGIN /* źdźbło */ "
                           "EXCEPTION \"Błąd\" USING ('ćma'); END",
                           "DECLARE EXTERNAL FUNCTION \"Długość\" CSTRING(255) RETURNS INTEGER "
                           "BY VALUE ENTRY_POINT 'dł_strlen' MODULE_NAME 'moduł'",
                           "COMMENT ON TABLE \"Zażółć\" IS 'Żółw'",
                           // Characters WIN1250 and ISO8859_2 lack: the read takes them all the
                           // same.
                           "CREATE VIEW \"Widok → Жук\" AS SELECT \"gęś\" FROM \"Zażółć\"",
                           "COMMENT ON COLUMN \"Zażółć\".\"gęś\" IS 'strzałka → i ☃'"},
                          {.characterSet = QStringLiteral("UTF8")});
    // The script read over UTF8 is the reference for the other character sets. It is checked by
    // itself first, because scripts that had all lost the same letters would still be equal.
    const QString script = databaseScript(schemaOf(database));
    EXPECT_TRUE(script.contains("CREATE EXCEPTION \"Błąd\" 'Zażółć gęślą jaźń: @1'"))
        << script.toStdString();
    EXPECT_TRUE(script.contains("ENTRY_POINT 'dł_strlen' MODULE_NAME 'moduł'"))
        << script.toStdString();
    // The view was created without a column list; the script writes one out.
    EXPECT_TRUE(script.contains("CREATE VIEW \"Widok → Жук\" (\"gęś\") AS"))
        << script.toStdString();
    EXPECT_TRUE(script.contains("IS 'strzałka → i ☃';")) << script.toStdString();
    // NONE asks the server for no conversion at all, while the other two cannot express the arrow,
    // the Cyrillic letters or the snowman.
    for (const QString& characterSet : QStringList{"WIN1250", "ISO8859_2", "NONE"}) {
        SCOPED_TRACE(characterSet.toStdString());
        EXPECT_EQ(databaseScript(schemaOf(database, characterSet)), script);
    }
}

TEST(DatabaseScript, OfADialect1DatabaseAppliesToAnEmptyOne) {
    // Shared by both databases, so that the copy has the dialect and character set of the
    // original.
    const TestDatabaseOptions dialect1{.characterSet = QStringLiteral("UTF8"), .dialect = 1};
    TestDatabase original({"CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, N NUMERIC(15,2), "
                           "M DECIMAL(12,3), S NUMERIC(9,2), STAMP DATE)",
                           "CREATE PROCEDURE P (A NUMERIC(15,2)) RETURNS (B NUMERIC(15,2)) AS "
                           "BEGIN B = A * 2; SUSPEND; END"},
                          dialect1);
    const Schema schema = schemaOf(original);
    const QString script = databaseScript(schema);
    EXPECT_TRUE(script.contains("SET SQL DIALECT 1;")) << script.toStdString();
    // In dialect 1 a precision above 9 is stored as a double, which does not keep the declared
    // digits. DECIMAL(12,3) therefore comes back as NUMERIC(15, 3), while NUMERIC(9,2) stays as
    // declared.
    EXPECT_TRUE(
        script.contains("    N NUMERIC(15, 2),\n    M NUMERIC(15, 3),\n    S NUMERIC(9, 2),"))
        << script.toStdString();

    TestDatabaseOptions copyOptions = dialect1;
    copyOptions.fileName = QStringLiteral("copy.fdb");
    TestDatabase copy({}, copyOptions);
    // The script has to run without errors first; only then does comparing the two databases mean
    // anything.
    EXPECT_EQ(isqlErrors(copy, script), "") << script.toStdString();
    // The copy must give the very same script, so nothing is lost or altered on the way through
    // isql.
    EXPECT_EQ(databaseScript(schemaOf(copy)), script);
}
