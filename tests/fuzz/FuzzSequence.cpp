/*
 * Turns a seed into a reproducible list of steps, and a step back into the details of its play and
 * a line of text. sequenceFor draws from two random streams, one for editing and one for the
 * connection's session. A session step packs its choices into the bits of one number, its row,
 * which transactionChoice and closingChoice unpack without drawing again. describe calls the same
 * two functions, so its text agrees with what they give any other caller for that step.
 */
#include "FuzzSequence.h"

#include <optional>
#include <random>

namespace {

// Large enough that refreshing, fetching and searching the whole table pass three reports of
// progress (one per thousand rows).
constexpr int fillerRows = 2500;

// The identifiers the session's steps insert: above those of Insert, below the outside rows'.
constexpr int firstSessionId = 500;

} // namespace

// The order of the draws matters: adding, dropping or moving one changes the later steps of its
// stream. Session steps take up places within length, so with them fewer editing steps fit. Those
// that do keep their order and draws, but an outside insert's ID follows its position and shifts.
Sequence sequenceFor(unsigned seed, int length, bool session) {
    std::mt19937 random(seed);
    // Its own stream, so that the steps of editing stay those the seed always drew.
    std::mt19937 sessionRandom(seed ^ 0x5bd1e995u);
    const auto pickFrom = [](std::mt19937& from, int count) {
        // A plain remainder gives the same steps with every standard library, which a standard
        // distribution does not promise. The count must be above zero.
        return static_cast<int>(from() % count);
    };
    const auto pick = [&](int count) { return pickFrom(random, count); };
    const auto wordFrom = [&](std::mt19937& from) {
        QString text;
        const int size = 1 + pickFrom(from, 5);
        for (int i = 0; i < size; ++i) {
            // Eight letters of one UTF-16 unit each, so an index from 0 to 7 takes a whole
            // character.
            text += QChar(u"abcłóżXY"[pickFrom(from, 8)]);
        }
        return text;
    };
    Sequence sequence;
    sequence.filler = pick(3) == 0 ? fillerRows : 0;
    int nextId = 10;
    bool closed = false;
    for (int i = 0; i < length; ++i) {
        if (session) {
            // Of 200 draws, 16 run a transaction statement, 8 disconnect, 3 end the run and the
            // other 173 fall through to an editing step.
            std::optional<Kind> kind;
            if (closed) {
                // Nothing else is played on a closed connection.
                kind = pickFrom(sessionRandom, 5) == 0 ? Kind::End : Kind::Connect;
                closed = false;
            } else if (const int draw = pickFrom(sessionRandom, 200); draw < 16) {
                kind = Kind::TransactionSql;
            } else if (draw < 24) {
                kind = Kind::Disconnect;
                closed = true;
            } else if (draw < 27) {
                kind = Kind::End;
            }
            if (kind) {
                const int window = pickFrom(sessionRandom, 2);
                const int row = pickFrom(sessionRandom, 1 << 16);
                // Position 0 owns IDs 500 to 503, position 1 owns 504 to 507; they stay below 1000
                // up to position 124.
                sequence.steps.push_back(
                    {*kind, window, row, wordFrom(sessionRandom), firstSessionId + 4 * i, -1});
                continue;
            }
        }
        // A braced list is evaluated from left to right, which fixes the order of these four
        // draws; function arguments would not.
        Step step{static_cast<Kind>(pick(editingKindCount)),
                  pick(2),
                  pick(1 << 16),
                  wordFrom(random),
                  0,
                  -1};
        if (step.kind == Kind::Insert) {
            step.id = nextId++;
        } else if (step.kind == Kind::OutsideInsert) {
            step.id = 1000 + i;
        } else if (step.kind == Kind::Refresh || step.kind == Kind::Last ||
                   step.kind == Kind::Search) {
            // About half of these steps are stopped, after 0 to 3 looks. The second draw is made
            // only for them.
            step.stop = pick(2) == 0 ? pick(4) : -1;
        }
        sequence.steps.push_back(step);
    }
    return sequence;
}

// Bits 0-2 of the row choose the statement, 3-4 its case, 5-6 the way, 7-8 the pending row, and 9,
// 10 and 11 the three flags. Row 2755 gives "rollback" in lower case, by Ctrl+Enter, with an edit
// pending, the editor open and an UPDATE only after it.
TransactionChoice transactionChoice(const Step& step) {
    struct Statement {
        const char* text;
        bool commits;
        bool snapshot;
    };
    static constexpr Statement statements[] = {
        {"COMMIT", true, false},         {"COMMIT WORK", true, false},
        {"COMMIT RETAIN", true, false},  {"ROLLBACK", false, false},
        {"ROLLBACK WORK", false, false}, {"ROLLBACK RETAIN", false, false},
        {"SET TRANSACTION", true, true}, {"SET TRANSACTION READ COMMITTED NO WAIT", true, false},
    };
    // The divisor must equal the number of statements, and the row must not be negative.
    const Statement& chosen = statements[step.row % 8];
    QString text = QString::fromLatin1(chosen.text);
    if ((step.row >> 3) % 4 == 0) {
        text = text.toLower();
    }
    // None stands twice, so half the values leave nothing in editing. DuplicateInsert is left to
    // closingChoice.
    static constexpr Pending pendings[] = {Pending::None, Pending::Edit, Pending::Insert,
                                           Pending::None};
    return {text,
            chosen.commits,
            chosen.snapshot,
            static_cast<Way>((step.row >> 5) % 4),
            pendings[(step.row >> 7) % 4],
            ((step.row >> 9) & 1) != 0,
            ((step.row >> 10) & 1) != 0,
            ((step.row >> 11) & 1) != 0};
}

// Row 39 leaves a duplicate insert in window 0 (39 % 4 = 3) and an edit in window 1 (9 % 4 = 1),
// with the editor closed and the refused row put right. The casts rely on the order of Pending's
// four values.
ClosingChoice closingChoice(const Step& step) {
    return {{static_cast<Pending>(step.row % 4), static_cast<Pending>((step.row >> 2) % 4)},
            ((step.row >> 4) & 1) != 0,
            ((step.row >> 5) & 1) != 0};
}

namespace {

QString describePending(Pending pending) {
    switch (pending) {
    case Pending::None:
        return QStringLiteral("nothing");
    case Pending::Edit:
        return QStringLiteral("an edit");
    case Pending::Insert:
        return QStringLiteral("a new row");
    case Pending::DuplicateInsert:
        return QStringLiteral("a new row with a taken ID");
    }
    return {};
}

} // namespace

QString describe(const Step& step) {
    // Indexed by Kind, so a new kind needs its name at the same place here.
    static const char* const names[] = {
        "edit",       "edit+Down",  "insert",  "delete", "refresh", "memo",     "outside insert",
        "last",       "PageDown",   "sort",    "search", "commit",  "rollback", "undo",
        "SQL update", "SQL ending", "Zamknij", "Koniec", "Otwórz",
    };
    // Chained arg() calls would also replace a marker inside the inserted text; the words of
    // sequenceFor hold letters only.
    QString text = QStringLiteral("%1 w%2 r%3 '%4' id%5")
                       .arg(QString::fromUtf8(names[static_cast<int>(step.kind)]))
                       .arg(step.window)
                       .arg(step.row)
                       .arg(step.text)
                       .arg(step.id);
    // Zero is a real stop, before any look has passed; only -1 means none.
    if (step.stop >= 0) {
        text += QStringLiteral(" stop after %1 looks").arg(step.stop);
    }
    if (step.kind == Kind::TransactionSql) {
        static const char* const ways[] = {"Execute", "Open", "Ctrl+Enter", "script"};
        const TransactionChoice choice = transactionChoice(step);
        text += QStringLiteral(": '%1' by %2, %3 in editing%4%5%6")
                    .arg(choice.statement, QString::fromLatin1(ways[static_cast<int>(choice.way)]),
                         describePending(choice.pending),
                         choice.editorOpen ? QStringLiteral(" (editor open)") : QString(),
                         choice.updateBefore ? QStringLiteral(", an UPDATE before") : QString(),
                         choice.updateAfter ? QStringLiteral(", an UPDATE after") : QString());
    } else if (step.kind == Kind::Disconnect || step.kind == Kind::End) {
        // The fate of a refused row is printed even when neither window holds a duplicate.
        const ClosingChoice choice = closingChoice(step);
        text +=
            QStringLiteral(": %1 in w0, %2 in w1%3, a refused row %4")
                .arg(describePending(choice.pending[0]), describePending(choice.pending[1]),
                     choice.editorOpen ? QStringLiteral(" (editor open)") : QString(),
                     choice.putRight ? QStringLiteral("put right") : QStringLiteral("cancelled"));
    }
    return text;
}
