/*
 * Drives a table window's export and import through the controls a user would touch, then checks
 * the written file, the messages and the database. Each test first hands the scripted dialogs an
 * answer through answerExport() or answerImport(), and only then clicks the button that opens the
 * modal dialog. The window, undo and commit all work on one Database whose default transaction is
 * the fixture's. Because count() reads over a second connection, a test has to commit before it
 * can see its rows there.
 */
#include "db/Database.h"
#include "db/Table.h"
#include "db/Transaction.h"
#include "db/TransactionControl.h"
#include "settings/SettingsStore.h"
#include "settings/WindowSettings.h"
#include "tables/frm_Tablica.h"
#include "text/SystemCodePage.h"
#include "ui/DataGrid.h"
#include "ui/DatasetModel.h"
#include "ui/ExportDialog.h"
#include "ui/FileNameEdit.h"
#include "ui/ImportDialog.h"

#include "../support/ScriptedDialogs.h"
#include "../support/StopPresser.h"
#include "../support/TestDatabase.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Gives one CREATE and then `count` inserts: numbered(2) ends with INSERT INTO W VALUES (2,
// 'wiersz 2'). IDs run from 1 without gaps, so a test knows that ID 1 is taken and 5001 is free in
// a table of 3000.
QStringList numbered(int count) {
    QStringList statements{"CREATE TABLE W (ID INTEGER NOT NULL PRIMARY KEY, NAZWA VARCHAR(20))"};
    for (int i = 1; i <= count; ++i) {
        // One arg() call fills both %1 places with the same number.
        statements << QStringLiteral("INSERT INTO W VALUES (%1, 'wiersz %1')").arg(i);
    }
    return statements;
}

class TableExport : public testing::Test {
protected:
    TableExport() {
        database.setDefaultTransaction(&shared);
        database.setParameters(db.parameters());
        database.setDatabaseName(db.name());
        store.Reload();
    }

    // The table name and the storage path are set before openTable(), which works from them. The
    // window uses the fixture's database and store, so it has to be destroyed before the fixture;
    // a local unique_ptr in the test sees to that.
    std::unique_ptr<TFormTablica> open() {
        auto window = std::make_unique<TFormTablica>(database, &store);
        window->IBTable->setTableName("W");
        window->FormStorageTablica->setAppStoragePath("W");
        window->openTable();
        window->show();
        // EXPECT and not ASSERT, because a failing ASSERT returns without a value and cannot be
        // used in a function that returns one.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window;
    }

    // Answers the export dialog: `fill` sets its controls, then "Eksportuj" is pressed.
    void answerExport(std::function<void(ExportDialog&)> fill) {
        // `fill` is captured by value since the lambda runs only when the dialog opens, after this
        // function has returned.
        dialogs.whileModal([fill](QDialog& dialog) {
            // A cast to a reference throws std::bad_cast if some other dialog opens, so a wrong
            // dialog is never filled in.
            auto& exportDialog = dynamic_cast<ExportDialog&>(dialog);
            EXPECT_EQ(exportDialog.windowTitle(), "Eksport danych");
            fill(exportDialog);
            QTest::mouseClick(exportDialog.Button_Export, Qt::LeftButton);
        });
    }

    // Answers the import dialog: `fill` sets its controls, then "Importuj" is pressed.
    void answerImport(std::function<void(ImportDialog&)> fill) {
        dialogs.whileModal([fill](QDialog& dialog) {
            auto& importDialog = dynamic_cast<ImportDialog&>(dialog);
            EXPECT_EQ(importDialog.windowTitle(), "Import danych");
            fill(importDialog);
            QTest::mouseClick(importDialog.Button_Import, Qt::LeftButton);
        });
    }

    void write(const QByteArray& content) {
        QFile out(path);
        // A failing ASSERT leaves only write(); the calling test goes on.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(content);
    }

    QString count(const QString& where) {
        return SecondConnection(db).column("SELECT COUNT(*) FROM W WHERE " + where).value(0);
    }

    QByteArray file() const {
        QFile file(path);
        // The text for a missing file keeps it apart from an empty one in a failed comparison. The
        // file is read without the Text flag, so CR LF and LF stay distinct.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(brak pliku)");
    }

    // Members are built in this order and destroyed in reverse: `shared` needs `database`, while
    // `store` and `path` need `folder`.
    ScriptedDialogs dialogs;
    TestDatabase db{numbered(3000)};
    Database database{testLibrary(), systemCodec(QLocale(QLocale::Polish))};
    Transaction shared{database, Transaction::sharedParameterBlock()};
    QTemporaryDir folder;
    SettingsStore store{folder.path(), systemCodec(QLocale(QLocale::Polish))};
    QString path = folder.filePath("w.csv");
};

} // namespace

// The rows the filter keeps, in the grid's order, the options as chosen; the grid stays where it
// was; the choices come back the next time.
TEST_F(TableExport, ExportsWhatTheFilterKeepsAndKeepsTheChoices) {
    auto window = open();
    // Keeps IDs 1, 2, 3 and 2999. The last lies near the end of 3000 rows, so the export has to
    // reach far beyond the first ones.
    window->Edit_Warunek->setText("ID <= 3 OR ID = 2999");
    QTest::keyClick(window->Edit_Warunek, Qt::Key_Return);
    window->DBGrid->setCurrentIndex(window->DataSource1->index(1, 1));
    answerExport([this](ExportDialog& dialog) {
        EXPECT_EQ(dialog.Edit_Table->text(), "W");
        dialog.FileName_Export->setText(path);
        dialog.ComboBox_Separator->setCurrentText(";");
        dialog.ComboBox_LineEnd->setCurrentText("LF");
    });
    QTest::mouseClick(window->b_Export, Qt::LeftButton);
    EXPECT_EQ(file(), "ID;NAZWA\n1;wiersz 1\n2;wiersz 2\n3;wiersz 3\n2999;wiersz 2999\n");
    EXPECT_EQ(dialogs.messages(), QStringList({"Wyeksportowano wierszy: 4 (plik \"" +
                                               QDir::toNativeSeparators(path) + "\")."}));
    EXPECT_EQ(window->IBTable->currentRow(), 1);

    dialogs.clear();
    answerExport([this](ExportDialog& dialog) {
        // These checks run before anything is set, so they see what the dialog itself brought back
        // from the first export.
        EXPECT_EQ(dialog.FileName_Export->text(), path);
        EXPECT_EQ(dialog.ComboBox_Separator->currentText(), ";");
        EXPECT_EQ(dialog.ComboBox_LineEnd->currentText(), "LF");
        dialog.ComboBox_Format->setCurrentText("SQL INSERT");
    });
    QTest::mouseClick(window->b_Export, Qt::LeftButton);
    EXPECT_TRUE(
        file().startsWith("INSERT INTO \"W\" (\"ID\", \"NAZWA\") VALUES (1, 'wiersz 1');\n"))
        << file().constData();
}

// "Przerwij" ends the export with no file written, and says so.
TEST_F(TableExport, AStoppedExportWritesNoFile) {
    auto window = open();
    answerExport([this](ExportDialog& dialog) { dialog.FileName_Export->setText(path); });
    {
        const StopPresser stop(5);
        QTest::mouseClick(window->b_Export, Qt::LeftButton);
        ASSERT_TRUE(stop.pressed());
        EXPECT_EQ(stop.what(), "Eksport danych");
    }
    EXPECT_EQ(dialogs.messages(),
              QStringList({"Eksport przerwano; plik \"" + QDir::toNativeSeparators(path) +
                           "\" nie został zapisany."}));
    // Nor a half-written one beside its name.
    EXPECT_EQ(QDir(folder.path()).entryList({"w.csv*"}, QDir::Files), QStringList());
    EXPECT_FALSE(QFile::exists(path));
}

// The file's columns go where the mapping says (one skipped); the rows are one change that
// Cofnij takes back, and the grid shows them.
TEST_F(TableExport, ImportsAFileAsOneChangeThatUndoTakesBack) {
    auto window = open();
    // The header line is not data, so the preview has two rows. The quoted name contains the
    // separator and must stay one field.
    write("pomijana;numer;nazwa\r\nx;5001;nowy\r\ny;5002;\"drugi; z separatorem\"\r\n");
    answerImport([this](ImportDialog& dialog) {
        dialog.FileName_Import->setText(path);
        dialog.ComboBox_Separator->setCurrentText(";");
        // A failing ASSERT here leaves only this lambda; "Importuj" is still clicked afterwards.
        ASSERT_EQ(dialog.Table_Preview->rowCount(), 2);
        EXPECT_EQ(dialog.Table_Preview->item(1, 2)->text(), "drugi; z separatorem");
        ASSERT_EQ(dialog.Table_Mapping->rowCount(), 3);
        // Mapping row n stands for the file's column n, counted from 0: row 1 is "numer", row 2 is
        // "nazwa". Row 0, "pomijana", gets no target.
        qobject_cast<QComboBox*>(dialog.Table_Mapping->cellWidget(1, 1))->setCurrentText("ID");
        qobject_cast<QComboBox*>(dialog.Table_Mapping->cellWidget(2, 1))->setCurrentText("NAZWA");
    });
    QTest::mouseClick(window->b_Import, Qt::LeftButton);
    EXPECT_EQ(dialogs.messages(), QStringList({"Wczytano wierszy: 2, zapisano: 2, pominięto: 0."}));
    TransactionControl& control = database.transactionControl();
    EXPECT_EQ(control.undoDescription(), "Import 2 wierszy do W");
    EXPECT_EQ(control.pendingChanges(), 1);
    window->IBTable->fetchAll();
    EXPECT_EQ(window->IBTable->rowCount(), 3002);
    control.undo();
    window->IBTable->fetchAll();
    EXPECT_EQ(window->IBTable->rowCount(), 3000);
    // Committing after the undo lets the second connection show whether an imported row was left
    // behind.
    control.commit();
    EXPECT_EQ(count("ID > 5000"), "0");
}

// A row the server refuses stops the import and takes back the rows before it; a stopped import
// keeps its rows when the user says so.
TEST_F(TableExport, AFailedImportWritesNothingAndAStoppedOneAsksWhatToKeep) {
    auto window = open();
    QByteArray content = "ID,NAZWA\r\n6001,a\r\n6002,b\r\n1,zajety\r\n";
    write(content);
    answerImport([this](ImportDialog& dialog) { dialog.FileName_Import->setText(path); });
    QTest::mouseClick(window->b_Import, Qt::LeftButton);
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_TRUE(dialogs.messages()[0].startsWith("Wiersz 4 pliku: "))
        << dialogs.messages()[0].toStdString();
    EXPECT_FALSE(database.transactionControl().canUndo());

    content = "ID,NAZWA\r\n";
    for (int id = 7001; id <= 7100; ++id) {
        content += QByteArray::number(id) + ",w\r\n";
    }
    write(content);
    dialogs.clear();
    answerImport([this](ImportDialog& dialog) { dialog.FileName_Import->setText(path); });
    // Queued before the click, because the question comes up while the import is being stopped.
    dialogs.answerChoice(1);
    {
        const StopPresser stop(10);
        QTest::mouseClick(window->b_Import, Qt::LeftButton);
        ASSERT_TRUE(stop.pressed());
        EXPECT_EQ(stop.what(), "Import danych");
    }
    database.transactionControl().commit();
    const int kept = count("ID > 7000").toInt();
    EXPECT_GT(kept, 0);
    // Fewer than the 100 rows in the file, so the stop came before the end.
    EXPECT_LT(kept, 100);
    EXPECT_EQ(count("ID > 6000 AND ID < 7000"), "0");
}
