#pragma once

#include <QString>

#include <optional>

class QPlainTextEdit;
class TextCodec;

// Where in a statement the server says it stopped: "line 1, column 15" of a syntax error,
// "At line 2, column 8" of an unknown name, "line: 3, col: 5" of a failing PSQL body. Lines and
// columns count from 1, as the server does.
struct ServerPosition {
    int line = 0;
    int column = 0;

    // The first position the message names, if any.
    static std::optional<ServerPosition> find(const QString& message);
};

// Puts the editor's cursor where the server points in a statement that began at the editor's
// line `firstLine` (counted from 0) and column `firstColumn` (characters). The server counts
// columns in the bytes of the text it was sent, encoded with `codec`.
void moveCursorTo(QPlainTextEdit& editor, const ServerPosition& position, const TextCodec& codec,
                  int firstLine = 0, int firstColumn = 0);
