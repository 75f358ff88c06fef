/*
 * Types filters into a table window's column boxes and its "Warunek" field, then compares the
 * rows, the filter label and the messages with what the server returns for hand-written SQL. The
 * first fixture runs each test for several pairs of database and connection character sets; the
 * second adds a settings store, so a filter can outlive its window, and holds the tests that stop
 * long queries. Setting a box's text applies nothing by itself: Enter in one box puts all of them
 * in force. Edits reach the second connection only after a commit.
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
#include "ui/FilterHeader.h"
#include "ui/Navigator.h"

#include "../support/ScriptedDialogs.h"
#include "../support/StopPresser.h"
#include "../support/TestDatabase.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The tests count on these values. Row 3 has only an ID, so its other columns are NULL; rows 1 and
// 5 share I = 10; rows 4 and 5 hold the same city name in different case. Changing a row changes
// the expected lists below.
const QStringList rows{
    "CREATE TABLE F (ID INTEGER NOT NULL PRIMARY KEY, I INTEGER, B BIGINT, N NUMERIC(18,4), "
    "D DOUBLE PRECISION, V VARCHAR(30), C CHAR(10), DT DATE, TS TIMESTAMP, TM TIME, BO BOOLEAN, "
    "T BLOB SUB_TYPE TEXT)",
    "INSERT INTO F VALUES (1, 10, 9000000000, 105900, 1.5, 'Łódź żółć', 'abc', '1988-12-28', "
    "'1988-12-28 10:00:00', '10:00:00', TRUE, 'Długi tekst o ŁODZI')",
    "INSERT INTO F VALUES (2, 20, -5, 0.0001, -2.25, 'O''Brien 50%', 'a_b', '2000-01-01', "
    "'2000-01-01 00:00:00', '23:59:59', FALSE, 'linia -- komentarz')",
    "INSERT INTO F (ID) VALUES (3)",
    "INSERT INTO F VALUES (4, 30, 7, -12.5, 3e10, 'Gdańsk', 'xyz', '2024-02-29', "
    "'2024-02-29 12:30:45.1234', '12:30:45', TRUE, 'krótki')",
    "INSERT INTO F VALUES (5, 10, 9000000001, 105900.0001, 0, 'gdańsk_ab', 'ab', '1999-12-31', "
    "'1999-12-31 23:59:59', '00:00:00', FALSE, '')",
};

// The visible box with this reading-aid name: a column's filter box or "Warunek".
QLineEdit* box(TFormTablica& window, const QString& accessibleName) {
    for (QLineEdit* edit : window.findChildren<QLineEdit*>()) {
        if (edit->accessibleName() == accessibleName && edit->isVisible()) {
            return edit;
        }
    }
    // ADD_FAILURE records the failure but does not leave the function, so a null pointer is
    // returned to the caller.
    ADD_FAILURE() << "no visible box " << accessibleName.toStdString();
    return nullptr;
}

// The first column of every row the grid shows.
QStringList ids(TFormTablica& window) {
    // Everything is fetched first, so the loop covers the whole result and not just the rows
    // loaded so far. The IDs come back as text in the grid's order, ready to compare with a
    // QStringList.
    window.IBTable->fetchAll();
    QStringList values;
    for (int row = 0; row < window.DataSource1->rowCount(); ++row) {
        values << window.DataSource1->index(row, 0).data().toString();
    }
    return values;
}

// The database's character set and the connection's.
struct CharacterSets {
    const char* database;
    const char* connection;
};

// GetParam() already works in the member initialisers below, because the parameter is set before
// the fixture is built. `database` and `other` use the same connection character set, so typed
// filters and hand-written conditions reach the server in the same encoding.
class TableFilter : public testing::TestWithParam<CharacterSets> {
protected:
    TableFilter() {
        database.setDefaultTransaction(&shared);
        database.setParameters(db.parameters(GetParam().connection));
        database.setDatabaseName(db.name());
    }

    // Without a store the window has no kept filter to bring back, so each test starts with all
    // five rows.
    std::unique_ptr<TFormTablica> open(const QString& name, SettingsStore* store = nullptr) {
        auto window = std::make_unique<TFormTablica>(database, store);
        // Fixes the Polish format whatever the machine's locale, so that "1,5" and "28.12.1988"
        // are read as a number and a date. It is set before the table opens.
        window->IBTable->setValueFormat(ValueFormat::forLocale(QLocale(QLocale::Polish)));
        window->IBTable->setTableName(name);
        window->FormStorageTablica->setAppStoragePath(name);
        window->openTable();
        window->resize(900, 300);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // The cell editor is looked up through the application's focus widget, which exists only
        // while a window of the program is active.
        window->activateWindow();
        return window;
    }

    // Types into a box (a column's, or "Warunek") and presses Enter there.
    static void typeAndApply(TFormTablica& window, const QString& accessibleName,
                             const QString& text) {
        QLineEdit* edit = box(window, accessibleName);
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        // insert() replaces the selection, so the box ends up holding exactly `text`, whatever it
        // held before.
        edit->selectAll();
        // Typed as an input method would: key events carry ASCII only.
        edit->insert(text);
        QTest::keyClick(edit, Qt::Key_Return);
    }

    // The condition goes into the statement as raw SQL. ORDER BY ID makes the answer comparable
    // with a grid that has not been sorted.
    QStringList idsWhere(const QString& condition) {
        return other.column("SELECT ID FROM F WHERE " + condition + " ORDER BY ID");
    }

    static void press(TFormTablica& window, Navigator::Button button) {
        QTest::mouseClick(window.DBNavigator1->button(button), Qt::LeftButton);
    }

    // F2 opens the cell's editor, which then has the focus; if something else has it, the cast
    // gives null and the ASSERT stops here. Return ends the cell's edit only: the tests press Post
    // afterwards to send the row.
    static void typeIntoCell(TFormTablica& window, int row, int column, const QString& text) {
        window.DBGrid->setFocus();
        window.DBGrid->setCurrentIndex(window.DataSource1->index(row, column));
        QTest::keyClick(window.DBGrid, Qt::Key_F2);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        editor->insert(text);
        QTest::keyClick(editor, Qt::Key_Return);
        // Qt's own item delegates commit and close the editor through a queued call after Return.
        // Without this pass through the events, the next step could run before the value reached
        // the model.
        QApplication::processEvents();
    }

    // The order matters: `database` and `other` connect to the database that `db` creates, and
    // `shared` is built on `database` and destroyed before it.
    ScriptedDialogs dialogs;
    TestDatabase db{rows, {.characterSet = GetParam().database}};
    Database database{testLibrary(), systemCodec(QLocale(QLocale::Polish))};
    Transaction shared{database, Transaction::sharedParameterBlock()};
    SecondConnection other{db, GetParam().connection};
};

// Each box's text keeps the rows that the same condition written by hand keeps.
TEST_P(TableFilter, EachBoxKeepsTheRowsItsConditionWrittenByHandKeeps) {
    struct Case {
        const char* column;
        QString text;
        QString condition;
    };
    const std::vector<Case> cases{
        {"I", "10", "I = 10"},
        {"I", "<>10", "I <> 10"},
        {"I", ">=20", "I >= 20"},
        {"I", "<= 20", "I <= 20"},
        {"I", "10..25", "I BETWEEN 10 AND 25"},
        {"I", "NULL", "I IS NULL"},
        {"I", "!null", "I IS NOT NULL"},
        {"B", "9000000000", "B = 9000000000"},
        {"B", "<0", "B < 0"},
        {"N", "105900", "N = 105900"},
        {"N", "105900,0001", "N = 105900.0001"},
        {"N", "<0", "N < 0"},
        {"D", "1,5", "D = 1.5"},
        {"D", ">0", "D > 0"},
        {"V", QString("łódź"), QString("V CONTAINING 'łódź'")},
        {"V", QString("GDAŃSK"), QString("V CONTAINING 'GDAŃSK'")},
        {"V", QString("=Gdańsk"), QString("V = 'Gdańsk'")},
        {"V", "^Gd", "V STARTING WITH 'Gd'"},
        {"V", "A..H", "V BETWEEN 'A' AND 'H'"},
        {"V", "50%", "V CONTAINING '50%'"},
        {"V", "'", "V CONTAINING ''''"},
        {"V", "_", "V CONTAINING '_'"},
        {"V", "' OR 1=1 --", "V CONTAINING ''' OR 1=1 --'"},
        {"V", "\\^Gd", "V CONTAINING '^Gd'"},
        {"V", "\\NULL", "V CONTAINING 'NULL'"},
        {"C", "ab", "C CONTAINING 'ab'"},
        {"C", "=ab", "C = 'ab'"},
        {"DT", "28.12.1988", "DT = '1988-12-28'"},
        {"DT", ">=01.01.2000", "DT >= '2000-01-01'"},
        {"DT", "01.01.1990..31.12.2000", "DT BETWEEN '1990-01-01' AND '2000-12-31'"},
        {"DT", "^1988", "DT STARTING WITH '1988'"},
        {"TS", "28.12.1988 10:00:00", "TS = '1988-12-28 10:00:00'"},
        {"TS", ">01.01.2000 00:00:00", "TS > '2000-01-01 00:00:00'"},
        {"TM", "<12:00:00", "TM < '12:00:00'"},
        {"BO", "true", "BO = TRUE"},
        {"BO", "false", "BO = FALSE"},
        {"T", QString("ŁODZI"), QString("T CONTAINING 'ŁODZI'")},
        {"T", "--", "T CONTAINING '--'"},
        {"T", "NULL", "T IS NULL"},
        {"T", QString("=krótki"), QString("T = 'krótki'")},
    };
    // One window serves all the cases, so each has to leave it unfiltered for the next; the Escape
    // at the end does that and is checked.
    auto window = open("F");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " " + c.text.toStdString());
        typeAndApply(*window, QStringLiteral("Filtr: ") + c.column, c.text);
        EXPECT_EQ(dialogs.messages(), QStringList());
        dialogs.clear();
        const QStringList expected = idsWhere(c.condition);
        EXPECT_EQ(ids(*window), expected);
        // Each case tells rows apart, but for the values that only look like operators or SQL.
        EXPECT_LT(expected.size(), 5);
        // Demands at least one row, since a filter that wrongly finds nothing would otherwise
        // agree with an empty expected list. Only texts starting with a backslash or containing
        // "OR" may find none.
        EXPECT_TRUE(!expected.isEmpty() || c.text.startsWith('\\') || c.text.contains("OR"));
        EXPECT_TRUE(window->DBGridFilter->isInForce());
        EXPECT_EQ(window->Label_Filter->text(), QStringLiteral("Filtr w użyciu: ") + c.column);
        // Esc empties the box and shows every row again.
        QTest::keyClick(box(*window, QStringLiteral("Filtr: ") + c.column), Qt::Key_Escape);
        EXPECT_EQ(ids(*window), QStringList({"1", "2", "3", "4", "5"}));
        EXPECT_FALSE(window->DBGridFilter->isInForce());
        EXPECT_EQ(window->Label_Filter->text(), QString());
    }
}

// Boxes and the condition all hold; the condition is the user's SQL, a line comment included.
TEST_P(TableFilter, BoxesAndTheConditionAllHold) {
    auto window = open("F");
    // This text is only placed in the box; the Enter pressed in "Warunek" on the next line applies
    // both.
    box(*window, "Filtr: V")->setText(QString("gdańsk"));
    typeAndApply(*window, "Warunek", "I > 10 -- większe");
    EXPECT_EQ(ids(*window), idsWhere(QString("V CONTAINING 'gdańsk' AND I > 10")));
    EXPECT_EQ(window->Label_Filter->text(), "Filtr w użyciu: V, Warunek");
    // Sorting by a title keeps the filter.
    QHeaderView* header = window->DBGrid->horizontalHeader();
    // The looser limit keeps both rows, 4 with I = 30 and 5 with I = 10, so that there is
    // something to sort.
    typeAndApply(*window, "Warunek", "I >= 10");
    // Two clicks on column 1, which is I: the first sorts upwards, the second downwards.
    // Descending gives 4, 5, where ascending would give 5, 4. The offset of 5 pixels puts the
    // click inside the title.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      {header->sectionViewportPosition(1) + 5, header->viewport()->height() / 2});
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      {header->sectionViewportPosition(1) + 5, header->viewport()->height() / 2});
    EXPECT_EQ(ids(*window),
              other.column(QString("SELECT ID FROM F WHERE V CONTAINING 'gdańsk' AND I >= 10 "
                                   "ORDER BY I DESC, ID")));
}

// A text the column cannot take marks its box and says why; nothing runs and the rows stay.
TEST_P(TableFilter, ATextTheFilterCannotUseMarksItsBoxAndNothingRuns) {
    // `box` is where the text is typed, `refused` the box expected to be marked, and `says` the
    // label's full text.
    struct Case {
        const char* box;
        QString text;
        const char* refused;
        QString says;
    };
    // WIN1250 has no snowman character, so that case can be refused only on a WIN1250 connection;
    // UTF8 can carry it.
    const bool win1250 = QString(GetParam().connection) == "WIN1250";
    // "I > 1) OR (1 = 1" has as many opening as closing brackets, but closes one before opening
    // any. Counting them is not enough: the order has to be checked too, or the text could break
    // out of brackets put around it.
    std::vector<Case> cases{
        {"Filtr: I", "abc", "Filtr: I", "I: 'abc' is not a valid integer value"},
        {"Filtr: DT", "31.02.2020", "Filtr: DT", "DT: '31.02.2020' is not a valid date"},
        {"Warunek", "I > 1) OR (1 = 1", "Warunek",
         QString("Warunek: Nawiasy w warunku nie są domknięte.")},
        {"Warunek", "I = ?", "Warunek",
         QString("Warunek: Warunek nie może zawierać parametrów (?).")},
    };
    if (win1250) {
        cases.push_back({"Filtr: V", QString("bałwan ☃"), "Filtr: V",
                         QString("V: Znak „☃” (U+2603) w kolumnie V nie istnieje w stronie kodowej "
                                 "WIN1250.")});
    }
    auto window = open("F");
    // Puts a good filter in force first. It keeps rows 1 and 5, and each refused text below must
    // leave exactly those.
    typeAndApply(*window, "Filtr: I", "10");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        typeAndApply(*window, c.box, c.text);
        EXPECT_EQ(ids(*window), QStringList({"1", "5"}));
        EXPECT_EQ(window->Label_Filter->text(), c.says);
        if (QString(c.refused) != "Warunek") {
            EXPECT_TRUE(box(*window, c.refused)->property("refused").toBool());
            EXPECT_EQ(box(*window, c.refused)->text(), c.text);
        }
        // The filter in force is still the single box I = 10, even when the refused text was typed
        // into that very box.
        EXPECT_EQ(window->IBTable->filter().boxes.size(), 1U);
        EXPECT_EQ(dialogs.messages(), QStringList());
        box(*window, c.box)->clear();
    }
}

// A condition the server refuses shows its words; the rows found last stay.
TEST_P(TableFilter, AConditionTheServerRefusesLeavesTheLastGoodRows) {
    auto window = open("F");
    typeAndApply(*window, "Filtr: V", QString("gdańsk"));
    // F has no such column, but the text is well formed, so it passes the window's own checks and
    // only the server can refuse it.
    typeAndApply(*window, "Warunek", "NIE_MA = 1");
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_TRUE(dialogs.messages().at(0).contains("Column unknown"))
        << dialogs.messages().at(0).toStdString();
    EXPECT_EQ(ids(*window), QStringList({"4", "5"}));
    EXPECT_EQ(window->Label_Filter->text(), "Filtr w użyciu: V");
    // The refused condition is not taken into the table's filter, so later selects run without it.
    EXPECT_EQ(window->IBTable->filter().condition, QString());
}

// The filtered grid is the live table: posts, inserts and deletes reach the rows by their
// identifier; a row that no longer matches stays until the select runs again.
TEST_P(TableFilter, AFilteredGridEditsTheLiveTable) {
    auto window = open("F");
    typeAndApply(*window, "Filtr: V", QString("gdańsk"));
    ASSERT_EQ(ids(*window), QStringList({"4", "5"}));
    // Grid row 0 is ID 4 and column 5 is V. The new city no longer matches the filter, yet the row
    // stays after Post.
    typeIntoCell(*window, 0, 5, QString("Poznań"));
    press(*window, Navigator::Post);
    EXPECT_EQ(ids(*window), QStringList({"4", "5"}));
    // Grid row 1 is ID 5 and column 1 is I, which goes from 10 to 11.
    typeIntoCell(*window, 1, 1, "11");
    press(*window, Navigator::Post);
    // Refresh runs the select again: ID 4 drops out and ID 5 moves up to grid row 0.
    press(*window, Navigator::Refresh);
    EXPECT_EQ(ids(*window), QStringList({"5"}));
    EXPECT_EQ(window->DataSource1->index(0, 1).data().toString(), "11");

    // The new record takes grid row 0 and pushes ID 5 down to row 1, which is why the delete below
    // picks row 1.
    press(*window, Navigator::Insert);
    typeIntoCell(*window, 0, 0, "6");
    typeIntoCell(*window, 0, 5, QString("Gdańsk nowy"));
    press(*window, Navigator::Post);
    // The answer has to be ready before Delete is pressed, as the question comes up during the
    // click.
    dialogs.answerConfirm(true);
    window->DBGrid->setCurrentIndex(window->DataSource1->index(1, 0));
    press(*window, Navigator::Delete);
    database.transactionControl().commit();
    EXPECT_EQ(dialogs.messages(), QStringList());
    EXPECT_EQ(other.column("SELECT ID || ':' || COALESCE(V, '-') || ':' || COALESCE(I, '-') "
                           "FROM F ORDER BY ID"),
              QStringList({QString("1:Łódź żółć:10"), "2:O'Brien 50%:20", "3:-:-",
                           QString("4:Poznań:30"), QString("6:Gdańsk nowy:-")}));
    // The commit ran the select again: the filter still holds.
    EXPECT_EQ(ids(*window), QStringList({"6"}));
    EXPECT_EQ(window->Label_Filter->text(), "Filtr w użyciu: V");
}

// Gives names such as UTF8_WIN1250. GoogleTest accepts only letters, digits and underscores here,
// and each name must be unique within the suite.
std::string nameOf(const testing::TestParamInfo<CharacterSets>& sets) {
    return std::string(sets.param.database) + "_" + sets.param.connection;
}

// The middle pair makes the server convert between the two character sets; in the other two they
// are the same.
INSTANTIATE_TEST_SUITE_P(CharacterSets, TableFilter,
                         testing::Values(CharacterSets{"WIN1250", "WIN1250"},
                                         CharacterSets{"UTF8", "WIN1250"},
                                         CharacterSets{"UTF8", "UTF8"}),
                         nameOf);

// Each window opened in a test shares one settings store in a temporary folder, so what the first
// window keeps the next one finds. The parameters of `db` are taken as they come, without a choice
// of character set.
class TableFilterKept : public testing::Test {
protected:
    TableFilterKept() {
        database.setDefaultTransaction(&shared);
        database.setParameters(db.parameters());
        database.setDatabaseName(db.name());
        store.Reload();
    }

    std::unique_ptr<TFormTablica> open() {
        auto window = std::make_unique<TFormTablica>(database, &store);
        window->IBTable->setTableName("F");
        // This path is the prefix of the window's keys in the store, such as F\DBGridFilter_Texts,
        // which the tests read and write directly.
        window->FormStorageTablica->setAppStoragePath("F");
        window->openTable();
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window;
    }

    ScriptedDialogs dialogs;
    TestDatabase db{rows};
    Database database{testLibrary(), systemCodec(QLocale(QLocale::Polish))};
    Transaction shared{database, Transaction::sharedParameterBlock()};
    // Declared before `store`, which takes its path, and so removed only after the store is
    // destroyed.
    QTemporaryDir folder;
    SettingsStore store{folder.path(), systemCodec(QLocale(QLocale::Polish))};
};

// The filter in force comes back with the table, visibly in force; texts that would break a
// settings file (quotes, brackets, equals signs) come back whole.
TEST_F(TableFilterKept, TheFilterInForceComesBackWithTheTable) {
    {
        auto window = open();
        box(*window, "Filtr: V")->setText("=O'Brien 50%");
        box(*window, "Filtr: I")->setText("[20]");
        box(*window, "Filtr: I")->setText("20");
        box(*window, "Warunek")->setText("ID = 2 OR ID = 3");
        QTest::keyClick(box(*window, "Warunek"), Qt::Key_Return);
        ASSERT_EQ(ids(*window), QStringList({"2"}));
        // Closing comes before Flush(), so that what the window keeps is in the store by the time
        // the store is written.
        window->close();
    }
    // Writing the store and loading it again makes the second window depend on the saved settings,
    // not on values still in memory.
    ASSERT_FALSE(store.Flush());
    store.Reload();
    auto window = open();
    EXPECT_EQ(ids(*window), QStringList({"2"}));
    EXPECT_EQ(box(*window, "Filtr: V")->text(), "=O'Brien 50%");
    EXPECT_EQ(box(*window, "Filtr: I")->text(), "20");
    EXPECT_EQ(box(*window, "Warunek")->text(), "ID = 2 OR ID = 3");
    EXPECT_TRUE(window->DBGridFilter->isInForce());
    // The label names the columns in the table's order and the condition last, although V was
    // filled in before I.
    EXPECT_EQ(window->Label_Filter->text(), "Filtr w użyciu: I, V, Warunek");

    // Given up, the filter leaves no key behind.
    for (const char* name : {"Filtr: V", "Filtr: I", "Warunek"}) {
        box(*window, name)->clear();
    }
    // Clearing the boxes changes nothing until this Enter applies the empty filter; closing the
    // window then leaves both keys absent, not stored as empty.
    QTest::keyClick(box(*window, "Warunek"), Qt::Key_Return);
    EXPECT_EQ(ids(*window).size(), 5);
    window->close();
    EXPECT_FALSE(store.ValueStored("F\\DBGridFilter_Texts"));
    EXPECT_FALSE(store.ValueStored("F\\Edit_Warunek_Text"));
}

// A kept filter the table no longer takes is given up with a word, and the table opens whole.
TEST_F(TableFilterKept, AKeptFilterTheTableNoLongerTakesIsGivenUp) {
    // The value is a list of pairs, column name and box text. It is written before the window
    // opens, because that is when a kept filter is applied.
    store.WriteString("F\\DBGridFilter_Texts", R"([["GONE","1"]])");
    auto window = open();
    EXPECT_EQ(ids(*window).size(), 5);
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_TRUE(dialogs.messages().at(0).startsWith(QString(
        "Nie zastosowano zapisanego filtra tablicy \"F\".\nTablica nie ma kolumny \"GONE\".")))
        << dialogs.messages().at(0).toStdString();
    EXPECT_FALSE(window->DBGridFilter->isInForce());
}

// A filter the server works on for long is stopped there with "Przerwij": the server's words
// say so, and the rows and the filter found last stay.
TEST_F(TableFilterKept, ALongFilterStopsAndTheLastRowsStay) {
    auto window = open();
    // A quick filter goes first, so there are rows 1 and 5 and a condition-free filter to fall
    // back to after the stop.
    box(*window, "Filtr: I")->setText("10");
    QTest::keyClick(box(*window, "Filtr: I"), Qt::Key_Return);
    ASSERT_EQ(ids(*window), QStringList({"1", "5"}));
    box(*window, "Warunek")
        ->setText("(SELECT COUNT(*) FROM RDB$FIELDS A, RDB$FIELDS B, RDB$FIELDS C, "
                  "RDB$FIELDS D) > 0");
    {
        // Made before the key press, since the press returns only when the query has ended or been
        // stopped. The server has to count the product of a table with itself four times: 200 rows
        // would already give 1,600,000,000 combinations.
        const StopPresser stop;
        QTest::keyClick(box(*window, "Warunek"), Qt::Key_Return);
        ASSERT_TRUE(stop.pressed());
        EXPECT_EQ(stop.what(), "Serwer wykonuje polecenie");
    }
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_TRUE(dialogs.messages()[0].contains("cancelled")) << dialogs.messages()[0].toStdString();
    EXPECT_EQ(ids(*window), QStringList({"1", "5"}));
    // The stopped condition is treated like a refused one: it does not become part of the filter,
    // and the label names only I.
    EXPECT_EQ(window->IBTable->filter().condition, QString());
    EXPECT_EQ(window->Label_Filter->text(), "Filtr w użyciu: I");
}

// Refresh runs the filter again, and "Przerwij" stops it there: the grid keeps the rows it had,
// and nothing more is said.
TEST_F(TableFilterKept, ALongRefreshStopsAndTheRowsStay) {
    // The other connection switches the slow part of the condition on and off from outside. The
    // table has to be committed before the window's query can name it.
    SecondConnection other(db);
    other.execute("CREATE TABLE WOLNO (X INTEGER)");
    other.commit();
    auto window = open();
    // Quick while WOLNO is empty; then the server counts a product of four catalogue tables.
    box(*window, "Warunek")
        ->setText("NOT EXISTS (SELECT * FROM WOLNO) OR (SELECT COUNT(*) FROM RDB$FIELDS A, "
                  "RDB$FIELDS B, RDB$FIELDS C, RDB$FIELDS D) > 0");
    QTest::keyClick(box(*window, "Warunek"), Qt::Key_Return);
    ASSERT_EQ(ids(*window), QStringList({"1", "2", "3", "4", "5"}));
    // Row 3 is made current so that the test can tell whether a stopped Refresh moves the table or
    // the grid off its row.
    window->DBGrid->setCurrentIndex(window->DataSource1->index(3, 0));
    // One row in WOLNO makes NOT EXISTS false, so the next run has to work out the long count.
    other.execute("INSERT INTO WOLNO VALUES (1)");
    other.commit();
    {
        const StopPresser stop;
        QTest::mouseClick(window->DBNavigator1->button(Navigator::Refresh), Qt::LeftButton);
        ASSERT_TRUE(stop.pressed());
        EXPECT_EQ(stop.what(), "Serwer wykonuje polecenie");
    }
    // Unlike a stopped filter or sort, a stopped Refresh shows no message.
    EXPECT_EQ(dialogs.messages(), QStringList());
    EXPECT_EQ(window->IBTable->currentRow(), 3);
    EXPECT_EQ(window->DBGrid->currentIndex().row(), 3);
    EXPECT_EQ(ids(*window), QStringList({"1", "2", "3", "4", "5"}));
    EXPECT_EQ(window->Label_Filter->text(), "Filtr w użyciu: Warunek");

    // With WOLNO empty again the condition is quick, so this Refresh runs to its end and must
    // still keep row 3 current.
    other.execute("DELETE FROM WOLNO");
    other.commit();
    QTest::mouseClick(window->DBNavigator1->button(Navigator::Refresh), Qt::LeftButton);
    EXPECT_EQ(window->IBTable->currentRow(), 3);
    EXPECT_EQ(ids(*window), QStringList({"1", "2", "3", "4", "5"}));
    EXPECT_EQ(dialogs.messages(), QStringList());
}

// A click on a title runs the select again in the new order; "Przerwij" stops it on the server
// and the server's words say so, as for a filter: the grid keeps its rows, its order and its row.
TEST_F(TableFilterKept, ALongSortStopsAndTheRowsStay) {
    SecondConnection other(db);
    other.execute("CREATE TABLE WOLNO (X INTEGER)");
    other.commit();
    auto window = open();
    box(*window, "Warunek")
        ->setText("NOT EXISTS (SELECT * FROM WOLNO) OR (SELECT COUNT(*) FROM RDB$FIELDS A, "
                  "RDB$FIELDS B, RDB$FIELDS C, RDB$FIELDS D) > 0");
    QTest::keyClick(box(*window, "Warunek"), Qt::Key_Return);
    ASSERT_EQ(ids(*window), QStringList({"1", "2", "3", "4", "5"}));
    window->DBGrid->setCurrentIndex(window->DataSource1->index(2, 0));
    other.execute("INSERT INTO WOLNO VALUES (1)");
    other.commit();
    {
        const StopPresser stop;
        QHeaderView* header = window->DBGrid->horizontalHeader();
        // The middle of the title of column 1, well away from its edges, where a press would start
        // resizing the column instead of sorting.
        const QPoint at(header->sectionViewportPosition(1) + header->sectionSize(1) / 2,
                        header->viewport()->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
        ASSERT_TRUE(stop.pressed());
        EXPECT_EQ(stop.what(), "Serwer wykonuje polecenie");
    }
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_TRUE(dialogs.messages()[0].contains("cancelled")) << dialogs.messages()[0].toStdString();
    // -1 means that no column sorts the table. None did before the click, and the stopped sort
    // must not be remembered, or later selects would run in an order the grid does not show.
    EXPECT_EQ(window->IBTable->columnOrder().column, -1);
    // The row made current before the click, two below the first, is still the current one.
    EXPECT_EQ(window->IBTable->currentRow(), 2);
    EXPECT_EQ(ids(*window), QStringList({"1", "2", "3", "4", "5"}));
}

} // namespace
