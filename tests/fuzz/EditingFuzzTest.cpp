#include "FuzzSequence.h"

#include "app/dm_main.h"
#include "app/frm_Main.h"
#include "db/ClientLibrary.h"
#include "db/Database.h"
#include "db/DatabaseError.h"
#include "db/Query.h"
#include "db/Statement.h"
#include "db/Table.h"
#include "db/Transaction.h"
#include "db/TransactionControl.h"
#include "sql/frm_SQL.h"
#include "tables/frm_Memo.h"
#include "tables/frm_Tablica.h"
#include "text/SystemCodePage.h"
#include "ui/DataGrid.h"
#include "ui/DatasetModel.h"
#include "ui/FileNameEdit.h"
#include "ui/Navigator.h"

#include "../support/ScriptedDialogs.h"
#include "../support/StopPresser.h"
#include "../support/TestDatabase.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <random>

#include <cstdio>
#include <cstdlib>

#include <dlfcn.h>

// A model-based fuzz of editing: two table editors on one table, an outside connection
// committing rows of its own, an SQL window searching and updating the same rows, and random
// edits, inserts, deletes, refreshes, memo posts, sorts, fetches, keys that leave a cell,
// commits, rollbacks and undos, with "Przerwij" pressed at random points of the long work. The
// connection's session plays too: COMMIT, ROLLBACK and SET TRANSACTION typed in the SQL window
// and run as a user runs them, and "Zamknij", "Koniec" and "Otwórz" of the main window with rows
// left in editing. After every step the table as this program's connection sees it (the outside
// connection while it is closed) is compared with a model of what the user did and was told, and
// every grid with its dataset; a grid that read its rows again shows the model's rows in its
// window's order, at the row it stood on. A divergent sequence is shrunk to the fewest steps that
// still diverge and reported with its seed.
//
// LUMBRA_FUZZ_SEQUENCES=N runs N sequences from fresh seeds instead of the fixed ones;
// LUMBRA_FUZZ_SEED=S runs the sequence of seed S alone, as long as a fresh one;
// LUMBRA_FUZZ_SHRINK=0 reports a divergence without shrinking it.

namespace {

QStringList tableFor(int filler) {
    QStringList statements{
        "CREATE TABLE K (ID INTEGER NOT NULL PRIMARY KEY, NAZWA VARCHAR(20), "
        "UWAGI BLOB SUB_TYPE TEXT)",
        "INSERT INTO K VALUES (1, 'Anna', 'a')",
        "INSERT INTO K VALUES (2, 'Bartek', NULL)",
        "INSERT INTO K VALUES (3, 'Celina', NULL)",
    };
    if (filler > 0) {
        statements << QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = %1; BEGIN "
                                     "WHILE (I < %2) DO BEGIN "
                                     "INSERT INTO K (ID, NAZWA) VALUES (:I, 'f' || :I); "
                                     "I = I + 1; END END")
                          .arg(firstFillerId)
                          .arg(firstFillerId + filler);
    }
    return statements;
}

struct ModelRow {
    QString name;
    std::optional<QString> memo;
};
using Model = std::map<int, ModelRow>;

// The order a table editor's rows come in after a refresh: the key's, or a clicked column's with
// the key after it.
struct Order {
    int column = -1;
    bool descending = false;
};

// The model as it was before a change the transaction can take back, and how many outside rows
// this connection saw by then: those it saw later are committed and stay whatever it undoes.
struct Snapshot {
    Model model;
    size_t outsideRows = 0;
};

// One run of a sequence against fresh windows; the first divergence, or nothing.
class Run {
public:
    explicit Run(int filler) : filler_(filler), db(tableFor(filler)) {
        form.setDataModule(&dm);
        form.show();
        form.fn_ib->setText(db.name());
        form.e_Pass->setText(db.password());
        form.e_code->setEditText(QStringLiteral("UTF8"));
        QTest::mouseClick(form.b_open, Qt::LeftButton);
        if (!database.isConnected()) {
            setupProblem_ = QStringLiteral("\"Otwórz\" did not connect: [%1]")
                                .arg(dialogs.messages().join('|'));
            return;
        }
        for (auto& window : windows) {
            window = std::make_unique<TFormTablica>(database, nullptr);
            window->IBTable->setTableName(QStringLiteral("K"));
            window->IBTable->open();
            if (filler_ == 0) {
                window->IBTable->fetchAll();
            }
            window->resize(600, 300);
            window->show();
        }
        model = {{1, {"Anna", "a"}}, {2, {"Bartek", std::nullopt}}, {3, {"Celina", std::nullopt}}};
        for (int id = firstFillerId; id < firstFillerId + filler_; ++id) {
            model[id] = {QStringLiteral("f%1").arg(id), std::nullopt};
        }
        committed.model = model;
    }
    // A destructor lets nothing pass: a connection that cannot be detached (the client library
    // shuts every attachment down on SIGTERM or SIGINT in a program that does not refuse it, as
    // the test programs do not) is dropped all the same.
    ~Run() {
        sql.reset();
        windows = {};
        try {
            database.discard();
        } catch (const DatabaseError&) {
            // The connection is closed whatever the detach said.
        }
    }

    // Whether this program's connection can still reach the server.
    bool connectionWorks() {
        try {
            compareTable();
            return true;
        } catch (const DatabaseError&) {
            return false;
        }
    }

    std::optional<QString> play(const std::vector<Step>& steps) {
        if (setupProblem_) {
            return setupProblem_;
        }
        for (size_t i = 0; i < steps.size() && !ended_; ++i) {
            dialogs.clear();
            std::optional<QString> problem = perform(steps[i]);
            // What the user's event loop would do between two steps.
            QCoreApplication::processEvents();
            // A closed connection closed the grids' datasets.
            for (size_t w = 0; w < windows.size() && !problem && database.isConnected(); ++w) {
                problem = compareCursor(*windows[w]->DBGrid, *windows[w]->IBTable);
                if (problem) {
                    problem = QStringLiteral("window %1: %2").arg(w).arg(*problem);
                }
            }
            if (problem) {
                return QStringLiteral("step %1 (%2): %3").arg(i).arg(describe(steps[i]), *problem);
            }
            if (const auto differs = compareTable()) {
                return QStringLiteral("after step %1 (%2): %3")
                    .arg(i)
                    .arg(describe(steps[i]), *differs);
            }
        }
        return std::nullopt;
    }

private:
    static int column(const QString& name) {
        return name == QLatin1String("ID") ? 0 : name == QLatin1String("NAZWA") ? 1 : 2;
    }
    void select(TFormTablica& window, int row, const QString& name) {
        window.DBGrid->setCurrentIndex(window.DataSource1->index(row, column(name)));
    }
    static void press(TFormTablica& window, Navigator::Button button) {
        QTest::mouseClick(window.DBNavigator1->button(button), Qt::LeftButton);
    }
    static void focus(TFormTablica& window) {
        window.activateWindow();
        window.DBGrid->setFocus();
    }
    static QLineEdit* typeWithoutLeaving(TFormTablica& window, const QString& text) {
        focus(window);
        QTest::keyClick(window.DBGrid, Qt::Key_F2);
        auto* editor =
            qobject_cast<QLineEdit*>(window.DBGrid->indexWidget(window.DBGrid->currentIndex()));
        if (editor != nullptr) {
            editor->selectAll();
            for (const QChar c : text) {
                QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(c),
                                    Qt::NoModifier);
            }
        }
        return editor;
    }
    static void clickTitle(TFormTablica& window, int column) {
        QHeaderView* header = window.DBGrid->horizontalHeader();
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->viewport()->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }
    int idOf(TFormTablica& window, int row) const {
        return window.DataSource1->index(row, 0).data().toInt();
    }
    std::optional<QString> expectMessages(const QStringList& expected) {
        if (dialogs.messages() != expected) {
            return QStringLiteral("told [%1], expected [%2]")
                .arg(dialogs.messages().join('|'), expected.join('|'));
        }
        return std::nullopt;
    }
    TForm_kwSQL& sqlWindow() {
        if (!sql) {
            sql = std::make_unique<TForm_kwSQL>(database, nullptr);
            sql->resize(600, 400);
            sql->show();
        }
        return *sql;
    }

    std::optional<QString> perform(const Step& step) {
        switch (step.kind) {
        case Kind::TransactionSql:
            return database.isConnected() ? transactionStatement(step) : std::nullopt;
        case Kind::Disconnect:
        case Kind::End:
            return closeConnection(step);
        case Kind::Connect:
            return openConnection();
        case Kind::OutsideInsert:
            break;
        default:
            // The table editors are closed with the connection, and the SQL window would open
            // it again by itself: the user presses "Otwórz" first.
            if (!database.isConnected()) {
                return std::nullopt;
            }
            break;
        }
        TFormTablica& window = *windows[step.window];
        Dataset& dataset = *window.IBTable;
        const int rows = dataset.rowCount();
        const int row = rows > 0 ? step.row % rows : -1;
        // Armed for the one piece of long work the step is about.
        std::optional<StopPresser> stop;
        if (step.stop >= 0 && step.kind != Kind::Search) {
            stop.emplace(step.stop);
        }
        const QStringList notFound{"Record not found or changed by another user."};
        switch (step.kind) {
        case Kind::EditName:
        case Kind::EditNameThenDown: {
            if (row < 0) {
                return std::nullopt;
            }
            const int id = idOf(window, row);
            select(window, row, QStringLiteral("NAZWA"));
            QLineEdit* editor = typeWithoutLeaving(window, step.text);
            if (editor == nullptr) {
                return QStringLiteral("no cell editor");
            }
            const bool down = step.kind == Kind::EditNameThenDown && row == rows - 1;
            if (down) {
                QTest::keyClick(editor, Qt::Key_Down);
            } else {
                QTest::keyClick(editor, Qt::Key_Return);
                press(window, Navigator::Post);
            }
            // A typed text is sent even when it equals the value this window shows, which may
            // be stale; a row deleted elsewhere is then found missing.
            const bool exists = model.count(id) > 0;
            if (exists) {
                changing();
                model[id].name = step.text;
            }
            if (auto problem = expectMessages(exists ? QStringList() : notFound)) {
                return problem;
            }
            press(window, Navigator::Cancel);
            return std::nullopt;
        }
        case Kind::Insert: {
            press(window, Navigator::Insert);
            const int current = dataset.currentRow();
            select(window, current, QStringLiteral("ID"));
            QTest::keyClick(typeWithoutLeaving(window, QString::number(step.id)), Qt::Key_Return);
            select(window, current, QStringLiteral("NAZWA"));
            QTest::keyClick(typeWithoutLeaving(window, step.text), Qt::Key_Return);
            press(window, Navigator::Post);
            changing();
            model[step.id] = {step.text, std::nullopt};
            return expectMessages({});
        }
        case Kind::Delete: {
            if (row < 0) {
                return std::nullopt;
            }
            const int id = idOf(window, row);
            select(window, row, QStringLiteral("NAZWA"));
            dialogs.answerConfirm(true);
            press(window, Navigator::Delete);
            if (model.count(id) > 0) {
                changing();
                model.erase(id);
                return expectMessages({});
            }
            return expectMessages(notFound);
        }
        case Kind::Refresh:
            press(window, Navigator::Refresh);
            if (auto problem = expectMessages({})) {
                return problem;
            }
            // Stopped while the server ran the select, the grid keeps the rows it had.
            if (stop && stop->pressed()) {
                return std::nullopt;
            }
            return compareGrid(window, orders[step.window], model);
        case Kind::Last:
            press(window, Navigator::Last);
            if (stop && stop->pressed()) {
                return expectMessages({});
            }
            if (dataset.rowCount() > 0 && dataset.currentRow() != dataset.rowCount() - 1) {
                return QStringLiteral("row %1 of %2 current after last")
                    .arg(dataset.currentRow())
                    .arg(dataset.rowCount());
            }
            return expectMessages({});
        case Kind::PageDown:
            focus(window);
            for (int i = 0; i <= step.row % 4; ++i) {
                QTest::keyClick(window.DBGrid, Qt::Key_PageDown);
            }
            return expectMessages({});
        case Kind::Sort: {
            const int title = step.row % 2;
            Order& order = orders[step.window];
            if (order.column != title) {
                order = {title, false};
            } else if (!order.descending) {
                order.descending = true;
            } else {
                order = {};
            }
            clickTitle(window, title);
            if (auto problem = expectMessages({})) {
                return problem;
            }
            if (dataset.rowCount() > 0 && dataset.currentRow() != 0) {
                return QStringLiteral("row %1 current after a sort").arg(dataset.currentRow());
            }
            return compareGrid(window, order, model);
        }
        case Kind::Search:
            return search(step);
        case Kind::SqlUpdate: {
            if (row < 0) {
                return std::nullopt;
            }
            // The grids keep showing the old name until they read the row again.
            const int id = idOf(window, row);
            TForm_kwSQL& statements = sqlWindow();
            statements.Memo_SQL->setPlainText(
                QStringLiteral("UPDATE K SET NAZWA = '%1' WHERE ID = %2").arg(step.text).arg(id));
            QTest::mouseClick(statements.Button_SQL, Qt::LeftButton);
            if (model.count(id) > 0) {
                changing();
                model[id].name = step.text;
            }
            return expectMessages({});
        }
        case Kind::Memo: {
            if (row < 0) {
                return std::nullopt;
            }
            const int id = idOf(window, row);
            select(window, row, QStringLiteral("UWAGI"));
            QString shown;
            bool opened = false;
            dialogs.whileModal([&](QDialog& dialog) {
                opened = true;
                auto& memo = static_cast<TFormMemo&>(dialog);
                shown = memo.DBMemo->document()->toRawText();
                memo.DBMemo->setFocus();
                QTest::keyClick(memo.DBMemo, Qt::Key_End, Qt::ControlModifier);
                for (const QChar c : step.text) {
                    QTest::sendKeyEvent(QTest::Click, memo.DBMemo, Qt::Key_unknown, QString(c),
                                        Qt::NoModifier);
                }
                QTest::mouseClick(memo.DBNavigatorMemo->button(Navigator::Post), Qt::LeftButton);
            });
            window.b_EditmemoClick();
            // A row this connection deleted is said to be gone as the memo opens; one another
            // user deleted, when its post fails.
            if (!opened) {
                dialogs.forgetModals();
            }
            const auto found = model.find(id);
            if (found == model.end()) {
                press(window, Navigator::Cancel);
                return expectMessages(notFound);
            }
            if (!opened) {
                return QStringLiteral("the memo of %1 did not open").arg(id);
            }
            const QString before = found->second.memo.value_or(QString());
            if (shown != before) {
                return QStringLiteral("memo of %1 shows '%2', the row holds '%3'")
                    .arg(id)
                    .arg(shown, before);
            }
            changing();
            model[id].memo = before + step.text;
            return expectMessages({});
        }
        case Kind::OutsideInsert: {
            SecondConnection other(db);
            other.execute(
                QStringLiteral("INSERT INTO K (ID, NAZWA) VALUES (%1, 'obcy')").arg(step.id));
            other.commit();
            outside.emplace_back(step.id, ModelRow{QStringLiteral("obcy"), std::nullopt});
            // A snapshot transaction sees it only once it has ended.
            if (!snapshotFrom_) {
                model[step.id] = outside.back().second;
            }
            return std::nullopt;
        }
        case Kind::Commit:
        case Kind::Rollback:
        case Kind::Undo:
            return endOrRewind(step.kind);
        case Kind::TransactionSql:
        case Kind::Disconnect:
        case Kind::End:
        case Kind::Connect:
            break;
        }
        return std::nullopt;
    }

    // The outside rows this connection's transaction sees.
    size_t visibleOutside() const { return snapshotFrom_.value_or(outside.size()); }

    // Before a change the transaction records as one undo step.
    void changing() { undoable.push_back({model, visibleOutside()}); }

    void restore(const Snapshot& snapshot) {
        model = snapshot.model;
        for (size_t i = snapshot.outsideRows; i < visibleOutside(); ++i) {
            model[outside[i].first] = outside[i].second;
        }
    }

    // The transaction ended: the next one, read committed, sees every outside row.
    void seeEveryOutsideRow() {
        if (snapshotFrom_) {
            for (size_t i = *snapshotFrom_; i < outside.size(); ++i) {
                model[outside[i].first] = outside[i].second;
            }
            snapshotFrom_.reset();
        }
    }
    void committedNow() {
        seeEveryOutsideRow();
        committed = {model, outside.size()};
        undoable.clear();
    }
    void rolledBackNow() {
        snapshotFrom_.reset();
        restore(committed);
        undoable.clear();
    }

    // The row each table editor stands on, by its ID, where it has one.
    using Standing = std::array<std::optional<int>, 2>;
    Standing standing() {
        Standing ids;
        for (size_t w = 0; w < windows.size(); ++w) {
            const Dataset& dataset = *windows[w]->IBTable;
            if (dataset.isOpen() && dataset.currentRow() >= 0) {
                ids[w] = idOf(*windows[w], dataset.currentRow());
            }
        }
        return ids;
    }

    // After the transaction ended or rewound, or the connection opened again: every window shows
    // the model's rows in its order, on the row it stood on when that row is still there.
    std::optional<QString> compareWindows(const Standing& stood) {
        return compareWindows(stood, model);
    }
    // The same against the rows as they were when the windows read them.
    std::optional<QString> compareWindows(const Standing& stood, const Model& read) {
        for (size_t w = 0; w < windows.size(); ++w) {
            if (auto problem = compareGrid(*windows[w], orders[w], read)) {
                return QStringLiteral("window %1: %2").arg(w).arg(*problem);
            }
            if (!stood[w] || read.count(*stood[w]) == 0) {
                continue;
            }
            const int current = windows[w]->IBTable->currentRow();
            const int shown = current >= 0 ? idOf(*windows[w], current) : -1;
            if (shown != *stood[w]) {
                return QStringLiteral("window %1 is on ID %2, it stood on ID %3")
                    .arg(w)
                    .arg(shown)
                    .arg(*stood[w]);
            }
        }
        return std::nullopt;
    }

    // What the main window tells of the changes waiting, and what the transaction holds.
    std::optional<QString> comparePending() {
        const TransactionControl& control = database.transactionControl();
        const int waiting = static_cast<int>(undoable.size());
        if (control.pendingChanges() != waiting || control.canUndo() != (waiting > 0)) {
            return QStringLiteral("%1 changes waiting (undo %2), expected %3")
                .arg(control.pendingChanges())
                .arg(control.canUndo() ? "offered" : "not offered")
                .arg(waiting);
        }
        const QString shown = form.l_Pending->text().section(',', 0, 0);
        const QString expected =
            waiting > 0 ? QStringLiteral("Niezatwierdzone zmiany: %1").arg(waiting) : QString();
        if (shown != expected || form.b_Undo->isEnabled() != (waiting > 0)) {
            return QStringLiteral("the main window shows '%1' (Cofnij %2), expected '%3'")
                .arg(form.l_Pending->text(), form.b_Undo->isEnabled() ? "on" : "off", expected);
        }
        return std::nullopt;
    }

    // A row left in editing, and what its post does.
    struct Left {
        Pending pending = Pending::None;
        int id = 0;
        QString name;
        bool posted = false;
    };
    // Whether the server takes the row's post, and the words it refuses it with.
    bool postable(const Left& left) const {
        return left.pending == Pending::Edit ? model.count(left.id) > 0 : model.count(left.id) == 0;
    }
    void applyPost(const Left& left) {
        changing();
        if (left.pending == Pending::Edit) {
            model[left.id].name = left.name;
        } else {
            model[left.id] = {left.name, std::nullopt};
        }
    }

    // Types a row into editing as a user would before turning to another window: a name over
    // the NAZWA of row `row`, or a new row with ID `left.id`; the last cell's editor stays open
    // when asked.
    std::optional<QString> leaveInEditing(TFormTablica& window, Left& left, int row,
                                          bool editorOpen) {
        if (left.pending == Pending::None) {
            return std::nullopt;
        }
        if (left.pending == Pending::Edit) {
            left.id = idOf(window, row);
            select(window, row, QStringLiteral("NAZWA"));
        } else {
            press(window, Navigator::Insert);
            const int current = window.IBTable->currentRow();
            select(window, current, QStringLiteral("ID"));
            QLineEdit* editor = typeWithoutLeaving(window, QString::number(left.id));
            if (editor == nullptr) {
                return QStringLiteral("no cell editor for the new row's ID");
            }
            QTest::keyClick(editor, Qt::Key_Return);
            select(window, current, QStringLiteral("NAZWA"));
        }
        QLineEdit* editor = typeWithoutLeaving(window, left.name);
        if (editor == nullptr) {
            return QStringLiteral("no cell editor for NAZWA");
        }
        if (!editorOpen) {
            QTest::keyClick(editor, Qt::Key_Return);
        }
        return std::nullopt;
    }

    // A transaction statement typed in the SQL window and run as the user chose; it ends the
    // transaction as the main window's buttons do, with a row perhaps left in editing in a table
    // editor: a commit posts it first, a rollback drops it.
    std::optional<QString> transactionStatement(const Step& step) {
        const TransactionChoice choice = transactionChoice(step);
        TFormTablica& window = *windows[step.window];
        Standing stood = standing();
        Left left{choice.pending, step.id, step.text};
        const int rows = window.IBTable->rowCount();
        const int row = rows > 0 ? (step.row >> 12) % rows : -1;
        // Only rows whose post goes through: a refused one is the disconnect's concern.
        if (left.pending == Pending::Edit && (row < 0 || model.count(idOf(window, row)) == 0)) {
            left.pending = Pending::None;
        }
        if (auto problem = leaveInEditing(window, left, row, choice.editorOpen)) {
            return problem;
        }
        if (left.pending != Pending::None) {
            stood[step.window] = left.pending == Pending::Edit || choice.commits
                                     ? std::optional(left.id)
                                     : std::nullopt;
        }
        // The rows the script's updates name, from the rows there are before it runs.
        const auto nthId = [&](int shift) {
            return model.empty() ? -1
                                 : std::next(model.begin(),
                                             (step.row >> shift) % static_cast<int>(model.size()))
                                       ->first;
        };
        const int beforeId = nthId(4);
        const int afterId = nthId(8);
        const QString before =
            QStringLiteral("UPDATE K SET NAZWA = '%1' WHERE ID = %2").arg(step.text).arg(beforeId);
        const QString after =
            QStringLiteral("UPDATE K SET NAZWA = '%1s' WHERE ID = %2").arg(step.text).arg(afterId);

        TForm_kwSQL& statements = sqlWindow();
        QStringList script;
        if (choice.updateBefore) {
            script << before;
        }
        const int at = static_cast<int>(script.join(QStringLiteral(";\n")).size()) +
                       (script.isEmpty() ? 0 : 2);
        script << choice.statement;
        if (choice.updateAfter) {
            script << after;
        }
        switch (choice.way) {
        case Way::Execute:
        case Way::Open:
            statements.Memo_SQL->setPlainText(choice.statement);
            QTest::mouseClick(choice.way == Way::Execute ? statements.Button_SQL
                                                         : statements.Button_OpenSQL,
                              Qt::LeftButton);
            break;
        case Way::CtrlEnter: {
            statements.Memo_SQL->setPlainText(script.join(QStringLiteral(";\n")) + ';');
            QTextCursor cursor = statements.Memo_SQL->textCursor();
            cursor.setPosition(at + 2);
            statements.Memo_SQL->setTextCursor(cursor);
            QTest::keyClick(statements.Memo_SQL, Qt::Key_Return, Qt::ControlModifier);
            break;
        }
        case Way::Script:
            statements.Memo_SQL->setPlainText(script.join(QStringLiteral(";\n")) + ';');
            QTest::mouseClick(statements.Button_Script, Qt::LeftButton);
            break;
        }
        const bool wholeScript = choice.way == Way::Script;
        if (wholeScript && choice.updateBefore && model.count(beforeId) > 0) {
            changing();
            model[beforeId].name = step.text;
        }
        if (left.pending != Pending::None && choice.commits) {
            applyPost(left);
        }
        if (choice.commits) {
            committedNow();
        } else {
            rolledBackNow();
        }
        if (choice.snapshot) {
            snapshotFrom_ = outside.size();
        }
        // The windows read their rows when the transaction ended, before a statement after it.
        const Model read = model;
        if (wholeScript && choice.updateAfter && model.count(afterId) > 0) {
            changing();
            model[afterId].name = step.text + 's';
        }
        if (auto problem = expectMessages({})) {
            return problem;
        }
        // The main window hears of the transaction's changes through its event loop.
        QCoreApplication::processEvents();
        if (auto problem = compareWindows(stood, read)) {
            return problem;
        }
        return comparePending();
    }

    // "Zamknij" or "Koniec" with rows left in editing: each is posted, in the order the windows
    // opened, and the transaction committed. A post the server refuses stops the disconnect with
    // its words, the row still in editing and the connection open; the row is put right or
    // cancelled and the button pressed again.
    std::optional<QString> closeConnection(const Step& step) {
        const bool end = step.kind == Kind::End;
        QPushButton* button = end ? form.b_koniec : form.b_Close;
        if (!database.isConnected()) {
            QTest::mouseClick(button, Qt::LeftButton);
            if (end) {
                ended_ = true;
                if (form.isVisible()) {
                    return QStringLiteral("\"Koniec\" left the main window open");
                }
            }
            return expectMessages({});
        }
        const ClosingChoice choice = closingChoice(step);
        Standing stood = standing();
        std::array<Left, 2> left;
        for (size_t w = 0; w < windows.size(); ++w) {
            TFormTablica& window = *windows[w];
            const int rows = window.IBTable->rowCount();
            const int row = rows > 0 ? (step.row >> (6 + 5 * w)) % rows : -1;
            left[w] = {choice.pending[w], step.id + static_cast<int>(w),
                       w == 0 ? step.text : step.text + 'w'};
            if (left[w].pending == Pending::Edit && row < 0) {
                left[w].pending = Pending::None;
            }
            if (left[w].pending == Pending::DuplicateInsert) {
                if (model.empty()) {
                    left[w].pending = Pending::Insert;
                } else {
                    const int taken = (step.row >> (8 + 3 * w)) % static_cast<int>(model.size());
                    left[w].id = std::next(model.begin(), taken)->first;
                }
            }
            if (auto problem = leaveInEditing(window, left[w], row, choice.editorOpen)) {
                return QStringLiteral("window %1: %2").arg(w).arg(*problem);
            }
            if (left[w].pending != Pending::None) {
                stood[w] = left[w].id;
            }
        }
        for (int attempt = 0;; ++attempt) {
            dialogs.clear();
            QTest::mouseClick(button, Qt::LeftButton);
            std::optional<size_t> refused;
            for (size_t w = 0; w < left.size() && !refused; ++w) {
                if (left[w].pending == Pending::None || left[w].posted) {
                    continue;
                }
                if (postable(left[w])) {
                    applyPost(left[w]);
                    left[w].posted = true;
                } else {
                    refused = w;
                }
            }
            if (!refused) {
                break;
            }
            const size_t w = *refused;
            TFormTablica& window = *windows[w];
            Dataset& dataset = *window.IBTable;
            const bool missing = left[w].pending == Pending::Edit;
            const QStringList told = dialogs.messages();
            if (told.size() != 1 ||
                (missing ? told[0] != QLatin1String("Record not found or changed by another user.")
                         : !told[0].contains(QLatin1String("PRIMARY or UNIQUE KEY")))) {
                return QStringLiteral("press %1, the row of window %2 refused: told [%3]")
                    .arg(attempt)
                    .arg(w)
                    .arg(told.join('|'));
            }
            if (!database.isConnected() || !form.isVisible() ||
                dataset.state() == Dataset::State::Browse ||
                dataset.valueText(dataset.currentRow(), 1) != left[w].name) {
                return QStringLiteral("press %1: after the refusal the connection is %2, the main "
                                      "window %3, the row of window %4 %5 '%6'")
                    .arg(attempt)
                    .arg(database.isConnected() ? "open" : "closed")
                    .arg(form.isVisible() ? "shown" : "closed")
                    .arg(w)
                    .arg(dataset.state() == Dataset::State::Browse ? "posted or dropped"
                                                                   : "in editing with")
                    .arg(dataset.state() == Dataset::State::Browse
                             ? QString()
                             : dataset.valueText(dataset.currentRow(), 1));
            }
            if (!missing && choice.putRight) {
                left[w].id = step.id + 2 + static_cast<int>(w);
                select(window, dataset.currentRow(), QStringLiteral("ID"));
                QLineEdit* editor = typeWithoutLeaving(window, QString::number(left[w].id));
                if (editor == nullptr) {
                    return QStringLiteral("no cell editor to put the ID right");
                }
                QTest::keyClick(editor, Qt::Key_Return);
                stood[w] = left[w].id;
            } else {
                focus(window);
                QTest::keyClick(window.DBGrid, Qt::Key_Escape);
                if (dataset.state() != Dataset::State::Browse) {
                    return QStringLiteral("Esc left the refused row of window %1 in editing")
                        .arg(w);
                }
                left[w].pending = Pending::None;
                if (!missing) {
                    // The row at the new row's place becomes current.
                    stood[w].reset();
                }
            }
        }
        if (auto problem = expectMessages({})) {
            return problem;
        }
        if (database.isConnected()) {
            return QStringLiteral("the connection is still open");
        }
        if (end) {
            ended_ = true;
            if (form.isVisible()) {
                return QStringLiteral("\"Koniec\" left the main window open");
            }
        } else if (!form.b_open->isEnabled() || form.b_Close->isEnabled()) {
            return QStringLiteral("the main window does not show the connection closed");
        }
        committedNow();
        closedOn_ = stood;
        // Closing a dataset forgets the order it was clicked into; the header shows none.
        orders = {};
        return std::nullopt;
    }

    // "Otwórz": the table editors the disconnect closed open again at their rows.
    std::optional<QString> openConnection() {
        if (database.isConnected()) {
            return std::nullopt;
        }
        QTest::mouseClick(form.b_open, Qt::LeftButton);
        if (auto problem = expectMessages({})) {
            return problem;
        }
        if (!database.isConnected()) {
            return QStringLiteral("\"Otwórz\" did not connect");
        }
        // The main window reopens them from its event loop, once the connection is open.
        const bool reopened = QTest::qWaitFor(
            [&] {
                return std::all_of(windows.begin(), windows.end(),
                                   [](const auto& window) { return window->IBTable->isOpen(); });
            },
            5000);
        if (!reopened) {
            return QStringLiteral("a table editor stayed closed");
        }
        if (auto problem = expectMessages({})) {
            return problem;
        }
        if (auto problem = compareWindows(closedOn_)) {
            return problem;
        }
        return comparePending();
    }

    // The main window's commit, rollback and undo, as its buttons run them; afterwards every
    // window shows the rows the transaction now holds, at its row.
    std::optional<QString> endOrRewind(Kind kind) {
        TransactionControl& control = database.transactionControl();
        const Standing stood = standing();
        try {
            switch (kind) {
            case Kind::Commit:
                control.postEditingRows();
                control.commit();
                committedNow();
                break;
            case Kind::Rollback:
                control.rollback();
                rolledBackNow();
                break;
            default:
                if (undoable.empty()) {
                    if (control.canUndo()) {
                        return QStringLiteral("undo offered with no change waiting");
                    }
                    return std::nullopt;
                }
                if (!control.canUndo()) {
                    return QStringLiteral("no undo offered for %1 changes").arg(undoable.size());
                }
                control.undo();
                restore(undoable.back());
                undoable.pop_back();
                break;
            }
        } catch (const DatabaseError& error) {
            return QStringLiteral("refused: %1").arg(QString::fromUtf8(error.what()));
        }
        if (auto problem = expectMessages({})) {
            return problem;
        }
        return compareWindows(stood);
    }

    // The SQL window's search for a name's beginning, over the rows in the key's order: the
    // first row whose name begins with the text, upper-cased both, becomes current; a search
    // that finds nothing, or is stopped, leaves the first row current.
    std::optional<QString> search(const Step& step) {
        TForm_kwSQL& window = sqlWindow();
        window.Memo_SQL->setPlainText(QStringLiteral("SELECT ID, NAZWA FROM K ORDER BY ID"));
        QTest::mouseClick(window.Button_OpenSQL, Qt::LeftButton);
        if (auto problem = expectMessages({})) {
            return problem;
        }
        window.DBGrid_AK->setCurrentIndex(window.DataSource_AK->index(0, 1));
        {
            const QSignalBlocker quiet(window.Edit_FIND);
            window.Edit_FIND->clear();
        }
        // Some searches look for a filler row, which only a search past the first screens finds.
        const QString wanted = step.row % 5 == 0 ? QStringLiteral("F%1").arg(5 + step.row % 3)
                                                 : step.text.left(1 + step.row % 2);
        bool stopped = false;
        {
            // Armed after the query opened, whose own progress window it would press else.
            std::optional<StopPresser> stop;
            if (step.stop >= 0) {
                stop.emplace(step.stop);
            }
            window.Edit_FIND->setText(wanted);
            stopped = stop && stop->pressed();
        }
        if (auto problem = expectMessages({})) {
            return problem;
        }
        int expected = model.empty() ? -1 : 0;
        if (!stopped) {
            int position = 0;
            for (const auto& [id, row] : model) {
                if (row.name.toUpper().startsWith(wanted.toUpper())) {
                    expected = position;
                    break;
                }
                ++position;
            }
        }
        Dataset& query = *window.Query_AK;
        if (query.currentRow() != expected) {
            return QStringLiteral("search for '%1' made row %2 current, expected %3")
                .arg(wanted)
                .arg(query.currentRow())
                .arg(expected);
        }
        if (expected >= 0) {
            const int id = std::next(model.begin(), expected)->first;
            if (window.DataSource_AK->index(expected, 0).data().toInt() != id) {
                return QStringLiteral("search: row %1 does not show ID %2").arg(expected).arg(id);
            }
        }
        return compareCursor(*window.DBGrid_AK, query);
    }

    // The whole table as this connection sees it, or what is committed while it is closed.
    std::optional<QString> compareTable() {
        const QString select =
            QStringLiteral("SELECT ID || '|' || COALESCE(NAZWA, '<null>') || '|' || "
                           "COALESCE(CAST(UWAGI AS VARCHAR(2000)), '<null>') FROM K ORDER BY ID");
        QStringList stored;
        if (database.isConnected()) {
            Statement statement(database, shared);
            statement.prepare(select);
            statement.execute();
            while (statement.fetch()) {
                stored << cellText(database, statement.columns(), 0);
            }
        } else {
            SecondConnection other(db);
            stored = other.column(select);
        }
        QStringList expected;
        for (const auto& [id, row] : model) {
            expected
                << QStringLiteral("%1|%2|%3").arg(id).arg(row.name, row.memo.value_or("<null>"));
        }
        if (stored != expected) {
            return QStringLiteral("table [%1], model [%2]")
                .arg(stored.join(' '), expected.join(' '));
        }
        return std::nullopt;
    }

    // A grid follows its dataset: the dataset's current row is a real row, the grid's current
    // cell is on it, and that cell alone is selected, as after a click.
    static std::optional<QString> compareCursor(DataGrid& grid, Dataset& dataset) {
        if (dataset.state() != Dataset::State::Browse) {
            return QStringLiteral("a row is still being edited");
        }
        const int rows = dataset.rowCount();
        const int current = dataset.currentRow();
        if (rows == 0) {
            return current == -1
                       ? std::nullopt
                       : std::optional(QStringLiteral("row %1 current, none there").arg(current));
        }
        if (current < 0 || current >= rows) {
            return QStringLiteral("row %1 current of %2").arg(current).arg(rows);
        }
        const QModelIndex shown = grid.currentIndex();
        if (shown.row() != current) {
            return QStringLiteral("the grid is on row %1, the dataset on %2")
                .arg(shown.row())
                .arg(current);
        }
        const QModelIndexList selected = grid.selectionModel()->selectedIndexes();
        if (selected.size() != 1 || selected.first() != shown) {
            QStringList cells;
            for (const QModelIndex& cell : selected) {
                cells << QStringLiteral("%1:%2").arg(cell.row()).arg(cell.column());
            }
            return QStringLiteral("selected [%1], current %2:%3")
                .arg(cells.join(' '))
                .arg(shown.row())
                .arg(shown.column());
        }
        return std::nullopt;
    }

    // A refreshed or sorted grid shows the rows of a model in the window's order, as far as it
    // fetched them (all of a small table).
    std::optional<QString> compareGrid(TFormTablica& window, const Order& order,
                                       const Model& rowsRead) {
        if (filler_ == 0) {
            window.IBTable->fetchAll();
        }
        std::vector<int> ids;
        for (const auto& [id, row] : rowsRead) {
            ids.push_back(id);
        }
        std::stable_sort(ids.begin(), ids.end(), [&](int left, int right) {
            if (order.column == 1) {
                // The database's character set is WIN1250, whose default order is its bytes'.
                const QByteArray a = database.systemCodec().encode(rowsRead.at(left).name);
                const QByteArray b = database.systemCodec().encode(rowsRead.at(right).name);
                return order.descending ? b < a : a < b;
            }
            return order.column == 0 && order.descending ? right < left : left < right;
        });
        QStringList shown;
        QStringList expected;
        const int rows = window.DataSource1->rowCount();
        // Rows the select ran from a row's key for start at that row, those above it unread.
        size_t first = 0;
        if (window.IBTable->hasRowsBefore() && rows > 0) {
            const int id = window.DataSource1->index(0, 0).data().toInt();
            first = static_cast<size_t>(std::find(ids.begin(), ids.end(), id) - ids.begin());
        }
        for (int row = 0; row < rows; ++row) {
            shown << window.DataSource1->index(row, 0).data().toString() + '|' +
                         window.DataSource1->index(row, 1).data().toString();
            if (first + row < ids.size()) {
                const int id = ids[first + row];
                expected << QString::number(id) + '|' + rowsRead.at(id).name;
            }
        }
        if (shown != expected || (rows == 0 && !ids.empty())) {
            return QStringLiteral("grid [%1], model [%2]").arg(shown.join(' '), expected.join(' '));
        }
        return std::nullopt;
    }

    int filler_;
    ScriptedDialogs dialogs;
    TestDatabase db;
    QTemporaryDir settingsFolder;
    TDM dm{{ClientLibrary::defaultFileName, settingsFolder.path(),
            systemCodec(QLocale(QLocale::Polish)), settingsFolder.filePath("password.key")}};
    Database& database = dm.IBDatabase();
    Transaction& shared = dm.IBTransaction();
    TFormMain form;
    std::optional<QString> setupProblem_;
    // "Koniec" went through: the program has ended.
    bool ended_ = false;
    std::array<std::unique_ptr<TFormTablica>, 2> windows;
    std::array<Order, 2> orders;
    std::unique_ptr<TForm_kwSQL> sql;
    Model model;
    // What a rollback returns to, and what each undo step does.
    Snapshot committed;
    std::vector<Snapshot> undoable;
    // The rows the outside connection committed, in order.
    std::vector<std::pair<int, ModelRow>> outside;
    // While a snapshot transaction runs: the outside rows it sees, those committed before it.
    std::optional<size_t> snapshotFrom_;
    // Where the table editors stood when the connection closed.
    Standing closedOn_;
};

std::optional<QString> play(const Sequence& sequence) {
    Run run(sequence.filler);
    return run.play(sequence.steps);
}

// Drops steps one at a time while the sequence still diverges.
Sequence shrink(Sequence sequence) {
    for (size_t i = sequence.steps.size(); i-- > 0;) {
        Sequence shorter = sequence;
        shorter.steps.erase(shorter.steps.begin() + static_cast<std::ptrdiff_t>(i));
        if (play(shorter)) {
            sequence = std::move(shorter);
        }
    }
    return sequence;
}

// Fresh seeds that once diverged: a move refused by the dataset left the cell the user asked for
// selected (both on tables larger than a screen). They found it before the session's steps
// existed, and play the sequences they played then.
constexpr unsigned foundSeeds[] = {1898093991, 2028698333};
// Fresh seeds of the session's steps that once diverged: "Otwórz" returned a table editor to the
// row at its old position when its own row came first (two seeds), and a post by the first
// window put the row's old value back into the second window's open cell editor, whose typing
// was then lost.
constexpr unsigned foundSessionSeeds[] = {125808437, 301052459, 3677468540};

void check(unsigned seed, int length, bool session = true) {
    const Sequence sequence = sequenceFor(seed, length, session);
    const std::optional<QString> problem = play(sequence);
    if (!problem) {
        return;
    }
    // A long run leaves the shrinking to a replay of the seed.
    if (qgetenv("LUMBRA_FUZZ_SHRINK") == "0") {
        ADD_FAILURE() << "seed " << seed << " (" << sequence.filler
                      << " filler rows): " << problem->toStdString();
        return;
    }
    const Sequence shortest = shrink(sequence);
    QStringList lines;
    for (const Step& step : shortest.steps) {
        lines << describe(step);
    }
    ADD_FAILURE() << "seed " << seed << " (" << sequence.filler
                  << " filler rows): " << problem->toStdString() << "\nshortest:\n  "
                  << lines.join("\n  ").toStdString() << "\n  -> "
                  << play(shortest).value_or("(passes alone)").toStdString();
}

} // namespace

TEST(EditingFuzz, SequencesFromSeeds) {
    if (const QByteArray seed = qgetenv("LUMBRA_FUZZ_SEED"); !seed.isEmpty()) {
        check(seed.toUInt(), 40);
        return;
    }
    const QByteArray count = qgetenv("LUMBRA_FUZZ_SEQUENCES");
    if (count.isEmpty()) {
        // Seeds that between them play every kind of step, stops included, on small tables and
        // on tables larger than a screen.
        for (unsigned seed = 1; seed <= 40; ++seed) {
            SCOPED_TRACE(seed);
            check(seed, 30);
        }
        // At the length fresh sequences have.
        for (const unsigned seed : foundSeeds) {
            SCOPED_TRACE(seed);
            check(seed, 40, false);
        }
        for (const unsigned seed : foundSessionSeeds) {
            SCOPED_TRACE(seed);
            check(seed, 40);
        }
        return;
    }
    std::random_device fresh;
    for (int i = 0; i < count.toInt(); ++i) {
        const unsigned seed = fresh();
        SCOPED_TRACE(seed);
        check(seed, 40);
        // How far a long run got, should it be stopped.
        if ((i + 1) % 50 == 0) {
            std::printf("fuzz: %d sequences played\n", i + 1);
            std::fflush(stdout);
        }
    }
}

namespace {

// What the client library does on SIGTERM or SIGINT, here on the calling thread: it shuts every
// attachment down, giving its providers ten seconds. Its own signal thread cannot be relied on:
// the 3.0 client starts that thread before giving it the semaphore it waits on, and a thread that
// looks first finds none and ends, after which every SIGTERM is caught and dropped (on a loaded
// machine, often). Returns the library's answer, 0 when every provider shut down in time.
int shutDownAsOnSignal() {
    void* library = ::dlopen(ClientLibrary::defaultFileName, RTLD_NOW | RTLD_NOLOAD);
    const auto shutdown =
        library == nullptr
            ? nullptr
            : reinterpret_cast<decltype(&::fb_shutdown)>(::dlsym(library, "fb_shutdown"));
    if (shutdown == nullptr) {
        std::fprintf(stderr, "the client library offers no shutdown\n");
        std::_Exit(3);
    }
    const int answer = shutdown(10000, fb_shutrsn_signal);
    ::dlclose(library);
    return answer;
}

} // namespace

// A run ends without an exception escaping when the client library has shut its connection down
// under it, as it does when the test program gets SIGTERM (a fuzz stopped by a time limit). The
// shutdown ends the client library for the whole process, hence a process of its own.
TEST(EditingFuzzDeathTest, ARunEndsQuietlyAfterTheClientLibraryShutItsConnectionDown) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            {
                ::Run run(0);
                run.play({{Kind::EditName, 0, 0, QStringLiteral("Ala"), 0, -1}});
                const int answer = shutDownAsOnSignal();
                if (run.connectionWorks()) {
                    std::fprintf(stderr, "the connection was not shut down (answer %d)\n", answer);
                    std::_Exit(2);
                }
            }
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
}
