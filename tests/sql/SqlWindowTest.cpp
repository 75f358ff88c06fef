#include "db/Database.h"
#include "db/Query.h"
#include "db/Table.h"
#include "db/Transaction.h"
#include "sql/frm_SQL.h"
#include "tables/frm_Tablica.h"
#include "text/SystemCodePage.h"
#include "ui/DataGrid.h"
#include "ui/DatasetModel.h"
#include "ui/Navigator.h"

#include "../support/ScriptedDialogs.h"
#include "../support/TestDatabase.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

const QStringList shop{
    "CREATE TABLE KLIENCI (ID INTEGER NOT NULL PRIMARY KEY, NAZWA VARCHAR(40), MIASTO VARCHAR(30))",
    "INSERT INTO KLIENCI VALUES (1, 'Kraków', 'Kraków')",
    "INSERT INTO KLIENCI VALUES (2, 'ABC', NULL)",
    "INSERT INTO KLIENCI VALUES (10, 'abecadło', 'Łódź')",
    "INSERT INTO KLIENCI VALUES (11, 'Abakus', 'Opole')",
    "CREATE TABLE \"Mała Tabela\" (\"Kolumna\" INTEGER, DRUGA VARCHAR(5))",
    "INSERT INTO \"Mała Tabela\" VALUES (7, 'x')",
    "CREATE TABLE DUZA (ID INTEGER NOT NULL PRIMARY KEY, T VARCHAR(20))",
    "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 3000) DO BEGIN "
    "INSERT INTO DUZA VALUES (:I, 'wiersz ' || :I); I = I + 1; END END",
};

class SqlWindow : public testing::Test {
protected:
    SqlWindow() {
        database.setDefaultTransaction(&shared);
        database.setParameters(db.parameters());
        database.setDatabaseName(db.name());
        window.Query_AK->setValueFormat(ValueFormat::forLocale(QLocale(QLocale::Polish)));
        window.show();
    }

    void run(const QString& sql, QPushButton* button) {
        window.Memo_SQL->setPlainText(sql);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    bool listingEnabled() const {
        const bool print = window.Button_Print->isEnabled();
        EXPECT_EQ(window.Button_Font->isEnabled(), print);
        EXPECT_EQ(window.Button_Save->isEnabled(), print);
        return print;
    }

    QString file(const QString& name) const { return folder.filePath(name); }

    ScriptedDialogs dialogs;
    QTemporaryDir folder;
    TestDatabase db{shop};
    Database database{testLibrary(), systemCodec(QLocale(QLocale::Polish))};
    Transaction shared{database, Transaction::sharedParameterBlock()};
    TForm_kwSQL window{database, nullptr};
};

} // namespace

TEST_F(SqlWindow, HasItsDesignedControls) {
    EXPECT_EQ(window.windowTitle(), "SQL");
    EXPECT_GE(window.minimumWidth(), 631);
    EXPECT_GE(window.minimumHeight(), 329);
    const std::pair<QPushButton*, QString> captions[] = {
        {window.Button_Print, "Print it"},      {window.Button_Font, "Fonts"},
        {window.Button_Save, "Save TXT"},       {window.Button_Clear, "Celar"},
        {window.Button_ReadSQL, "Load "},       {window.Button_WriteSQL, "Save"},
        {window.Button_OpenSQL, "SQL - Open "}, {window.Button_SQL, "SQL - Execute"},
        {window.bb_OpenFile, "Open File"}};
    for (const auto& [button, caption] : captions) {
        EXPECT_EQ(button->text(), caption);
    }
    EXPECT_EQ(window.CheckBox_NoPAD->text(), "No PAD");
    EXPECT_EQ(window.CheckBox_NoNR->text(), "No Numer");
    EXPECT_EQ(window.CheckBox_FSEP->text(), "</> field separator");
    EXPECT_EQ(window.CheckBox_Clean->text(), "No banner,summary");
    EXPECT_EQ(window.cb_Tablice->currentText(), "< wybierz >");
    EXPECT_EQ(window.cb_Pola->currentText(), "< pola tablicy >");
    EXPECT_FALSE(listingEnabled());
    EXPECT_EQ(window.Memo_SQL->lineWrapMode(), QPlainTextEdit::WidgetWidth);

    window.setTableNames({"KLIENCI", "DUZA"});
    EXPECT_EQ(window.cb_Tablice->count(), 2);
    EXPECT_EQ(window.cb_Tablice->currentText(), "< wybierz >");
    EXPECT_TRUE(dialogs.asked().empty());
}

TEST_F(SqlWindow, ExecuteAndOpenReportDatabaseErrorsWithFixedTexts) {
    const struct {
        QString sql;
        QPushButton* const TForm_kwSQL::*button;
        QString message;
    } cases[] = {
        {"", &TForm_kwSQL::Button_SQL, "BDataBaseError SQL."},
        {"", &TForm_kwSQL::Button_OpenSQL, "Nie wprowadzono zapytania SQL."},
        {"SELECT * FROM KLIENCI", &TForm_kwSQL::Button_SQL, "BDataBaseError SQL."},
        {"SELECT * FROM NIE_MA", &TForm_kwSQL::Button_OpenSQL, "Nie wprowadzono zapytania SQL."},
        {"SELEKT 1", &TForm_kwSQL::Button_SQL, "Błędna składnia zapytania Exec SQL."},
        {"SELEKT 1", &TForm_kwSQL::Button_OpenSQL, "Błędna składnia zapytania/otwarcia SQL."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql.toStdString());
        dialogs.clear();
        run(c.sql, window.*c.button);
        ASSERT_EQ(dialogs.asked().size(), 1u);
        EXPECT_EQ(dialogs.asked()[0].text, c.message);
        EXPECT_EQ(dialogs.asked()[0].icon, MessageIcon::Error);
        EXPECT_FALSE(window.Query_AK->isOpen());
        EXPECT_FALSE(listingEnabled());
    }
}

TEST_F(SqlWindow, OpenShowsAResultAndExecuteClosesIt) {
    run("SELECT ID, NAZWA FROM KLIENCI ORDER BY ID", window.Button_OpenSQL);
    EXPECT_TRUE(dialogs.asked().empty());
    EXPECT_TRUE(listingEnabled());
    EXPECT_EQ(window.DataSource_AK->headerData(1, Qt::Horizontal, Qt::DisplayRole), "NAZWA");
    EXPECT_EQ(window.DataSource_AK->index(0, 1).data().toString(), "Kraków");
    EXPECT_FALSE(window.DataSource_AK->flags(window.DataSource_AK->index(0, 1)) &
                 Qt::ItemIsEditable);
    EXPECT_FALSE(window.DBNavigator->button(Navigator::Insert)->isEnabled());
    EXPECT_TRUE(window.DBNavigator->button(Navigator::Next)->isEnabled());

    run("UPDATE KLIENCI SET MIASTO = 'Gdańsk' WHERE ID = 1", window.Button_SQL);
    EXPECT_TRUE(dialogs.asked().empty());
    EXPECT_FALSE(window.Query_AK->isOpen());
    EXPECT_FALSE(listingEnabled());
    EXPECT_EQ(window.DataSource_AK->rowCount(), 0);
}

TEST_F(SqlWindow, OpenOfAStatementExecutesItAndLeavesAnEmptyResult) {
    run("UPDATE KLIENCI SET MIASTO = 'Radom' WHERE ID = 2", window.Button_OpenSQL);
    EXPECT_TRUE(dialogs.asked().empty());
    EXPECT_TRUE(window.Query_AK->isOpen());
    EXPECT_EQ(window.Query_AK->fieldCount(), 0);
    EXPECT_EQ(window.Query_AK->rowCount(), 0);
    EXPECT_TRUE(listingEnabled());
    run("SELECT MIASTO FROM KLIENCI WHERE ID = 2", window.Button_OpenSQL);
    EXPECT_EQ(window.DataSource_AK->index(0, 0).data().toString(), "Radom");
}

TEST_F(SqlWindow, ParametersInTheTextAreSentAsNull) {
    run("UPDATE KLIENCI SET MIASTO = :nowe_miasto WHERE ID = 1", window.Button_SQL);
    EXPECT_TRUE(dialogs.asked().empty());
    run("SELECT ID FROM KLIENCI WHERE MIASTO IS NULL ORDER BY ID", window.Button_OpenSQL);
    EXPECT_EQ(window.Query_AK->rowCount(), 2);
    EXPECT_EQ(Query::withParameterMarks(
                  "SELECT ':nie', \":nie\" FROM T -- :nie\n WHERE A = :tak /* :nie */ AND B=:b2"),
              "SELECT ':nie', \":nie\" FROM T -- :nie\n WHERE A = ? /* :nie */ AND B=?");
    EXPECT_EQ(Query::withParameterMarks("execute block as declare x int; begin x = :x; end"),
              "execute block as declare x int; begin x = :x; end");
}

TEST_F(SqlWindow, StatementsRunInTheSharedTransaction) {
    SecondConnection other(db);
    TFormTablica table(database, nullptr);
    table.IBTable->setTableName("KLIENCI");
    table.IBTable->open();
    run("UPDATE KLIENCI SET NAZWA = 'Zmieniona' WHERE ID = 1", window.Button_SQL);
    EXPECT_EQ(table.IBTable->displayText(0, 1), "Kraków");
    table.IBTable->refresh();
    EXPECT_EQ(table.IBTable->displayText(0, 1), "Zmieniona");
    EXPECT_EQ(other.column("SELECT NAZWA FROM KLIENCI WHERE ID = 1"), QStringList{"Kraków"});
    database.disconnect();
    EXPECT_EQ(other.column("SELECT NAZWA FROM KLIENCI WHERE ID = 1"), QStringList{"Zmieniona"});
}

TEST_F(SqlWindow, WorkWhileDisconnectedConnectsWithTheLastSettings) {
    run("SELECT ID FROM KLIENCI", window.Button_OpenSQL);
    database.disconnect();
    EXPECT_FALSE(window.Query_AK->isOpen());
    EXPECT_FALSE(listingEnabled());
    run("UPDATE KLIENCI SET MIASTO = 'Opole' WHERE ID = 1", window.Button_SQL);
    EXPECT_TRUE(dialogs.asked().empty());
    EXPECT_TRUE(database.isConnected());
    EXPECT_TRUE(shared.isActive());
}

TEST_F(SqlWindow, CommitStatementLeavesOpenTablesWithoutATransaction) {
    TFormTablica table(database, nullptr);
    table.IBTable->setTableName("KLIENCI");
    table.IBTable->open();
    run("COMMIT", window.Button_SQL);
    EXPECT_TRUE(dialogs.asked().empty());
    EXPECT_FALSE(shared.isActive());
    table.IBTable->setText(2, "Kalisz");
    table.DBNavigator1->press(Navigator::Post);
    EXPECT_EQ(dialogs.messages(), QStringList{"Transaction is not active."});
}

TEST_F(SqlWindow, SearchFindsInTheSelectedColumn) {
    run("SELECT ID, NAZWA, MIASTO FROM KLIENCI ORDER BY ID", window.Button_OpenSQL);
    const auto search = [&](int column, const QString& text) {
        window.Edit_FIND->clear();
        window.DBGrid_AK->setCurrentIndex(
            window.DataSource_AK->index(window.Query_AK->currentRow(), column));
        window.Edit_FIND->setText(text);
        return window.Query_AK->currentRow();
    };
    window.Query_AK->moveTo(3);
    EXPECT_EQ(search(1, "ab"), 1);
    EXPECT_EQ(search(1, "abe"), 2);
    EXPECT_EQ(search(1, "ABA"), 3);
    EXPECT_EQ(search(1, "kRAK"), 0);
    EXPECT_EQ(search(0, "1"), 0);
    EXPECT_EQ(search(0, "10"), 2);
    window.Query_AK->moveTo(3);
    EXPECT_EQ(search(0, "12"), 3);
    EXPECT_EQ(search(2, ""), 3);
    EXPECT_EQ(search(2, "łó"), 2);
    EXPECT_EQ(search(2, "zzz"), 2);
    EXPECT_TRUE(dialogs.asked().empty());
}

TEST_F(SqlWindow, SearchFetchesRowsOnTheWay) {
    run("SELECT ID, T FROM DUZA ORDER BY ID", window.Button_OpenSQL);
    EXPECT_LT(window.Query_AK->rowCount(), 100);
    window.DBGrid_AK->setCurrentIndex(window.DataSource_AK->index(0, 1));
    window.Edit_FIND->setText("WIERSZ 2999");
    EXPECT_EQ(window.Query_AK->currentRow(), 2999);
    EXPECT_EQ(window.DBGrid_AK->currentIndex().row(), 2999);
}

TEST_F(SqlWindow, TableBoxListsTheColumnsOfTheNamedTable) {
    window.setTableNames({"KLIENCI", "Mała Tabela"});
    window.cb_Tablice->setEditText("");
    EXPECT_EQ(dialogs.messages(), QStringList{"Table name is missing."});
    dialogs.clear();
    for (const char* typed : {"K", "KL", "KLIENC", "KLIENCI"}) {
        window.cb_Tablice->setEditText(typed);
    }
    EXPECT_EQ(window.cb_Pola->count(), 3);
    EXPECT_EQ(window.cb_Pola->currentText(), "ID");
    window.cb_Tablice->setEditText("KLIENCIX");
    EXPECT_EQ(window.cb_Pola->count(), 0);
    EXPECT_EQ(window.cb_Pola->currentText(), "");
    window.cb_Tablice->setCurrentIndex(1);
    EXPECT_EQ(window.cb_Pola->itemText(0), "Kolumna");
    EXPECT_TRUE(dialogs.asked().empty());
}

TEST_F(SqlWindow, OpenFileOpensTheWholeTableWhateverItsName) {
    window.cb_Tablice->setEditText("Mała Tabela");
    QTest::mouseClick(window.bb_OpenFile, Qt::LeftButton);
    EXPECT_EQ(window.Memo_SQL->toPlainText(), "SELECT * FROM \"Mała Tabela\"");
    EXPECT_EQ(window.DataSource_AK->index(0, 0).data().toString(), "7");

    dialogs.clear();
    // Pasted between the quotes as it stands, this name would open KLIENCI.
    window.cb_Tablice->setEditText("KLIENCI\" --");
    dialogs.clear();
    QTest::mouseClick(window.bb_OpenFile, Qt::LeftButton);
    EXPECT_EQ(window.Memo_SQL->toPlainText(), "SELECT * FROM \"KLIENCI\"\" --\"");
    EXPECT_EQ(dialogs.messages(), QStringList{"Nie wprowadzono zapytania SQL."});
    EXPECT_FALSE(window.Query_AK->isOpen());
}

TEST_F(SqlWindow, SqlFilesLoadAndSaveInTheirOwnEncoding) {
    const QString polish = QStringLiteral("SELECT 'Zażółć'\nFROM RDB$DATABASE");
    struct Case {
        const char* name;
        QByteArray bytes;
        QString shown;
        QByteArray saved;
    };
    const QByteArray win1250 = TextCodec::forName("WINDOWS-1250").encode(u"'Zażółć'");
    const Case cases[] = {
        {"utf8", "\xEF\xBB\xBF" + polish.toUtf8().replace("\n", "\r\n"), polish,
         "\xEF\xBB\xBF" + polish.toUtf8().replace("\n", "\r\n")},
        {"utf16le",
         QByteArray("\xFF\xFE"
                    "a\0\n\0b\0",
                    8),
         "a\nb",
         QByteArray("\xFF\xFE"
                    "a\0\r\0\n\0b\0",
                    10)},
        {"utf16be", QByteArray("\xFE\xFF\0a\0\r\0\n\0b\0\r\0\n", 14), "a\nb\n",
         QByteArray("\xFE\xFF\0a\0\r\0\n\0b\0\r\0\n", 14)},
        {"eight_bit", "SELECT " + win1250 + "\rFROM X\nWHERE 1=1",
         "SELECT 'Zażółć'\nFROM X\nWHERE 1=1", "SELECT " + win1250 + "\r\nFROM X\r\nWHERE 1=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString input = file(QString(c.name) + ".sql");
        QFile writer(input);
        ASSERT_TRUE(writer.open(QIODevice::WriteOnly));
        writer.write(c.bytes);
        writer.close();
        dialogs.answerOpenFile(input);
        QTest::mouseClick(window.Button_ReadSQL, Qt::LeftButton);
        EXPECT_EQ(window.Memo_SQL->toPlainText(), c.shown);
        const QString output = file(QString(c.name) + "-saved.sql");
        dialogs.answerSaveFile(output);
        QTest::mouseClick(window.Button_WriteSQL, Qt::LeftButton);
        EXPECT_EQ(dialogs.asked().back().file.fileName, input);
        QFile reader(output);
        ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
        EXPECT_EQ(reader.readAll(), c.saved);
    }
    const FileDialogRequest& open = dialogs.asked()[0].file;
    EXPECT_EQ(open.title, "Odczytaj zapytanie SQL");
    EXPECT_EQ(open.defaultSuffix, "sql");
    const FileDialogRequest& save = dialogs.asked()[1].file;
    EXPECT_EQ(save.title, "Zapis zapytania SQL");
    EXPECT_TRUE(save.confirmOverwrite);
    EXPECT_TRUE(dialogs.messages().isEmpty());
}

TEST_F(SqlWindow, SavingWithNothingLoadedWritesEightBitAndAMissingFileIsReported) {
    window.Memo_SQL->setPlainText("SELECT 'ą'\nFROM X");
    dialogs.answerSaveFile(file("nowy.sql"));
    QTest::mouseClick(window.Button_WriteSQL, Qt::LeftButton);
    QFile saved(file("nowy.sql"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), "SELECT '\xb9'\r\nFROM X");

    dialogs.answerOpenFile(file("nie-ma.sql"));
    QTest::mouseClick(window.Button_ReadSQL, Qt::LeftButton);
    EXPECT_TRUE(window.Memo_SQL->toPlainText().isEmpty());
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_TRUE(dialogs.messages()[0].startsWith("Cannot open file \"" + file("nie-ma.sql")));
}

TEST_F(SqlWindow, FontDialogStartsAtThePrinterFont) {
    dialogs.answerFont(QFont("DejaVu Sans Mono", 10));
    run("SELECT 1 FROM RDB$DATABASE", window.Button_OpenSQL);
    QTest::mouseClick(window.Button_Font, Qt::LeftButton);
    ASSERT_EQ(dialogs.asked().size(), 1u);
    EXPECT_EQ(dialogs.asked()[0].font.family(), "MS Sans Serif");
    EXPECT_EQ(dialogs.asked()[0].font.pointSize(), 8);
    EXPECT_TRUE(dialogs.asked()[0].font.fixedPitch());
    EXPECT_EQ(window.printerFont().family(), "DejaVu Sans Mono");
    dialogs.answerFont(std::nullopt);
    QTest::mouseClick(window.Button_Font, Qt::LeftButton);
    EXPECT_EQ(window.printerFont().family(), "DejaVu Sans Mono");
}

TEST_F(SqlWindow, ListingGoesToAFileOrAPrinterFromTheWindow) {
    window.setClock([] { return QDateTime(QDate(2013, 12, 1), QTime(14, 5, 9)); });
    run("SELECT ID, MIASTO FROM KLIENCI ORDER BY ID", window.Button_OpenSQL);
    window.CheckBox_FSEP->setChecked(true);

    dialogs.answerSaveFile(file("wynik.txt"));
    QTest::mouseClick(window.Button_Save, Qt::LeftButton);
    const FileDialogRequest& save = dialogs.asked().back().file;
    EXPECT_EQ(save.title, "Gdzież to zgrać");
    EXPECT_EQ(save.filters, QStringList{"Plik tekstowy (*.txt)"});
    EXPECT_EQ(save.defaultSuffix, "TXT");
    EXPECT_TRUE(save.confirmOverwrite);
    QFile listing(file("wynik.txt"));
    ASSERT_TRUE(listing.open(QIODevice::ReadOnly));
    EXPECT_EQ(listing.readAll(),
              "Wydruk SQLa\r\nlk</>ID</>MIASTO</>\r\n 1</>1</>Krak\xf3w</>\r\n 2</>2</></>\r\n"
              " 3</>10</>\xa3\xf3"
              "d\x9f</>\r\n 4</>11</>Opole</>\r\n"
              "Koniec 1.12.2013 14:05:09\r\n");
    EXPECT_EQ(window.Query_AK->currentRow(), 3);
    EXPECT_EQ(window.saveDialogFileName, file("wynik.txt"));

    dialogs.answerPrinter([&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file("wynik.pdf"));
    });
    QTest::mouseClick(window.Button_Print, Qt::LeftButton);
    QFile pdf(file("wynik.pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.readAll().startsWith("%PDF"));

    // Cancelled dialogs and a file that cannot be created end the listing without a word.
    dialogs.answerSaveFile(std::nullopt);
    QTest::mouseClick(window.Button_Save, Qt::LeftButton);
    dialogs.answerPrinter(nullptr);
    QTest::mouseClick(window.Button_Print, Qt::LeftButton);
    dialogs.answerSaveFile(file("nie/ma/folderu.txt"));
    QTest::mouseClick(window.Button_Save, Qt::LeftButton);
    EXPECT_TRUE(dialogs.messages().isEmpty());

    // A result without columns stops with the range error in the default error display.
    run("UPDATE KLIENCI SET MIASTO = MIASTO WHERE ID = 1", window.Button_OpenSQL);
    dialogs.answerSaveFile(file("pusty.txt"));
    QTest::mouseClick(window.Button_Save, Qt::LeftButton);
    EXPECT_EQ(dialogs.messages(), QStringList{"Range check error."});
}
