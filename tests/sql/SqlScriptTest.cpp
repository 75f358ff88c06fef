#include "db/Database.h"
#include "db/Query.h"
#include "db/Table.h"
#include "db/Transaction.h"
#include "db/TransactionControl.h"
#include "sql/StatementStatusLine.h"
#include "sql/frm_SQL.h"
#include "tables/frm_Tablica.h"
#include "text/SystemCodePage.h"
#include "ui/DatasetModel.h"
#include "ui/EditorText.h"
#include "ui/LongWork.h"
#include "ui/Navigator.h"
#include "ui/ProgressWindow.h"

#include "../support/ScriptedDialogs.h"
#include "../support/TestDatabase.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

const QStringList data{
    "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAZWA VARCHAR(40))",
    "INSERT INTO T VALUES (100, 'sto')",
    // A selectable procedure that changes data: its rows are made as they are fetched.
    "CREATE PROCEDURE P_INS RETURNS (ID INTEGER) AS BEGIN ID = 201; WHILE (ID <= 203) DO BEGIN "
    "INSERT INTO T VALUES (:ID, 'z procedury'); SUSPEND; ID = ID + 1; END END",
};

class SqlScript : public testing::Test {
protected:
    SqlScript() {
        database.setDefaultTransaction(&shared);
        database.setParameters(db.parameters());
        database.setDatabaseName(db.name());
        window.Query_AK->setValueFormat(ValueFormat::forLocale(QLocale(QLocale::Polish)));
        window.show();
    }

    void runScript(const QString& script) {
        window.Memo_SQL->setPlainText(script);
        QTest::mouseClick(window.Button_Script, Qt::LeftButton);
    }

    // The first column of `sql`'s rows as this connection sees them, in its transaction.
    QStringList seen(const QString& sql) {
        Query query(database);
        query.setSql(sql);
        query.open();
        query.fetchAll();
        QStringList values;
        for (int row = 0; row < query.rowCount(); ++row) {
            values << query.displayText(row, 0);
        }
        return values;
    }

    // The editor's selection, and the statement marked with its colours, with LF between lines.
    QString selected() const { return withLf(window.Memo_SQL->textCursor().selectedText()); }
    QString marked() const {
        const auto marks = window.Memo_SQL->extraSelections();
        return marks.size() == 1 ? withLf(marks[0].cursor.selectedText()) : QString();
    }
    static QString withLf(QString text) { return text.replace(QChar::ParagraphSeparator, '\n'); }
    // The cursor's editor line and column, counted from 0.
    std::pair<int, int> cursorPlace() const {
        const QTextCursor cursor = window.Memo_SQL->textCursor();
        return {cursor.blockNumber(), cursor.positionInBlock()};
    }

    ScriptedDialogs dialogs;
    TestDatabase db{data};
    Database database{testLibrary(), systemCodec(QLocale(QLocale::Polish))};
    Transaction shared{database, Transaction::sharedParameterBlock()};
    TForm_kwSQL window{database, nullptr};
};

QStringList lines(const QString& text) {
    return text.split('\n');
}

} // namespace

TEST_F(SqlScript, HasItsButtonAfterTheDesignedOnes) {
    EXPECT_EQ(window.Button_Script->text(), "Wykonaj skrypt");
    EXPECT_EQ(window.Button_Script->accessibleName(), "Wykonaj skrypt");
    EXPECT_GT(window.Button_Script->y(), window.bb_OpenFile->y());
}

TEST_F(SqlScript, RunsAProcedureBodyBetweenSetTermLinesAndTheStatementsAfterIt) {
    SecondConnection other(db);
    runScript("-- a procedure and its rows\n"
              "SET TERM ^ ;\n"
              "CREATE PROCEDURE DODAJ (N INTEGER) AS\n"
              "BEGIN\n"
              "  INSERT INTO T VALUES (:N, 'z procedury; ' || :N);\n"
              "END^\n"
              "set term ; ^\n"
              "COMMIT;\n"
              "INSERT INTO T VALUES (1, 'jeden; ze średnikiem');\n"
              "INSERT INTO T VALUES (2, 'it''s /* no comment */');\n"
              "SELECT COUNT(*) FROM T;\n"
              "EXECUTE PROCEDURE DODAJ(3);\n"
              "/* the last one */ UPDATE T SET NAZWA = NAZWA || '!' WHERE ID < 3;\n");
    EXPECT_TRUE(dialogs.asked().empty()) << dialogs.messages().join('|').toStdString();
    EXPECT_TRUE(window.statusLine->summaryText().startsWith(
        "Wykonane polecenia: 7 · Zmienione wiersze: 4 · Czas: "))
        << window.statusLine->summaryText().toStdString();
    // A query in a script runs; its rows are not shown.
    EXPECT_FALSE(window.Query_AK->isOpen());
    EXPECT_EQ(
        seen("SELECT NAZWA FROM T ORDER BY ID"),
        (QStringList{"jeden; ze średnikiem!", "it's /* no comment */!", "z procedury; 3", "sto"}));
    // The procedure was committed inside the script; the rows after it wait in the transaction.
    EXPECT_EQ(
        other.column("SELECT COUNT(*) FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = 'DODAJ'"),
        QStringList{"1"});
    EXPECT_EQ(other.column("SELECT COUNT(*) FROM T"), QStringList{"1"});
    // What ran after the COMMIT is one change, taken back as one.
    EXPECT_EQ(database.transactionControl().pendingChanges(), 1);
    database.transactionControl().undo();
    EXPECT_EQ(seen("SELECT ID FROM T"), QStringList{"100"});
}

TEST_F(SqlScript, StopsAtTheFirstFailureWithTheStatementShown) {
    const char* const before = "INSERT INTO T VALUES (1, 'jeden');\n"
                               "UPDATE T SET NAZWA = 'STO' WHERE ID = 100;\n";
    const struct {
        QString failing;
        QString fixedText;
        QString serverWords;
        // Where the cursor goes, in editor lines and columns; none when the statement is
        // selected.
        std::optional<std::pair<int, int>> cursor;
    } cases[] = {
        {"INSERT INTO T VALUES (100, 'znowu')", "BDataBaseError SQL.",
         "violation of PRIMARY or UNIQUE KEY constraint", std::nullopt},
        {"SELECT ID,\n  NAZWA FROM NIE_MA", "BDataBaseError SQL.", "Table unknown",
         std::pair{3, 13}},
        {"  UPDATE T SET NAZWA = = 'x'", "Błędna składnia zapytania Exec SQL.", "Token unknown",
         std::pair{2, 23}},
    };
    for (const auto& [failing, fixedText, serverWords, cursor] : cases) {
        SCOPED_TRACE(failing.toStdString());
        dialogs.clear();
        database.transactionControl().rollback();
        runScript(QString(before) + failing + ";\nINSERT INTO T VALUES (2, 'dwa');\n");
        ASSERT_EQ(dialogs.messages().size(), 1);
        const QStringList message = lines(dialogs.messages()[0]);
        EXPECT_EQ(message[0], fixedText);
        EXPECT_TRUE(message.join('\n').contains(serverWords)) << message.join('\n').toStdString();
        const QString statement = failing.trimmed();
        if (cursor) {
            EXPECT_EQ(marked(), statement);
            EXPECT_EQ(cursorPlace(), *cursor);
        } else {
            EXPECT_EQ(selected(), statement);
        }
        EXPECT_TRUE(window.statusLine->summaryText().startsWith(
            "Wykonane polecenia: 2 · Zmienione wiersze: 2 · "));
        // The statements before it are done, in the transaction; the one after it never ran.
        EXPECT_EQ(seen("SELECT NAZWA FROM T ORDER BY ID"), (QStringList{"jeden", "STO"}));
        EXPECT_TRUE(shared.isActive());
    }
}

TEST_F(SqlScript, RunsTheSelectionOnlyAndShowsItsFailureWhereItStands) {
    const QString script = "INSERT INTO T VALUES (1, 'nie');\n"
                           "INSERT INTO T VALUES (2, 'tak');\n"
                           "INSERT INTO T VALUES (100, 'zajęty');\n"
                           "INSERT INTO T VALUES (3, 'nie');\n";
    window.Memo_SQL->setPlainText(script);
    QTextCursor selection(window.Memo_SQL->document());
    selection.setPosition(int(script.indexOf("INSERT INTO T VALUES (2")));
    selection.setPosition(int(script.indexOf("INSERT INTO T VALUES (3")), QTextCursor::KeepAnchor);
    window.Memo_SQL->setTextCursor(selection);
    QTest::mouseClick(window.Button_Script, Qt::LeftButton);
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(lines(dialogs.messages()[0])[0], "BDataBaseError SQL.");
    EXPECT_EQ(selected(), "INSERT INTO T VALUES (100, 'zajęty')");
    EXPECT_EQ(seen("SELECT NAZWA FROM T ORDER BY ID"), (QStringList{"tak", "sto"}));
}

// A COMMIT or ROLLBACK in a script acts as the transaction controls do: the shared transaction
// goes on in its next one, and an open table editor keeps its rows and can still post.
TEST_F(SqlScript, CommitAndRollbackInsideAScriptEndTheSharedTransactionAsTheControlsDo) {
    const struct {
        QString ending;
        bool committed;
    } cases[] = {
        {"COMMIT", true},
        {"commit work", true},
        {"ROLLBACK", false},
        {"Rollback Work", false},
        {"COMMIT /* keeps its context */ RETAIN", true},
        {"ROLLBACK RETAIN", false},
    };
    SecondConnection other(db);
    TFormTablica table(database, nullptr);
    table.IBTable->setTableName("T");
    table.IBTable->open();
    int id = 0;
    for (const auto& [ending, committed] : cases) {
        SCOPED_TRACE(ending.toStdString());
        dialogs.clear();
        ++id;
        runScript(QStringLiteral("INSERT INTO T VALUES (%1, 'przed');\n%2;\n"
                                 "INSERT INTO T VALUES (%3, 'po');")
                      .arg(id)
                      .arg(ending)
                      .arg(id + 50));
        EXPECT_TRUE(dialogs.asked().empty()) << dialogs.messages().join('|').toStdString();
        EXPECT_TRUE(shared.isActive());
        EXPECT_EQ(other.column(QStringLiteral("SELECT COUNT(*) FROM T WHERE ID = %1").arg(id)),
                  QStringList{committed ? "1" : "0"});
        EXPECT_EQ(seen(QStringLiteral("SELECT NAZWA FROM T WHERE ID = %1").arg(id + 50)),
                  QStringList{"po"});
        ASSERT_TRUE(table.IBTable->isOpen());
        table.IBTable->first();
        table.IBTable->setText(1, ending);
        table.DBNavigator1->press(Navigator::Post);
        EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().join('|').toStdString();
        database.transactionControl().rollback();
    }
}

// ROLLBACK TO SAVEPOINT is no end of the transaction: it goes to the server.
TEST_F(SqlScript, RollbackToASavepointStaysInTheTransaction) {
    SecondConnection other(db);
    runScript("SAVEPOINT S1;\n"
              "INSERT INTO T VALUES (5, 'cofnięty');\n"
              "ROLLBACK TO SAVEPOINT S1;\n"
              "INSERT INTO T VALUES (6, 'został');\n");
    EXPECT_TRUE(dialogs.asked().empty()) << dialogs.messages().join('|').toStdString();
    EXPECT_EQ(seen("SELECT ID FROM T ORDER BY ID"), (QStringList{"6", "100"}));
    EXPECT_EQ(other.column("SELECT COUNT(*) FROM T"), QStringList{"1"});
}

// "Przerwij" stops the script: the statement running or next is shown, those before it stay
// done, and the connection goes on.
TEST_F(SqlScript, PrzerwijStopsALongScript) {
    constexpr int count = 5000;
    QString script;
    for (int i = 0; i < count; ++i) {
        script += QStringLiteral("INSERT INTO T VALUES (%1, 'wiersz');\n").arg(1000 + i);
    }
    window.Memo_SQL->setPlainText(script);
    QString what;
    QString counted;
    QTimer presser;
    presser.setInterval(0);
    QObject::connect(&presser, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* progress = qobject_cast<ProgressWindow*>(top);
            if (progress == nullptr || !progress->isVisible()) {
                continue;
            }
            const QList<QLabel*> labels = progress->findChildren<QLabel*>();
            what = labels.value(0)->text();
            counted = labels.value(1)->text();
            // Pressed once some statements have run.
            if (!counted.isEmpty() && counted != "Polecenie 1 z " + QLocale().toString(count)) {
                presser.stop();
                progress->stopButton()->click();
            }
            return;
        }
    });
    LongWork::setDelay(0);
    presser.start();
    QTest::mouseClick(window.Button_Script, Qt::LeftButton);
    LongWork::setDelay(LongWork::defaultDelay);
    ASSERT_FALSE(presser.isActive()) << "the script ended before it could be stopped";
    EXPECT_EQ(what, "Wykonywanie skryptu");
    EXPECT_TRUE(counted.endsWith(" z " + QLocale().toString(count))) << counted.toStdString();
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_TRUE(dialogs.messages()[0].contains("cancelled")) << dialogs.messages()[0].toStdString();
    const QString stoppedAt = selected();
    const QRegularExpressionMatch number =
        QRegularExpression("^INSERT INTO T VALUES \\((\\d+), ").match(stoppedAt);
    ASSERT_TRUE(number.hasMatch()) << stoppedAt.toStdString();
    const int done = number.captured(1).toInt() - 1000;
    EXPECT_GT(done, 0);
    EXPECT_LT(done, count);
    EXPECT_EQ(seen("SELECT COUNT(*) FROM T"), QStringList{QString::number(done + 1)});
    EXPECT_TRUE(window.statusLine->summaryText().startsWith(
        QStringLiteral("Wykonane polecenia: %1 · ").arg(QLocale().toString(done))));
}

TEST_F(SqlScript, CtrlEnterRunsTheStatementUnderTheCursor) {
    const QString script = "SELECT ID, NAZWA FROM T;\n"
                           "\n"
                           "UPDATE T SET NAZWA = 'zmieniona'\n"
                           "  WHERE ID = 100;\n"
                           "SELECT ID FROM\n"
                           "   NIE_MA;\n";
    window.Memo_SQL->setPlainText(script);
    const auto pressAt = [&](const QString& text) {
        QTextCursor cursor(window.Memo_SQL->document());
        cursor.setPosition(int(script.indexOf(text)));
        window.Memo_SQL->setTextCursor(cursor);
        QTest::keyClick(window.Memo_SQL, Qt::Key_Return, Qt::ControlModifier);
    };

    // A statement that is no query is executed: nothing stays open.
    pressAt("WHERE ID");
    EXPECT_TRUE(dialogs.asked().empty()) << dialogs.messages().join('|').toStdString();
    EXPECT_FALSE(window.Query_AK->isOpen());
    EXPECT_TRUE(window.statusLine->summaryText().startsWith("Zmienione wiersze: 1"));
    EXPECT_EQ(editorText(*window.Memo_SQL->document()), script);

    // A query is opened in the grid.
    pressAt("NAZWA FROM T");
    EXPECT_TRUE(dialogs.asked().empty()) << dialogs.messages().join('|').toStdString();
    ASSERT_TRUE(window.Query_AK->isOpen());
    EXPECT_EQ(window.Query_AK->fieldCount(), 2);
    EXPECT_EQ(window.Query_AK->displayText(0, 1), "zmieniona");

    // A failing one: the cursor goes where the server points, counted from the statement.
    QTextCursor end(window.Memo_SQL->document());
    end.movePosition(QTextCursor::End);
    window.Memo_SQL->setTextCursor(end);
    QTest::keyClick(window.Memo_SQL, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(lines(dialogs.messages()[0])[0], "BDataBaseError SQL.");
    EXPECT_EQ(cursorPlace(), std::pair(5, 3));
}

// The server finds some errors of a query only as its rows are fetched: a script reads every
// query to its end, so that they stop it as any failure does, wherever the query stands.
TEST_F(SqlScript, AQueryFailingAsItsRowsAreReadStopsTheScript) {
    const struct {
        QString failing;
        QString serverWords;
    } queries[] = {
        {"SELECT 1/0 FROM RDB$DATABASE", "Integer divide by zero"},
        {"SELECT CAST('abc' AS INTEGER) FROM RDB$DATABASE", "conversion error from string"},
    };
    const struct {
        const char* where;
        QString after;
    } places[] = {
        {"between statements", "INSERT INTO T VALUES (2, 'dwa');\n"},
        {"last", ""},
    };
    for (const auto& [failing, serverWords] : queries) {
        for (const auto& [where, after] : places) {
            SCOPED_TRACE(failing.toStdString() + ", " + where);
            dialogs.clear();
            database.transactionControl().rollback();
            runScript("INSERT INTO T VALUES (1, 'jeden');\n" + failing + ";\n" + after);
            ASSERT_EQ(dialogs.messages().size(), 1);
            const QString message = dialogs.messages()[0];
            EXPECT_EQ(lines(message)[0], "BDataBaseError SQL.");
            EXPECT_TRUE(message.contains(serverWords)) << message.toStdString();
            EXPECT_EQ(selected(), failing);
            EXPECT_TRUE(window.statusLine->summaryText().startsWith(
                "Wykonane polecenia: 1 · Zmienione wiersze: 1 · "))
                << window.statusLine->summaryText().toStdString();
            EXPECT_FALSE(window.Query_AK->isOpen());
            EXPECT_EQ(seen("SELECT NAZWA FROM T ORDER BY ID"), (QStringList{"jeden", "sto"}));
        }
    }
}

// A query inside a script is read to its end, so that a selectable procedure makes every row.
TEST_F(SqlScript, ASelectableProcedureInsideAScriptDoesAllItsWork) {
    runScript("SELECT * FROM P_INS;\n"
              "INSERT INTO T VALUES (1, 'po');\n");
    EXPECT_TRUE(dialogs.asked().empty()) << dialogs.messages().join('|').toStdString();
    EXPECT_TRUE(window.statusLine->summaryText().startsWith("Wykonane polecenia: 2 · "))
        << window.statusLine->summaryText().toStdString();
    EXPECT_FALSE(window.Query_AK->isOpen());
    EXPECT_EQ(seen("SELECT ID FROM T ORDER BY ID"), (QStringList{"1", "100", "201", "202", "203"}));
}

// A script that ends with a query shows that query's rows as "SQL - Open " would; the queries
// before it are read and not shown.
TEST_F(SqlScript, AClosingQueryShowsItsRows) {
    const struct {
        QString script;
        QStringList shown;
        QStringList stored;
    } cases[] = {
        {"SELECT NAZWA FROM T;", {"sto"}, {"100"}},
        {"INSERT INTO T VALUES (1, 'jeden');\n"
         "SELECT ID FROM T WHERE ID > 500;\n"
         "SELECT NAZWA, ID FROM T ORDER BY ID;\n",
         {"jeden", "sto"},
         {"1", "100"}},
        {"INSERT INTO T VALUES (1, 'jeden');\nselect ID from P_INS",
         {"201", "202", "203"},
         {"1", "100", "201", "202", "203"}},
        // Last: what it commits stays.
        {"INSERT INTO T VALUES (1, 'jeden');\nCOMMIT;\nSELECT ID FROM T ORDER BY ID;\n"
         "-- the end\n",
         {"1", "100"},
         {"1", "100"}},
    };
    for (const auto& [script, shown, stored] : cases) {
        SCOPED_TRACE(script.toStdString());
        dialogs.clear();
        // The result before, run again by the rollback, would make the procedure's rows again.
        window.Query_AK->close();
        database.transactionControl().rollback();
        runScript(script);
        EXPECT_TRUE(dialogs.asked().empty()) << dialogs.messages().join('|').toStdString();
        ASSERT_TRUE(window.Query_AK->isOpen());
        QStringList grid;
        for (int row = 0; row < window.DataSource_AK->rowCount(); ++row) {
            grid << window.DataSource_AK->index(row, 0).data().toString();
        }
        EXPECT_EQ(grid, shown);
        EXPECT_TRUE(window.statusLine->summaryText().startsWith(
            QStringLiteral("Pobrane wiersze: %1 · ").arg(shown.size())))
            << window.statusLine->summaryText().toStdString();
        EXPECT_EQ(seen("SELECT ID FROM T ORDER BY ID"), stored);
    }
}

// A result that runs a procedure is never run again when the transaction ends: the procedure
// could change data a second time. It keeps the rows it has; a plain query runs again as before.
TEST_F(SqlScript, AResultThatRunsAProcedureIsNotRunAgainByACommit) {
    for (const bool procedure : {true, false}) {
        SCOPED_TRACE(procedure ? "procedure" : "table");
        dialogs.clear();
        window.Memo_SQL->setPlainText(procedure ? "SELECT ID FROM P_INS" : "SELECT ID FROM T");
        QTest::mouseClick(window.Button_OpenSQL, Qt::LeftButton);
        window.Query_AK->fetchAll();
        const int rows = window.Query_AK->rowCount();
        window.Query_AK->moveTo(rows - 1);
        database.transactionControl().commit();
        EXPECT_TRUE(dialogs.asked().empty()) << dialogs.messages().join('|').toStdString();
        EXPECT_EQ(window.Query_AK->rowCount(), rows);
        EXPECT_EQ(window.Query_AK->currentRow(), rows - 1);
        EXPECT_EQ(seen("SELECT COUNT(*) FROM T WHERE ID > 200"), QStringList{"3"});
    }
}
