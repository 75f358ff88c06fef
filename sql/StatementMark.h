#pragma once

#include <optional>

class QPlainTextEdit;
class TextCodec;
struct ServerPosition;

// Shows the user the statement of a script that failed, the editor's text from `start` to `end`:
// it is selected; where the server names a position inside it, the cursor goes there instead and
// the statement keeps the selection's colours until the text next changes.
void showFailedStatement(QPlainTextEdit& editor, int start, int end,
                         const std::optional<ServerPosition>& position, const TextCodec& codec);

// The editor's line and column (counted from 0) of the character at `position` of its text.
struct EditorPlace {
    int line = 0;
    int column = 0;
};
EditorPlace editorPlace(const QPlainTextEdit& editor, int position);
