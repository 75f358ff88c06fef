#pragma once

#include <QString>

#include <array>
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
    // The kinds of the connection's session, drawn apart from those above (see sequenceFor).
    TransactionSql, // COMMIT, ROLLBACK or SET TRANSACTION typed in the SQL window and run
    Disconnect,     // "Zamknij" with rows left in editing in the table editors
    End,            // "Koniec" likewise; a run that ends so plays no further step
    Connect,        // "Otwórz" after "Zamknij": the table editors open again at their rows
};
// The kinds drawn for a step of editing.
constexpr int editingKindCount = 15;

struct Step {
    Kind kind;
    int window;   // 0 or 1
    int row;      // a row index, taken modulo the window's rows; other choices are taken from it
    QString text; // a name or the text added to a memo
    int id;       // for inserts: the first of four for the kinds of the session
    int stop;     // how many looks at the progress window pass before "Przerwij"; -1: none
};

// A row a step leaves in editing in a table editor.
enum class Pending {
    None,
    Edit,            // a name typed over the NAZWA of a row
    Insert,          // a new row with a fresh ID and a name
    DuplicateInsert, // a new row whose ID another row has: the server refuses its post
};

// How a TransactionSql step runs its statement.
enum class Way {
    Execute,   // "SQL - Execute" with the statement alone in the editor
    Open,      // "SQL - Open " likewise
    CtrlEnter, // Ctrl+Enter with the cursor in the statement, among others of a script
    Script,    // "Wykonaj skrypt" over a script holding it
};

struct TransactionChoice {
    QString statement; // as typed, without a terminator
    bool commits;      // COMMIT and SET TRANSACTION commit; ROLLBACK rolls back
    bool snapshot;     // the statement starts a snapshot transaction
    Way way;
    Pending pending;   // left in the step's window before the statement runs: None, Edit, Insert
    bool editorOpen;   // the last cell typed keeps its editor open
    bool updateBefore; // the script holds an UPDATE before the statement
    bool updateAfter;  // and after it
};
TransactionChoice transactionChoice(const Step& step);

struct ClosingChoice {
    std::array<Pending, 2> pending; // what each table editor has in editing
    bool editorOpen;                // the last cell typed keeps its editor open
    bool putRight; // a refused new row gets a fresh ID typed over its own; else Esc cancels it
};
ClosingChoice closingChoice(const Step& step);

struct Sequence {
    // Rows beyond the first three, so that the table is larger than a screen and long work
    // reports progress; the grid then fetches rows in blocks.
    int filler = 0;
    std::vector<Step> steps;
};

// The filler rows' first identifier; they follow every other row in the key's order.
constexpr int firstFillerId = 5000;

// `session` adds the kinds of the session between the steps of editing, from a random stream of
// their own: without it a seed plays the sequence it played before those kinds existed.
Sequence sequenceFor(unsigned seed, int length, bool session = true);
QString describe(const Step& step);
