/*
 * Checks how a statement is told apart by its first keyword and by what the server says it is. The
 * keyword test works on plain strings; the others run once for each server in everyServer(), each
 * on a fresh database with a small table T. One only prepares statements and compares their kind
 * with the server's major version. The other runs updates through a Query in the shared
 * transaction, commits, and reads the result over a second connection, which sees only what was
 * committed.
 */
#include "db/Database.h"
#include "db/Query.h"
#include "db/SqlCharacters.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "text/SystemCodePage.h"

#include "../support/Firebird4Fixtures.h"
#include "../support/TestDatabase.h"

#include <gtest/gtest.h>

#include <optional>

// The keyword comes back in upper case, beyond ASCII too, as żółw gives ŻÓŁW. Text that holds
// nothing but a comment, closed or not, or that begins with a quoted string or name, gives an
// empty string rather than a wrong keyword.
TEST(LeadingKeyword, SkipsBlanksCommentsAndParentheses) {
    const struct {
        const char* sql;
        const char* keyword;
    } cases[] = {
        {"update T set A = 1", "UPDATE"},
        {"  \n\tDelete from T", "DELETE"},
        {"-- komentarz\n  MERGE INTO T USING S ON 1 = 1", "MERGE"},
        {"/* a */ /* b\n c */insert into T values (1)", "INSERT"},
        {"((SELECT 1 FROM RDB$DATABASE))", "SELECT"},
        {"UPDATE OR INSERT INTO T (A) VALUES (1) MATCHING (A)", "UPDATE"},
        {"EXECUTE BLOCK AS BEGIN END", "EXECUTE"},
        {"żółw", "ŻÓŁW"},
        {"", ""},
        {"-- tylko komentarz", ""},
        {"/* niedomknięty", ""},
        {"'tekst'", ""},
        {"\"T\"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(leadingKeyword(QString::fromUtf8(c.sql)), QString::fromUtf8(c.keyword));
    }
}

// A data change that returns rows is a query that changes data only where the server describes
// it as a query (Firebird 5); earlier servers describe it as a procedure call, and a plain query
// never changes data.
class StatementKind : public ServerTest {};

INSTANTIATE_TEST_SUITE_P(On, StatementKind, testing::ValuesIn(everyServer()), serverName);

TEST_P(StatementKind, ChangingQueriesAreTheDataChangesAServerDescribesAsQueries) {
    TestDatabase db({"CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, A INTEGER)",
                     "INSERT INTO T VALUES (1, 10)"},
                    GetParam().options());
    Database database(testLibrary(), systemCodec(QLocale(QLocale::Polish)));
    Transaction shared(database, Transaction::sharedParameterBlock());
    database.setDefaultTransaction(&shared);
    database.setParameters(db.parameters());
    database.setDatabaseName(db.name());
    database.prepareForWork();
    const bool firebird5 = GetParam().majorVersion >= 5;
    const struct {
        const char* sql;
        // What isQuery() gives on every server, whatever its version; rowsFrom5 adds the
        // statements that become queries from version 5 on. An INSERT of one VALUES row with
        // RETURNING has both false: it stays no query on 5 as well.
        bool query;
        // A searched change with RETURNING, which may return many rows from Firebird 5 on.
        bool rowsFrom5;
    } cases[] = {
        {"SELECT ID FROM T", true, false},
        {"UPDATE T SET A = A + 1 WHERE ID = 1 RETURNING A", false, true},
        {"DELETE FROM T WHERE ID = 1 RETURNING A", false, true},
        {"UPDATE OR INSERT INTO T VALUES (1, 5) MATCHING (ID) RETURNING A", false, true},
        {"MERGE INTO T USING RDB$DATABASE ON T.ID = 1 WHEN MATCHED THEN UPDATE SET A = 0 "
         "RETURNING A",
         false, true},
        {"INSERT INTO T SELECT ID + 10, A FROM T RETURNING ID", false, true},
        {"INSERT INTO T VALUES (2, 20) RETURNING ID", false, false},
        {"DELETE FROM T WHERE ID = 2", false, false},
    };
    // The statements are prepared and never executed, so the cases do not depend on each other or
    // on the rows in T.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        Statement statement(database, shared);
        statement.prepare(QString::fromUtf8(c.sql));
        // For the UPDATE with RETURNING both calls give true on 5 and false on 4; for the SELECT
        // isQuery() is true and isChangingQuery() false on both.
        EXPECT_EQ(statement.isQuery(), c.query || (firebird5 && c.rowsFrom5));
        EXPECT_EQ(statement.isChangingQuery(), firebird5 && c.rowsFrom5);
    }
}

// Executed, a data change with RETURNING changes every row it names; opened, it shows the rows it
// returns. Servers before 5.0 return at most one row and refuse a change of several.
TEST_P(StatementKind, DataChangesWithReturningChangeEveryRowTheyName) {
    TestDatabase db({"CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, A INTEGER)",
                     "INSERT INTO T VALUES (1, 10)", "INSERT INTO T VALUES (2, 20)",
                     "INSERT INTO T VALUES (3, 30)"},
                    GetParam().options());
    Database database(testLibrary(), systemCodec(QLocale(QLocale::Polish)));
    Transaction shared(database, Transaction::sharedParameterBlock());
    database.setDefaultTransaction(&shared);
    database.setParameters(db.parameters());
    database.setDatabaseName(db.name());
    database.connect();
    const bool firebird5 = GetParam().majorVersion >= 5;

    Query query(database);
    query.setSql(QStringLiteral("UPDATE T SET A = A + 1 WHERE ID = 1 RETURNING A"));
    query.execute();
    EXPECT_EQ(query.report().affectedRows, std::optional<qint64>(1));

    // ID > 1 names rows 2 and 3, one more than a server before 5 can return. Row 1 already went
    // from 10 to 11 in the same transaction.
    query.setSql(QStringLiteral("UPDATE T SET A = A + 1 WHERE ID > 1 RETURNING ID, A"));
    // Both calls are inside, so an error counts whether it comes on opening or on fetching.
    const QString refused = errorOf([&] {
        query.open();
        query.fetchAll();
    });
    if (firebird5) {
        EXPECT_EQ(refused, "<no error>");
        ASSERT_EQ(query.rowCount(), 2);
        // In the order the server changed them, which no statement fixes.
        QStringList returned{query.valueText(0, 1), query.valueText(1, 1)};
        returned.sort();
        EXPECT_EQ(returned, (QStringList{"21", "31"}));
    } else {
        EXPECT_TRUE(refused.contains(QStringLiteral("multiple rows in singleton select")))
            << refused.toStdString();
    }
    shared.commit();

    SecondConnection other(db);
    // A refused update leaves rows 2 and 3 at 20 and 30, but the earlier change of row 1 survives
    // it and is committed, hence 11 in both lists.
    const QStringList stored =
        firebird5 ? QStringList{"11", "21", "31"} : QStringList{"11", "20", "30"};
    EXPECT_EQ(other.column(QStringLiteral("SELECT A FROM T ORDER BY ID")), stored);
}
