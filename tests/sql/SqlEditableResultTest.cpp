#include "db/Database.h"
#include "db/Query.h"
#include "db/Table.h"
#include "db/Transaction.h"
#include "db/TransactionControl.h"
#include "sql/StatementStatusLine.h"
#include "sql/frm_SQL.h"
#include "text/SystemCodePage.h"
#include "ui/DataGrid.h"
#include "ui/DatasetModel.h"
#include "ui/ExportDialog.h"
#include "ui/FileNameEdit.h"
#include "ui/GridCopy.h"
#include "ui/Navigator.h"

#include "../support/ScriptedDialogs.h"
#include "../support/TestDatabase.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

const QStringList countries{
    "CREATE TABLE KRAJE (ID INTEGER NOT NULL PRIMARY KEY, NAZWA VARCHAR(30), "
    "LUDNOSC INTEGER DEFAULT 0, DWA_RAZY COMPUTED BY (LUDNOSC * 2))",
    "INSERT INTO KRAJE (ID, NAZWA, LUDNOSC) VALUES (1, 'Polska', 38)",
    "INSERT INTO KRAJE (ID, NAZWA, LUDNOSC) VALUES (2, 'Czechy', 10)",
    "INSERT INTO KRAJE (ID, NAZWA, LUDNOSC) VALUES (3, 'Peru', 33)",
    "CREATE TABLE MIASTA (ID INTEGER NOT NULL PRIMARY KEY, KRAJ INTEGER, NAZWA VARCHAR(30))",
    "INSERT INTO MIASTA VALUES (1, 1, 'Kraków')",
    "CREATE VIEW V_ZLACZONE AS SELECT K.NAZWA, M.NAZWA AS MIASTO FROM KRAJE K "
    "JOIN MIASTA M ON M.KRAJ = K.ID",
    // No key, and two rows alike: only the row identifier tells them apart.
    "CREATE TABLE BLIZNIAKI (A INTEGER, B VARCHAR(10))",
    "INSERT INTO BLIZNIAKI VALUES (1, 'x')",
    "INSERT INTO BLIZNIAKI VALUES (1, 'x')",
};

class SqlEditableResult : public testing::Test {
protected:
    SqlEditableResult() {
        database.setDefaultTransaction(&shared);
        database.setParameters(db.parameters());
        database.setDatabaseName(db.name());
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.CheckBox_Editable->setChecked(true);
    }

    void open(const QString& sql) {
        window.Memo_SQL->setPlainText(sql);
        QTest::mouseClick(window.Button_OpenSQL, Qt::LeftButton);
        ASSERT_TRUE(window.Query_AK->isOpen()) << dialogs.messages().join('\n').toStdString();
    }

    QString status() const { return window.statusLine->summaryText(); }

    void typeIntoCell(int row, int column, const QString& text) {
        window.DBGrid_AK->setFocus();
        window.DBGrid_AK->setCurrentIndex(window.DataSource_AK->index(row, column));
        QTest::keyClick(window.DBGrid_AK, Qt::Key_F2);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        editor->insert(text);
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
    }

    void press(Navigator::Button button) {
        QTest::mouseClick(window.DBNavigator->button(button), Qt::LeftButton);
    }

    bool editable(int column) const {
        return window.DataSource_AK->flags(window.DataSource_AK->index(0, column))
            .testFlag(Qt::ItemIsEditable);
    }

    ScriptedDialogs dialogs;
    TestDatabase db{countries};
    Database database{testLibrary(), systemCodec(QLocale(QLocale::Polish))};
    Transaction shared{database, Transaction::sharedParameterBlock()};
    TForm_kwSQL window{database, nullptr};
    SecondConnection other{db};
};

} // namespace

// Which selects open editable, and why the others stay read-only.
TEST_F(SqlEditableResult, OnlyASelectFromOneWritableTableOpensEditable) {
    const std::vector<std::pair<QString, QString>> cases{
        {"SELECT * FROM KRAJE", "Edycja: tablica KRAJE"},
        {"select k.nazwa, k.id from kraje k where k.id > 0 order by 1", "Edycja: tablica KRAJE"},
        {"SELECT K.*, 1 + 1 AS DWA FROM KRAJE AS K", "Edycja: tablica KRAJE"},
        {"SELECT * FROM KRAJE WHERE LEFT(NAZWA, 1) = 'P' -- FROM A JOIN B",
         "Edycja: tablica KRAJE"},
        {"SELECT ID, (SELECT COUNT(*) FROM MIASTA M WHERE M.KRAJ = K.ID) FROM KRAJE K",
         "Edycja: tablica KRAJE"},
        {"SELECT * FROM KRAJE -- wszystkie", "Edycja: tablica KRAJE"},
        {"SELECT * FROM KRAJE WHERE NAZWA STARTING WITH 'P'", "Edycja: tablica KRAJE"},
        {"SELECT ID, (SELECT M.NAZWA FROM MIASTA M WHERE M.ID = :ID) FROM KRAJE",
         "Tylko do odczytu: serwer nie dodał identyfikatora wiersza"},
        {"SELECT ROW_NUMBER() OVER (ORDER BY NAZWA), NAZWA FROM KRAJE",
         "Tylko do odczytu: funkcja okna lub generator"},
        {"SELECT * FROM KRAJE K JOIN MIASTA M ON M.KRAJ = K.ID",
         "Tylko do odczytu: złączenie tabel"},
        {"SELECT * FROM KRAJE K LEFT JOIN MIASTA M ON M.KRAJ = K.ID",
         "Tylko do odczytu: złączenie tabel"},
        {"SELECT * FROM KRAJE, MIASTA", "Tylko do odczytu: złączenie tabel"},
        {"SELECT KRAJ FROM MIASTA GROUP BY KRAJ", "Tylko do odczytu: grupowanie"},
        {"SELECT COUNT(*) FROM KRAJE", "Tylko do odczytu: funkcja agregująca"},
        {"SELECT DISTINCT NAZWA FROM KRAJE", "Tylko do odczytu: DISTINCT"},
        {"SELECT ID FROM KRAJE UNION SELECT ID FROM MIASTA", "Tylko do odczytu: UNION"},
        {"SELECT FIRST 2 * FROM KRAJE", "Tylko do odczytu: FIRST/SKIP/ROWS"},
        {"SELECT * FROM KRAJE ROWS 2", "Tylko do odczytu: FIRST/SKIP/ROWS"},
        {"SELECT * FROM KRAJE WITH LOCK", "Tylko do odczytu: FOR UPDATE lub WITH LOCK"},
        {"SELECT * FROM V_ZLACZONE", "Tylko do odczytu: tablicy \"V_ZLACZONE\" nie można zmieniać"},
        {"SELECT * FROM RDB$DATABASE",
         "Tylko do odczytu: tablicy \"RDB$DATABASE\" nie można zmieniać"},
        {"SELECT * FROM (SELECT * FROM KRAJE)",
         "Tylko do odczytu: to nie jest zapytanie SELECT z jednej tablicy"},
        {"WITH X AS (SELECT * FROM KRAJE) SELECT * FROM X",
         "Tylko do odczytu: to nie jest zapytanie SELECT z jednej tablicy"},
    };
    for (const auto& [sql, says] : cases) {
        SCOPED_TRACE(sql.toStdString());
        open(sql);
        EXPECT_TRUE(status().endsWith(" · " + says)) << status().toStdString();
        EXPECT_EQ(window.Query_AK->canModify(), says.startsWith("Edycja"));
        EXPECT_EQ(dialogs.messages(), QStringList());
    }
    // Unticked, every result is read-only and nothing is said of it.
    window.CheckBox_Editable->setChecked(false);
    open("SELECT * FROM KRAJE");
    EXPECT_FALSE(window.Query_AK->canModify());
    EXPECT_FALSE(status().contains("Edycja"));
}

// The result is edited as a table editor's grid is: posts, inserts, deletes and NULL reach the
// rows by their identifier; expressions and computed columns stay read-only; Cofnij takes a
// change back.
TEST_F(SqlEditableResult, AnEditedResultWritesTheRowsItShows) {
    open("SELECT NAZWA, LUDNOSC, DWA_RAZY, ID * 10 AS DZIESIEC, ID FROM KRAJE ORDER BY ID");
    EXPECT_TRUE(editable(0));
    EXPECT_TRUE(editable(1));
    EXPECT_FALSE(editable(2));
    EXPECT_FALSE(editable(3));

    typeIntoCell(0, 0, "Rzeczpospolita");
    typeIntoCell(0, 1, "39");
    press(Navigator::Post);
    EXPECT_EQ(dialogs.messages(), QStringList());
    // The row as stored: the computed column follows.
    EXPECT_EQ(window.DataSource_AK->index(0, 2).data().toString(), "78");

    window.DBGrid_AK->setCurrentIndex(window.DataSource_AK->index(1, 1));
    QTest::keyClick(window.DBGrid_AK, Qt::Key_0, Qt::ControlModifier);
    press(Navigator::Post);

    window.Query_AK->fetchAll();
    press(Navigator::Insert);
    typeIntoCell(window.Query_AK->currentRow(), 4, "4");
    typeIntoCell(window.Query_AK->currentRow(), 0, "Chile");
    press(Navigator::Post);
    EXPECT_EQ(dialogs.messages(), QStringList());

    dialogs.answerConfirm(true);
    // The new row went in before the current one.
    window.DBGrid_AK->setCurrentIndex(window.DataSource_AK->index(3, 0));
    ASSERT_EQ(window.DataSource_AK->index(3, 0).data().toString(), "Peru");
    press(Navigator::Delete);

    database.transactionControl().undo();
    database.transactionControl().commit();
    EXPECT_EQ(dialogs.messages(), QStringList());
    EXPECT_EQ(other.column("SELECT ID || ':' || NAZWA || ':' || COALESCE(LUDNOSC, '-') FROM KRAJE "
                           "ORDER BY ID"),
              QStringList({"1:Rzeczpospolita:39", "2:Czechy:-", "3:Peru:33", "4:Chile:0"}));
    // The commit ran the select again, still editable.
    EXPECT_TRUE(window.Query_AK->canModify());
    EXPECT_EQ(window.Query_AK->rowCount(), 4);
}

// Rows are never matched by their values: of two rows alike, the one edited changes.
TEST_F(SqlEditableResult, OfTwoRowsAlikeOnlyTheEditedOneChanges) {
    open("SELECT A, B FROM BLIZNIAKI");
    typeIntoCell(1, 1, "y");
    press(Navigator::Post);
    // Sorted by a title, the rows stay editable by their identifier.
    QHeaderView* header = window.DBGrid_AK->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      {header->sectionViewportPosition(1) + 5, header->viewport()->height() / 2});
    ASSERT_EQ(window.DataSource_AK->index(0, 1).data().toString(), "x");
    typeIntoCell(0, 0, "2");
    press(Navigator::Post);
    database.transactionControl().commit();
    EXPECT_EQ(dialogs.messages(), QStringList());
    EXPECT_EQ(other.column("SELECT A || B FROM BLIZNIAKI ORDER BY 1"), QStringList({"1y", "2x"}));
}

// A row in editing is posted before the next statement closes the result, and a table editor on
// the same rows shows what the result posted.
TEST_F(SqlEditableResult, ARowInEditingIsPostedBeforeTheNextStatement) {
    open("SELECT ID, NAZWA FROM KRAJE ORDER BY ID");
    typeIntoCell(2, 1, "Peru nowe");
    ASSERT_TRUE(window.Query_AK->isEditing());
    open("SELECT NAZWA FROM KRAJE WHERE ID = 3");
    EXPECT_EQ(window.DataSource_AK->index(0, 0).data().toString(), "Peru nowe");

    Table table(database);
    table.setTableName("KRAJE");
    table.open();
    table.fetchAll();
    EXPECT_EQ(table.valueText(2, 1), "Peru nowe");
}

// The rows' identifier travels hidden: a copy and a search see the statement's own columns.
TEST_F(SqlEditableResult, TheRowIdentifierStaysHidden) {
    open("SELECT ID, NAZWA FROM KRAJE ORDER BY ID");
    EXPECT_EQ(window.DataSource_AK->columnCount(), 2);
    window.DBGrid_AK->selectionModel()->select(
        QItemSelection(window.DataSource_AK->index(0, 0), window.DataSource_AK->index(1, 1)),
        QItemSelectionModel::ClearAndSelect);
    window.DBGrid_AK->gridCopy()->copyWithNamesAction()->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "ID\tNAZWA\r\n1\tPolska\r\n2\tCzechy\r\n");
    window.DBGrid_AK->setCurrentIndex(window.DataSource_AK->index(0, 1));
    window.Edit_FIND->setText("Pe");
    EXPECT_EQ(window.Query_AK->currentRow(), 2);
}

// Only the table's own columns as they stand are written: a subquery on the same table, which
// the server names as a column of it, stays read-only, and a comment after the table changes
// nothing of which row a post reads back.
TEST_F(SqlEditableResult, OnlyTheTablesOwnColumnsAreWritten) {
    open("SELECT ID, NAZWA,\n(SELECT FIRST 1 P.NAZWA FROM KRAJE P WHERE P.ID = K.ID + 1) AS "
         "NASTEPNY\n"
         "FROM KRAJE K -- kraje\nORDER BY ID");
    EXPECT_TRUE(editable(1));
    EXPECT_FALSE(editable(2));
    typeIntoCell(1, 1, "Czechia");
    press(Navigator::Post);
    EXPECT_EQ(dialogs.messages(), QStringList());
    EXPECT_EQ(window.DataSource_AK->index(1, 1).data().toString(), "Czechia");
    EXPECT_EQ(window.DataSource_AK->index(1, 2).data().toString(), "Peru");
    database.transactionControl().commit();
    EXPECT_EQ(other.column("SELECT NAZWA FROM KRAJE ORDER BY ID"),
              QStringList({"Polska", "Czechia", "Peru"}));
}

// Ticking the box changes the next result, not the open one, which stays as it opened also when
// sorted; closing the window posts a row in editing, or stays open when the row is refused.
TEST_F(SqlEditableResult, TheBoxTakesEffectAtTheNextOpenAndClosingPostsTheRow) {
    window.CheckBox_Editable->setChecked(false);
    open("SELECT ID, NAZWA FROM KRAJE");
    window.CheckBox_Editable->setChecked(true);
    QHeaderView* header = window.DBGrid_AK->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      {header->sectionViewportPosition(1) + 5, header->viewport()->height() / 2});
    EXPECT_EQ(dialogs.messages(), QStringList());
    EXPECT_FALSE(window.Query_AK->canModify());
    EXPECT_EQ(window.DataSource_AK->columnCount(), 2);
    EXPECT_EQ(window.DataSource_AK->index(0, 1).data().toString(), "Czechy");

    open("SELECT ID, NAZWA FROM KRAJE ORDER BY ID");
    ASSERT_TRUE(window.Query_AK->canModify());
    typeIntoCell(0, 0, "");
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_TRUE(window.Query_AK->isEditing());
    typeIntoCell(0, 0, "1");
    typeIntoCell(0, 1, "Polonia");
    EXPECT_TRUE(window.close());
    database.transactionControl().commit();
    EXPECT_EQ(other.column("SELECT NAZWA FROM KRAJE WHERE ID = 1"), QStringList({"Polonia"}));
}

// "Eksport…" writes the open result from a cursor of its own, after posting the row in editing;
// a result that changed data is not run again for it.
TEST_F(SqlEditableResult, TheResultExportsWithTheRowInEditingPosted) {
    QTemporaryDir folder;
    const QString path = folder.filePath("kraje.json");
    open("SELECT NAZWA, ID FROM KRAJE WHERE ID < 3 ORDER BY ID");
    typeIntoCell(1, 0, "Czechia");
    ASSERT_TRUE(window.Query_AK->isEditing());
    dialogs.whileModal([&](QDialog& dialog) {
        auto& exportDialog = dynamic_cast<ExportDialog&>(dialog);
        EXPECT_EQ(exportDialog.Edit_Table->text(), "KRAJE");
        exportDialog.ComboBox_Format->setCurrentText("JSON");
        exportDialog.FileName_Export->setText(path);
        QTest::mouseClick(exportDialog.Button_Export, Qt::LeftButton);
    });
    QTest::mouseClick(window.Button_Export, Qt::LeftButton);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(),
              "[\n{\"NAZWA\":\"Polska\",\"ID\":1},\n{\"NAZWA\":\"Czechia\",\"ID\":2}\n]\n");
    EXPECT_FALSE(window.Query_AK->isEditing());
    ASSERT_EQ(dialogs.messages().size(), 1);

    window.Memo_SQL->setPlainText("UPDATE KRAJE SET LUDNOSC = 11 WHERE ID = 2 RETURNING ID");
    QTest::mouseClick(window.Button_OpenSQL, Qt::LeftButton);
    bool asked = false;
    dialogs.whileModal([&](QDialog& dialog) {
        asked = true;
        dialog.reject();
    });
    QTest::mouseClick(window.Button_Export, Qt::LeftButton);
    EXPECT_FALSE(asked);
    ASSERT_EQ(dialogs.messages().size(), 2);
    EXPECT_EQ(dialogs.messages()[1],
              "Wyniku tego polecenia nie można odczytać ponownie: polecenie zmieniłoby dane.");
}
