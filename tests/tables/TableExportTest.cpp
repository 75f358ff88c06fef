#include "db/Database.h"
#include "db/Table.h"
#include "db/Transaction.h"
#include "settings/SettingsStore.h"
#include "settings/WindowSettings.h"
#include "tables/frm_Tablica.h"
#include "text/SystemCodePage.h"
#include "ui/DataGrid.h"
#include "ui/DatasetModel.h"
#include "ui/ExportDialog.h"
#include "ui/FileNameEdit.h"

#include "../support/ScriptedDialogs.h"
#include "../support/StopPresser.h"
#include "../support/TestDatabase.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

QStringList numbered(int count) {
    QStringList statements{"CREATE TABLE W (ID INTEGER NOT NULL PRIMARY KEY, NAZWA VARCHAR(20))"};
    for (int i = 1; i <= count; ++i) {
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

    std::unique_ptr<TFormTablica> open() {
        auto window = std::make_unique<TFormTablica>(database, &store);
        window->IBTable->setTableName("W");
        window->FormStorageTablica->setAppStoragePath("W");
        window->openTable();
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window;
    }

    // Answers the export dialog: `fill` sets its controls, then "Eksportuj" is pressed.
    void answerExport(std::function<void(ExportDialog&)> fill) {
        dialogs.whileModal([fill](QDialog& dialog) {
            auto& exportDialog = dynamic_cast<ExportDialog&>(dialog);
            EXPECT_EQ(exportDialog.windowTitle(), "Eksport danych");
            fill(exportDialog);
            QTest::mouseClick(exportDialog.Button_Export, Qt::LeftButton);
        });
    }

    QByteArray file() const {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(brak pliku)");
    }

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
