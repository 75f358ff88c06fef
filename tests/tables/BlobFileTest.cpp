#include "db/Database.h"
#include "db/Table.h"
#include "db/Transaction.h"
#include "db/TransactionControl.h"
#include "tables/frm_Memo.h"
#include "tables/frm_Tablica.h"
#include "text/SystemCodePage.h"
#include "ui/DataGrid.h"
#include "ui/DatasetModel.h"
#include "ui/Navigator.h"

#include "../support/ScriptedDialogs.h"
#include "../support/StopPresser.h"
#include "../support/TestDatabase.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

const QStringList data{
    "CREATE TABLE B (ID INTEGER NOT NULL PRIMARY KEY, NAZWA VARCHAR(20), "
    "DANE BLOB SUB_TYPE BINARY, UWAGI BLOB SUB_TYPE TEXT)",
    "INSERT INTO B VALUES (1, 'pierwszy', x'0102', 'stara')",
    "INSERT INTO B VALUES (2, 'drugi', NULL, NULL)",
};

constexpr int nazwa = 1;
constexpr int dane = 2;
constexpr int uwagi = 3;

// Every byte value, over and over, ending inside a segment: lone CR and LF, NUL and the bytes no
// code page defines all cross segment borders somewhere.
QByteArray everyByte(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    }
    return bytes;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no file>");
}

class BlobFile : public testing::Test {
protected:
    BlobFile() {
        database.setDefaultTransaction(&shared);
        database.setParameters(db.parameters());
        database.setDatabaseName(db.name());
    }

    std::unique_ptr<TFormTablica> open() {
        auto window = std::make_unique<TFormTablica>(database, nullptr);
        window->IBTable->setTableName(QStringLiteral("B"));
        window->IBTable->open();
        window->IBTable->fetchAll();
        window->resize(700, 300);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window;
    }

    static void select(TFormTablica& window, int row, int column) {
        window.DBGrid->setCurrentIndex(window.DataSource1->index(row, column));
    }

    void save(TFormTablica& window, int row, int column, const QString& path) {
        select(window, row, column);
        dialogs.answerSaveFile(path);
        window.mi_SaveBlob->trigger();
    }

    void load(TFormTablica& window, int row, int column, const QString& path) {
        select(window, row, column);
        dialogs.answerOpenFile(path);
        window.mi_LoadBlob->trigger();
    }

    // The files the folder holds, by name.
    QStringList files() const { return QDir(folder.path()).entryList(QDir::Files); }

    QTemporaryDir folder;
    ScriptedDialogs dialogs;
    TestDatabase db{data};
    Database database{testLibrary(), systemCodec(QLocale(QLocale::Polish))};
    Transaction shared{database, Transaction::sharedParameterBlock()};
};

} // namespace

// Every byte value goes into a binary blob and out again unchanged; the load is a post of the
// row with its undo step, and the other window of the table takes the new blob.
TEST_F(BlobFile, EveryByteValueMakesTheRoundTripThroughAFile) {
    const QByteArray bytes = everyByte(3 * 32768 + 4321);
    const QString in = folder.filePath("wejscie.bin");
    const QString out = folder.filePath("wyjscie.bin");
    writeFile(in, bytes);
    auto window = open();
    auto other = open();

    load(*window, 0, dane, in);
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().join('\n').toStdString();
    EXPECT_EQ(window->IBTable->state(), Dataset::State::Browse);
    EXPECT_EQ(database.transactionControl().undoDescription(), "Zmiana wiersza w B");
    EXPECT_EQ(dialogs.asked().front().file.title, "Wczytaj pole z pliku");

    save(*other, 0, dane, out);
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().join('\n').toStdString();
    EXPECT_EQ(fileBytes(out), bytes);
    EXPECT_EQ(dialogs.asked().back().file.title, "Zapisz pole do pliku");

    // A text blob's bytes go as the connection gives them, and an empty file loads as such.
    const QByteArray win1250 =
        systemCodec(QLocale(QLocale::Polish)).encode(QStringLiteral("Zażółć\r\ngęślą"));
    writeFile(in, win1250);
    load(*window, 1, uwagi, in);
    save(*window, 1, uwagi, out);
    EXPECT_EQ(fileBytes(out), win1250);
    writeFile(in, QByteArray());
    load(*window, 0, uwagi, in);
    save(*window, 0, uwagi, out);
    EXPECT_EQ(fileBytes(out), QByteArray());
    // NULL saves as an empty file.
    save(*window, 1, dane, out);
    EXPECT_EQ(fileBytes(out), QByteArray());
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().join('\n').toStdString();

    database.disconnect();
    SecondConnection check(db);
    Table stored(check.database());
    stored.setTableName(QStringLiteral("B"));
    stored.open();
    EXPECT_EQ(stored.readBlob(0, dane), bytes);
    EXPECT_EQ(check.column("SELECT ID || '|' || COALESCE(OCTET_LENGTH(DANE), -1) || '|' || "
                           "COALESCE(CAST(UWAGI AS VARCHAR(20)), '<null>') FROM B ORDER BY ID"),
              QStringList({"1|" + QString::number(bytes.size()) + "|", "2|-1|Zażółć\r\ngęślą"}));
}

// A refused post keeps the file's content in the row; the next post writes it again.
TEST_F(BlobFile, ALoadIntoARowTheServerRefusesIsPostedOnceTheRowIsFixed) {
    const QByteArray bytes = everyByte(40000);
    const QString in = folder.filePath("dane.bin");
    writeFile(in, bytes);
    auto window = open();
    QTest::keyClick(window->DBGrid, Qt::Key_Insert);
    select(*window, 0, 0);
    QTest::keyClick(window->DBGrid, Qt::Key_F2);
    QTest::keyClicks(window->DBGrid->focusWidget(), "1");
    QTest::keyClick(window->DBGrid->focusWidget(), Qt::Key_Return);
    load(*window, 0, dane, in);
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_TRUE(dialogs.messages().front().startsWith("violation of PRIMARY or UNIQUE KEY"));
    EXPECT_EQ(window->IBTable->state(), Dataset::State::Insert);

    window->IBTable->setText(0, "7");
    QTest::mouseClick(window->DBNavigator1->button(Navigator::Post), Qt::LeftButton);
    EXPECT_EQ(dialogs.messages().size(), 1) << dialogs.messages().join('\n').toStdString();
    database.disconnect();
    SecondConnection check(db);
    EXPECT_EQ(check.column("SELECT OCTET_LENGTH(DANE) FROM B WHERE ID = 7"),
              QStringList{QString::number(bytes.size())});
}

// "Przerwij" in the middle: a load leaves the row as it was, a save leaves no file behind and an
// old file as it was.
TEST_F(BlobFile, AStoppedLoadOrSaveLeavesNothingHalfDone) {
    const QByteArray bytes = everyByte(8 * 1024 * 1024);
    const QString in = folder.filePath("duzy.bin");
    writeFile(in, bytes);
    auto window = open();
    {
        const StopPresser stop;
        load(*window, 0, dane, in);
        ASSERT_TRUE(stop.pressed());
        EXPECT_EQ(stop.what(), "Wczytywanie pola z pliku");
    }
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().join('\n').toStdString();
    EXPECT_EQ(window->IBTable->state(), Dataset::State::Browse);
    EXPECT_FALSE(database.transactionControl().canUndo());
    EXPECT_EQ(window->IBTable->readBlob(0, dane), QByteArray("\x01\x02"));

    load(*window, 0, dane, in);
    ASSERT_EQ(window->IBTable->state(), Dataset::State::Browse);
    const QString out = folder.filePath("wynik.bin");
    for (const bool existed : {false, true}) {
        SCOPED_TRACE(existed);
        if (existed) {
            writeFile(out, "stary plik");
        }
        const QStringList before = files();
        const StopPresser stop;
        save(*window, 0, dane, out);
        ASSERT_TRUE(stop.pressed());
        EXPECT_EQ(stop.what(), "Zapis pola do pliku");
        EXPECT_EQ(files(), before);
        EXPECT_EQ(fileBytes(out), existed ? QByteArray("stary plik") : QByteArray("<no file>"));
    }
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().join('\n').toStdString();
}

// Only a regular file is loaded: a pipe is refused at once instead of waited on.
TEST_F(BlobFile, APipeIsRefusedAtOnce) {
    const QString pipe = folder.filePath("rura");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    auto window = open();
    load(*window, 0, dane, pipe);
    EXPECT_EQ(dialogs.messages(),
              QStringList{"Cannot open file \"" + pipe + "\". It is not a regular file."});
    EXPECT_EQ(window->IBTable->state(), Dataset::State::Browse);
}

// A blob too large for the memo editor in the memory left is not opened; the user is told and
// may save it to a file instead.
TEST_F(BlobFile, ABlobTooLargeForTheMemoIsOfferedAsAFile) {
    const QByteArray text = QByteArray("0123456789\r\n").repeated(10000);
    auto window = open();
    window->IBTable->moveTo(0);
    window->IBTable->setBlob(uwagi, text);
    window->IBTable->post();
    // A quarter of this is just too little for the editor's copy of 120,000 bytes.
    window->setAvailableMemory([] { return std::optional<qint64>(4 * 1'500'000 - 4); });
    bool opened = false;
    dialogs.whileModal([&](QDialog& dialog) {
        opened = true;
        dialog.close();
    });

    dialogs.answerChoice(0);
    select(*window, 0, uwagi);
    window->b_EditmemoClick();
    EXPECT_FALSE(opened);
    ASSERT_EQ(dialogs.asked().size(), 1);
    const ScriptedDialogs::Asked& asked = dialogs.asked().front();
    EXPECT_EQ(asked.kind, ScriptedDialogs::Asked::Choice);
    EXPECT_EQ(asked.icon, MessageIcon::Warning);
    EXPECT_EQ(asked.text, "Pole \"UWAGI\" ma 1 MB. Edytor MEMO potrzebowałby na nie około 2 MB "
                          "pamięci, a dostępne jest 5 MB.\nMożna zapisać pole do pliku.");
    EXPECT_EQ(asked.answers, QStringList({"Anuluj", "Zapisz pole do pliku…"}));

    const QString out = folder.filePath("memo.txt");
    dialogs.clear();
    dialogs.answerChoice(1);
    dialogs.answerSaveFile(out);
    window->b_EditmemoClick();
    EXPECT_FALSE(opened);
    EXPECT_EQ(fileBytes(out), text);

    // With a little more memory it opens, and so does a small blob.
    window->setAvailableMemory([] { return std::optional<qint64>(4 * 1'500'000); });
    window->b_EditmemoClick();
    EXPECT_TRUE(opened);
    opened = false;
    window->setAvailableMemory([] { return std::optional<qint64>(1000); });
    dialogs.whileModal([&](QDialog& dialog) {
        opened = true;
        dialog.close();
    });
    select(*window, 1, uwagi);
    window->b_EditmemoClick();
    EXPECT_TRUE(opened);
}
