#pragma once

#include <QString>

#include <vector>

// One statement of a script: its text as it goes to the server, from its first word (comments
// and blanks before it are left out) to its last character before the terminator, and where
// that text stands in the script, so that a failing statement can be shown.
struct ScriptStatement {
    QString text;
    // The index in the script of the text's first character.
    int position = 0;
    // The script's line and column of that character, both counted from 0 (columns in
    // characters).
    int line = 0;
    int column = 0;
    // Where the statement's terminator ends; the script's end for a last statement without one.
    int extent = 0;

    int end() const { return position + static_cast<int>(text.size()); }
};

// Splits a script into its statements at the terminator, ";" at first. "SET TERM <new> <old>"
// (any case, terminated by the terminator in force) sets the terminator for what follows and is
// no statement of its own. A terminator inside a string ('…' with '' inside, q'{…}'), a quoted
// name ("…") or a comment (-- to the line's end, /* … */) ends nothing, so procedure, trigger and
// EXECUTE BLOCK bodies stay whole between SET TERM lines. Pieces that hold only blanks and
// comments are left out. The last statement needs no terminator.
std::vector<ScriptStatement> splitScript(const QString& script);

// The statement that the cursor at `position` of the script belongs to: the first whose
// terminator ends at or after it, else the last one; -1 when there is none.
int statementAt(const std::vector<ScriptStatement>& statements, int position);
