#include "db/Database.h"
#include "db/SqlCharacters.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "text/SystemCodePage.h"

#include "../support/Firebird4Fixtures.h"
#include "../support/TestDatabase.h"

#include <gtest/gtest.h>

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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        Statement statement(database, shared);
        statement.prepare(QString::fromUtf8(c.sql));
        EXPECT_EQ(statement.isQuery(), c.query || (firebird5 && c.rowsFrom5));
        EXPECT_EQ(statement.isChangingQuery(), firebird5 && c.rowsFrom5);
    }
}
