#pragma once

#include <QString>

#include <vector>

// The random sequences the editing fuzz plays: what the user does, in which window, on which row.
enum class Kind {
    EditName,         // F2 in NAZWA, type, Enter, Post
    EditNameThenDown, // the same, leaving the cell with Down on the last row
    Insert,           // Insert, ID and NAZWA typed, Post
    Delete,           // Delete, confirmed
    Refresh,          // the navigator's Refresh, perhaps stopped
    Memo,             // the memo editor: text added at the end, Post
    OutsideInsert,    // another connection inserts a row and commits
    Last,             // the navigator's Last, perhaps stopped
    PageDown,         // PageDown in the grid a few times: rows fetched as the grid needs them
    Sort,             // a click on the title of ID or NAZWA
    Search,           // the SQL window's search over the table, perhaps stopped
    Commit,           // "Zatwierdź": every window reopens at its row
    Rollback,         // "Wycofaj", answered Yes
    Undo,             // "Cofnij": the latest change is taken back
    SqlUpdate,        // the SQL window's "Wykonaj" of an UPDATE of a row the grids show
};
constexpr int kindCount = 15;

struct Step {
    Kind kind;
    int window;   // 0 or 1
    int row;      // a row index, taken modulo the window's rows; other choices are taken from it
    QString text; // a name or the text added to a memo
    int id;       // for inserts
    int stop;     // how many looks at the progress window pass before "Przerwij"; -1: none
};

struct Sequence {
    // Rows beyond the first three, so that the table is larger than a screen and long work
    // reports progress; the grid then fetches rows in blocks.
    int filler = 0;
    std::vector<Step> steps;
};

// The filler rows' first identifier; they follow every other row in the key's order.
constexpr int firstFillerId = 5000;

Sequence sequenceFor(unsigned seed, int length);
QString describe(const Step& step);
