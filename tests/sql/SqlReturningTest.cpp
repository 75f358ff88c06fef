#include "db/Database.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "db/TransactionControl.h"
#include "sql/StatementStatusLine.h"
#include "sql/frm_SQL.h"
#include "text/SystemCodePage.h"
#include "ui/DatasetModel.h"

#include "../support/ScriptedDialogs.h"
#include "../support/TestDatabase.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

// "SQL - Open " of a data change with RETURNING, and of a procedure with output, on every server
// the window meets: 3.0 and 4.0 describe such a change as a procedure call that answers one row
// at once, 5.0 opens a cursor over every row changed. Either way the rows are shown once, the
// change is made once, and a commit that reopens the open results never makes it again.

namespace {

struct Server {
    const char* name;
    int majorVersion;
    TestDatabaseOptions options;
};

void PrintTo(const Server& server, std::ostream* out) {
    *out << server.name;
}

const Server servers[] = {
    {"Firebird3Embedded", 3, {}},
    {"Firebird3Server", 3, {.onServer = true}},
    {"Firebird4", 4, {.onServer4 = true}},
    {"Firebird5", 5, {.onServer5 = true}},
};

const QStringList table{
    "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, A INTEGER)",
    "CREATE PROCEDURE DODAJ (N INTEGER) RETURNS (ID INTEGER, A INTEGER) AS BEGIN "
    "INSERT INTO T VALUES (:N, :N * 10) RETURNING ID, A INTO :ID, :A; END",
    "CREATE VIEW V AS SELECT ID, A FROM T",
    // A view the server cannot change itself: its trigger changes the table.
    "CREATE VIEW W (ID, A) AS SELECT T.ID, T.A FROM T JOIN RDB$DATABASE ON 1 = 1",
    "CREATE TRIGGER W_BI FOR W BEFORE INSERT AS BEGIN INSERT INTO T VALUES (NEW.ID, NEW.A); END",
    "CREATE PROCEDURE PODWOJ (N INTEGER) RETURNS (ID INTEGER, A INTEGER) AS BEGIN "
    "ID = :N; A = :N * 2; END",
};
const QStringList rowsAtStart{"1 10", "2 20", "3 30"};

class SqlReturning : public testing::TestWithParam<Server> {
protected:
    void SetUp() override {
        if (GetParam().majorVersion == 5 && !testServer5Present()) {
            GTEST_SKIP() << "no Firebird 5.0 server here (../shared/firebird5): scripts/test "
                            "starts one only from that folder beside the repository";
        }
        db.emplace(table, GetParam().options);
        other.emplace(*db);
        database.setDefaultTransaction(&shared);
        database.setParameters(db->parameters());
        database.setDatabaseName(db->name());
        window.Query_AK->setValueFormat(ValueFormat::forLocale(QLocale(QLocale::Polish)));
        window.show();
    }

    // The table as it was at the start, committed by the other connection.
    void restoreRows() {
        other->execute("DELETE FROM T");
        for (const QString& row : rowsAtStart) {
            other->execute(
                QStringLiteral("INSERT INTO T VALUES (%1)").arg(row.split(' ').join(',')));
        }
        other->commit();
    }

    // The grid's rows, each as its cells joined by a blank.
    QStringList shownRows() const {
        QStringList rows;
        for (int row = 0; row < window.DataSource_AK->rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < window.DataSource_AK->columnCount(); ++column) {
                cells << window.DataSource_AK->index(row, column).data().toString();
            }
            rows << cells.join(' ');
        }
        return rows;
    }

    QStringList storedRows() { return other->column("SELECT ID || ' ' || A FROM T ORDER BY ID"); }

    ScriptedDialogs dialogs;
    std::optional<TestDatabase> db;
    std::optional<SecondConnection> other;
    Database database{testLibrary(), systemCodec(QLocale(QLocale::Polish))};
    Transaction shared{database, Transaction::sharedParameterBlock()};
    TForm_kwSQL window{database, nullptr};
};

INSTANTIATE_TEST_SUITE_P(On, SqlReturning, testing::ValuesIn(servers),
                         [](const testing::TestParamInfo<Server>& server) {
                             return std::string(server.param.name);
                         });

} // namespace

TEST_P(SqlReturning, OpenShowsTheReturnedRowsOnceAndACommitNeverRunsTheChangeAgain) {
    const struct {
        const char* sql;
        // The rows shown, in the order the server changed them where that is fixed.
        QStringList shown;
        // The status line's count: the rows changed, or none for a procedure.
        const char* status;
        QStringList stored;
        // Changes several rows: servers before 5.0 refuse it and leave the rows as they were.
        bool severalRows = false;
    } cases[] = {
        {"UPDATE T SET A = A + 1 WHERE ID = 1 RETURNING ID, A",
         {"1 11"},
         "Zmienione wiersze: 1",
         {"1 11", "2 20", "3 30"}},
        {"update T set A = A + 1 where ID = 9 returning ID, A",
         {},
         "Zmienione wiersze: 0",
         rowsAtStart},
        {"INSERT INTO T VALUES (4, 40) RETURNING ID, A",
         {"4 40"},
         "Zmienione wiersze: 1",
         {"1 10", "2 20", "3 30", "4 40"}},
        {"INSERT INTO T SELECT ID + 10, A FROM T WHERE ID = 1 RETURNING ID, A",
         {"11 10"},
         "Zmienione wiersze: 1",
         {"1 10", "2 20", "3 30", "11 10"}},
        {"DELETE FROM T WHERE ID = 2 RETURNING ID, A",
         {"2 20"},
         "Zmienione wiersze: 1",
         {"1 10", "3 30"}},
        {"-- nic\nDELETE FROM T WHERE ID = 9 RETURNING ID, A",
         {},
         "Zmienione wiersze: 0",
         rowsAtStart},
        {"UPDATE OR INSERT INTO T VALUES (3, 33) MATCHING (ID) RETURNING ID, A",
         {"3 33"},
         "Zmienione wiersze: 1",
         {"1 10", "2 20", "3 33"}},
        {"UPDATE OR INSERT INTO T VALUES (5, 50) MATCHING (ID) RETURNING ID, A",
         {"5 50"},
         "Zmienione wiersze: 1",
         {"1 10", "2 20", "3 30", "5 50"}},
        {"MERGE INTO T USING RDB$DATABASE ON T.ID = 1 WHEN MATCHED THEN UPDATE SET A = A + 5 "
         "RETURNING ID, A",
         {"1 15"},
         "Zmienione wiersze: 1",
         {"1 15", "2 20", "3 30"}},
        {"MERGE INTO T USING RDB$DATABASE ON T.ID = 9 WHEN MATCHED THEN UPDATE SET A = A + 5 "
         "RETURNING ID, A",
         {},
         "Zmienione wiersze: 0",
         rowsAtStart},
        {"MERGE INTO T USING RDB$DATABASE ON T.ID = 6 WHEN NOT MATCHED THEN INSERT VALUES (6, 60) "
         "RETURNING ID, A",
         {"6 60"},
         "Zmienione wiersze: 1",
         {"1 10", "2 20", "3 30", "6 60"}},
        {"UPDATE V SET A = A + 1 WHERE ID = 2 RETURNING ID, A",
         {"2 21"},
         "Zmienione wiersze: 1",
         {"1 10", "2 21", "3 30"}},
        {"INSERT INTO W VALUES (8, 80) RETURNING ID, A",
         {"8 80"},
         "Zmienione wiersze: 1",
         {"1 10", "2 20", "3 30", "8 80"}},
        {"INSERT INTO T SELECT ID + 10, A FROM T WHERE ID > 5 RETURNING ID, A",
         {},
         "Zmienione wiersze: 0",
         rowsAtStart},
        {"EXECUTE PROCEDURE DODAJ(7)", {"7 70"}, "Wykonano", {"1 10", "2 20", "3 30", "7 70"}},
        {"EXECUTE PROCEDURE PODWOJ(21)", {"21 42"}, "Wykonano", rowsAtStart},
        {"UPDATE T SET A = A + 1 WHERE ID > 1 RETURNING ID, A",
         {"2 21", "3 31"},
         "Zmienione wiersze: 2",
         {"1 10", "2 21", "3 31"},
         true},
        {"DELETE FROM T RETURNING ID, A", rowsAtStart, "Zmienione wiersze: 3", {}, true},
    };
    const bool cursors = GetParam().majorVersion >= 5;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        restoreRows();
        dialogs.clear();
        window.Memo_SQL->setPlainText(QString::fromUtf8(c.sql));
        QTest::mouseClick(window.Button_OpenSQL, Qt::LeftButton);
        if (c.severalRows && !cursors) {
            ASSERT_EQ(dialogs.messages().size(), 1);
            EXPECT_TRUE(dialogs.messages()[0].contains("multiple rows in singleton select"))
                << dialogs.messages()[0].toStdString();
            EXPECT_FALSE(window.Query_AK->isOpen());
            database.transactionControl().commit();
            EXPECT_EQ(storedRows(), rowsAtStart);
            continue;
        }
        EXPECT_TRUE(dialogs.asked().empty()) << dialogs.messages().join('|').toStdString();
        ASSERT_TRUE(window.Query_AK->isOpen());
        EXPECT_EQ(window.DataSource_AK->columnCount(), 2);
        // Several rows come in the order the server changed them, which no statement fixes.
        QStringList shown = shownRows();
        shown.sort();
        EXPECT_EQ(shown, c.shown);
        EXPECT_TRUE(window.statusLine->summaryText().startsWith(QString(c.status) + " · "))
            << window.statusLine->summaryText().toStdString();

        // The commit reopens what can run again; this result stays as it was.
        database.transactionControl().commit();
        EXPECT_TRUE(dialogs.asked().empty()) << dialogs.messages().join('|').toStdString();
        EXPECT_EQ(storedRows(), c.stored);
        ASSERT_TRUE(window.Query_AK->isOpen());
        shown = shownRows();
        shown.sort();
        EXPECT_EQ(shown, c.shown);
    }
}

// A change that fails at any of its rows is reported as any statement "SQL - Open " cannot open,
// with the server's words; nothing of it is shown or stays made.
TEST_P(SqlReturning, AChangeThatFailsAtARowShowsTheServersErrorAndChangesNothing) {
    const struct {
        const char* sql;
        // Fails at a later row on 5.0; servers before refuse a change of several rows.
        bool severalRows;
    } cases[] = {
        {"UPDATE T SET A = 1 / (ID - 2) WHERE ID = 2 RETURNING ID, A", false},
        {"INSERT INTO T VALUES (2, 0) RETURNING ID, A", false},
        {"UPDATE T SET A = 1 / (ID - 2) WHERE ID >= 1 RETURNING ID, A", true},
        {"UPDATE T SET ID = 3 WHERE ID < 3 RETURNING ID, A", true},
    };
    const bool cursors = GetParam().majorVersion >= 5;
    for (const auto& [sql, severalRows] : cases) {
        SCOPED_TRACE(sql);
        restoreRows();
        dialogs.clear();
        window.Memo_SQL->setPlainText(QString::fromUtf8(sql));
        QTest::mouseClick(window.Button_OpenSQL, Qt::LeftButton);
        ASSERT_EQ(dialogs.messages().size(), 1);
        const QString message = dialogs.messages()[0];
        EXPECT_EQ(message.section('\n', 0, 0), "Nie wprowadzono zapytania SQL.");
        if (severalRows && !cursors) {
            EXPECT_TRUE(message.contains("multiple rows in singleton select"))
                << message.toStdString();
        } else {
            EXPECT_TRUE(message.contains("divide by zero") || message.contains("PRIMARY"))
                << message.toStdString();
        }
        EXPECT_FALSE(window.Query_AK->isOpen());
        database.transactionControl().commit();
        EXPECT_EQ(storedRows(), rowsAtStart);
    }
}
