#include "db/Database.h"
#include "db/DatabaseError.h"
#include "db/Statement.h"
#include "db/Table.h"
#include "db/Transaction.h"
#include "tables/frm_Memo.h"
#include "tables/frm_Tablica.h"
#include "text/SystemCodePage.h"
#include "ui/DataGrid.h"
#include "ui/DatasetModel.h"
#include "ui/Navigator.h"

#include "../support/ScriptedDialogs.h"
#include "../support/TestDatabase.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <random>

#include <csignal>

// A model-based fuzz of the table editor: two windows on one table, an outside connection
// committing rows of its own, and random edits, inserts, deletes, refreshes, memo posts and
// keys that leave a cell. After every step the table as this program's connection sees it is
// compared with a model of what the user did and was told; a divergent sequence is shrunk to
// the fewest steps that still diverge and reported with its seed.
//
// LUMBRA_FUZZ_SEQUENCES=N runs N sequences from fresh seeds instead of the fixed ones;
// LUMBRA_FUZZ_SEED=S runs the sequence of seed S alone, as long as a fresh one.

namespace {

const QStringList table{
    "CREATE TABLE K (ID INTEGER NOT NULL PRIMARY KEY, NAZWA VARCHAR(20), "
    "UWAGI BLOB SUB_TYPE TEXT)",
    "INSERT INTO K VALUES (1, 'Anna', 'a')",
    "INSERT INTO K VALUES (2, 'Bartek', NULL)",
    "INSERT INTO K VALUES (3, 'Celina', NULL)",
};

enum class Kind { EditName, EditNameThenDown, Insert, Delete, Refresh, Memo, OutsideInsert };
constexpr int kindCount = 7;

struct Step {
    Kind kind;
    int window;   // 0 or 1
    int row;      // a row index, taken modulo the window's rows
    QString text; // a name or the text added to a memo
    int id;       // for inserts
};

QString describe(const Step& step) {
    static const char* const names[] = {"edit",    "edit+Down", "insert",        "delete",
                                        "refresh", "memo",      "outside insert"};
    return QStringLiteral("%1 w%2 r%3 '%4' id%5")
        .arg(QString::fromLatin1(names[static_cast<int>(step.kind)]))
        .arg(step.window)
        .arg(step.row)
        .arg(step.text)
        .arg(step.id);
}

std::vector<Step> sequenceFor(quint32 seed, int length) {
    std::mt19937 random(seed);
    const auto pick = [&](int count) { return static_cast<int>(random() % count); };
    const auto word = [&] {
        QString text;
        const int size = 1 + pick(5);
        for (int i = 0; i < size; ++i) {
            text += QChar(u"abcłóżXY"[pick(8)]);
        }
        return text;
    };
    std::vector<Step> steps;
    int nextId = 10;
    for (int i = 0; i < length; ++i) {
        Step step{static_cast<Kind>(pick(kindCount)), pick(2), pick(8), word(), 0};
        if (step.kind == Kind::Insert) {
            step.id = nextId++;
        } else if (step.kind == Kind::OutsideInsert) {
            step.id = 1000 + i;
        }
        steps.push_back(step);
    }
    return steps;
}

struct ModelRow {
    QString name;
    std::optional<QString> memo;
};
using Model = std::map<int, ModelRow>;

// One run of a sequence against fresh windows; the first divergence, or nothing.
class Run {
public:
    Run() {
        database.setDefaultTransaction(&shared);
        database.setParameters(db.parameters(QStringLiteral("UTF8")));
        database.setDatabaseName(db.name());
        for (auto& window : windows) {
            window = std::make_unique<TFormTablica>(database, nullptr);
            window->IBTable->setTableName(QStringLiteral("K"));
            window->IBTable->open();
            window->IBTable->fetchAll();
            window->resize(600, 300);
            window->show();
        }
        model = {{1, {"Anna", "a"}}, {2, {"Bartek", std::nullopt}}, {3, {"Celina", std::nullopt}}};
    }
    // A destructor lets nothing pass: a connection that cannot be detached (the client library
    // shuts every attachment down on SIGTERM or SIGINT in a program that does not refuse it, as
    // the test programs do not) is dropped all the same.
    ~Run() {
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
        for (size_t i = 0; i < steps.size(); ++i) {
            dialogs.clear();
            const std::optional<QString> problem = perform(steps[i]);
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
    static QLineEdit* typeWithoutLeaving(TFormTablica& window, const QString& text) {
        window.activateWindow();
        window.DBGrid->setFocus();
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

    std::optional<QString> perform(const Step& step) {
        TFormTablica& window = *windows[step.window];
        Dataset& dataset = *window.IBTable;
        const int rows = dataset.rowCount();
        const int row = rows > 0 ? step.row % rows : -1;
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
            if (model.erase(id) > 0) {
                return expectMessages({});
            }
            return expectMessages(notFound);
        }
        case Kind::Refresh: {
            press(window, Navigator::Refresh);
            if (auto problem = expectMessages({})) {
                return problem;
            }
            return compareGrid(window);
        }
        case Kind::Memo: {
            if (row < 0) {
                return std::nullopt;
            }
            const int id = idOf(window, row);
            select(window, row, QStringLiteral("UWAGI"));
            QString shown;
            dialogs.whileModal([&](QDialog& dialog) {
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
            const auto found = model.find(id);
            if (found == model.end()) {
                press(window, Navigator::Cancel);
                return expectMessages(notFound);
            }
            const QString before = found->second.memo.value_or(QString());
            if (shown != before) {
                return QStringLiteral("memo of %1 shows '%2', the row holds '%3'")
                    .arg(id)
                    .arg(shown, before);
            }
            found->second.memo = before + step.text;
            return expectMessages({});
        }
        case Kind::OutsideInsert: {
            SecondConnection other(db);
            other.execute(
                QStringLiteral("INSERT INTO K (ID, NAZWA) VALUES (%1, 'obcy')").arg(step.id));
            other.commit();
            model[step.id] = {QStringLiteral("obcy"), std::nullopt};
            return std::nullopt;
        }
        }
        return std::nullopt;
    }

    // The whole table as this connection sees it.
    std::optional<QString> compareTable() {
        Statement statement(database, shared);
        statement.prepare(
            QStringLiteral("SELECT ID || '|' || COALESCE(NAZWA, '<null>') || '|' || "
                           "COALESCE(CAST(UWAGI AS VARCHAR(2000)), '<null>') FROM K ORDER BY ID"));
        statement.execute();
        QStringList stored;
        while (statement.fetch()) {
            stored << cellText(database, statement.columns(), 0);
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

    // A refreshed grid shows exactly the model's rows and names.
    std::optional<QString> compareGrid(TFormTablica& window) {
        window.IBTable->fetchAll();
        QStringList shown;
        for (int row = 0; row < window.DataSource1->rowCount(); ++row) {
            shown << window.DataSource1->index(row, 0).data().toString() + '|' +
                         window.DataSource1->index(row, 1).data().toString();
        }
        QStringList expected;
        for (const auto& [id, row] : model) {
            expected << QString::number(id) + '|' + row.name;
        }
        if (shown != expected) {
            return QStringLiteral("grid [%1], model [%2]").arg(shown.join(' '), expected.join(' '));
        }
        return std::nullopt;
    }

    ScriptedDialogs dialogs;
    TestDatabase db{table};
    Database database{testLibrary(), systemCodec(QLocale(QLocale::Polish))};
    Transaction shared{database, Transaction::sharedParameterBlock()};
    std::array<std::unique_ptr<TFormTablica>, 2> windows;
    Model model;
};

std::optional<QString> play(const std::vector<Step>& steps) {
    Run run;
    return run.play(steps);
}

// Drops steps one at a time while the sequence still diverges.
std::vector<Step> shrink(std::vector<Step> steps) {
    for (size_t i = steps.size(); i-- > 0;) {
        std::vector<Step> shorter = steps;
        shorter.erase(shorter.begin() + static_cast<std::ptrdiff_t>(i));
        if (play(shorter)) {
            steps = std::move(shorter);
        }
    }
    return steps;
}

// A name typed equal to this window's stale image of the row, which another window changed.
constexpr quint32 foundSeeds[] = {1028135384, 3475046504};

void check(quint32 seed, int length) {
    const std::vector<Step> steps = sequenceFor(seed, length);
    const std::optional<QString> problem = play(steps);
    if (!problem) {
        return;
    }
    const std::vector<Step> shortest = shrink(steps);
    QStringList lines;
    for (const Step& step : shortest) {
        lines << describe(step);
    }
    ADD_FAILURE() << "seed " << seed << ": " << problem->toStdString() << "\nshortest:\n  "
                  << lines.join("\n  ").toStdString() << "\n  -> "
                  << play(shortest).value_or("(passes alone)").toStdString();
}

} // namespace

TEST(TableEditorFuzz, SequencesFromSeeds) {
    if (const QByteArray seed = qgetenv("LUMBRA_FUZZ_SEED"); !seed.isEmpty()) {
        check(seed.toUInt(), 40);
        return;
    }
    const QByteArray count = qgetenv("LUMBRA_FUZZ_SEQUENCES");
    if (count.isEmpty()) {
        for (quint32 seed = 1; seed <= 40; ++seed) {
            SCOPED_TRACE(seed);
            check(seed, 30);
        }
        // Fresh seeds that once diverged, at the length fresh sequences have.
        for (const quint32 seed : foundSeeds) {
            SCOPED_TRACE(seed);
            check(seed, 40);
        }
        return;
    }
    std::random_device fresh;
    for (int i = 0; i < count.toInt(); ++i) {
        const quint32 seed = fresh();
        SCOPED_TRACE(seed);
        check(seed, 40);
    }
}

// A run ends without an exception escaping when the client library has shut its connection down
// under it, as it does when the test program gets SIGTERM (a fuzz stopped by a time limit).
TEST(TableEditorFuzzDeathTest, ARunEndsQuietlyAfterTheClientLibraryShutItsConnectionDown) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            {
                ::Run run;
                run.play({{Kind::EditName, 0, 0, QStringLiteral("Ala"), 0}});
                std::raise(SIGTERM);
                QElapsedTimer waited;
                waited.start();
                while (run.connectionWorks() && waited.elapsed() < 10000) {
                    QTest::qWait(20);
                }
                if (run.connectionWorks()) {
                    std::fprintf(stderr, "the connection was never shut down\n");
                    std::_Exit(2);
                }
            }
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
}
