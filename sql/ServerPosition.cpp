/*
 * Reads a line and column out of a server message and puts the editor's cursor there, turning the
 * server's byte column into a character index.
 */
#include "sql/ServerPosition.h"

#include "text/TextCodec.h"

#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextBlock>

std::optional<ServerPosition> ServerPosition::find(const QString& message) {
    static const QRegularExpression pattern(
        QStringLiteral("\\bline:?\\s*(\\d+),\\s*col(?:umn)?:?\\s*(\\d+)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(message);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    // A number too large for int becomes 0, which moveCursorTo() treats as 1.
    return ServerPosition{match.captured(1).toInt(), match.captured(2).toInt()};
}

namespace {

// The character index in `line` at which `bytes` bytes of its encoded text end.
int characterAtByte(const QString& line, int bytes, const TextCodec& codec) {
    // In UTF-8 "żab" starts with a two-byte letter: 1 byte gives index 0, 2 give 1, and 3 give 2.
    int index = 0;
    while (index < line.size() && codec.encode(line.left(index + 1)).size() <= bytes) {
        ++index;
    }
    return index;
}

} // namespace

void moveCursorTo(QPlainTextEdit& editor, const ServerPosition& position, const TextCodec& codec,
                  int firstLine, int firstColumn) {
    const int lineIndex = firstLine + std::max(position.line, 1) - 1;
    const QTextBlock block = editor.document()->findBlockByNumber(lineIndex);
    if (!block.isValid()) {
        return;
    }
    // Only the statement's first line starts within an editor line.
    const int start = position.line <= 1 ? firstColumn : 0;
    const QString rest = block.text().mid(start);
    const int column = start + characterAtByte(rest, std::max(position.column, 1) - 1, codec);
    QTextCursor cursor(block);
    // A block's length counts its line break, so one less keeps the cursor on this line.
    cursor.setPosition(block.position() + std::min(column, static_cast<int>(block.length()) - 1));
    editor.setTextCursor(cursor);
}
