/*
 * Composes the SQL that creates and fills the benchmark tables, and runs it while building a
 * Fixture, whose constructor then connects to the finished database.
 */
#include "bench/BenchFixture.h"

// Keys run from 0 to rows - 1, and a memo goes to keys divisible by ten: 1000 rows give keys 0 to
// 999 and 100 memos.
QString benchRowGenerator(const QString& table, int rows) {
    return QStringLiteral(
               "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < %2) DO BEGIN "
               "INSERT INTO %1 VALUES (:I, 'Wiersz numer ' || :I || ' zażółć', :I * 1.25, "
               "DATEADD(MOD(:I, 20000) DAY TO DATE '1990-01-01'), "
               "DATEADD(:I SECOND TO TIMESTAMP '2000-01-01 08:00:00'), "
               "IIF(MOD(:I, 10) = 0, 'Notatka do wiersza ' || :I || ': treść ' || "
               "'dłuższa niż jedna linia, żeby blob miał co nieść.', NULL)); "
               "I = I + 1; END END")
        .arg(table)
        .arg(rows);
}

QString benchTableDefinition(const QString& table) {
    return QStringLiteral("CREATE TABLE %1 (ID INTEGER NOT NULL PRIMARY KEY, NAZWA VARCHAR(40), "
                          "KWOTA NUMERIC(12,2), DZIEN DATE, CHWILA TIMESTAMP, "
                          "NOTATKA BLOB SUB_TYPE TEXT)")
        .arg(table);
}

Fixture* fixture = nullptr;

Fixture::Fixture()
    : db({benchTableDefinition("MALA"), benchRowGenerator("MALA", 1000),
          benchTableDefinition("DUZA"), benchRowGenerator("DUZA", 1000000)}) {
    database.setDefaultTransaction(&shared);
    database.setParameters(db.parameters());
    database.setDatabaseName(db.name());
    // Connecting comes last, after the transaction, parameters and name are set.
    database.connect();
}
