/*
 * Marks a failed statement in the editor, either as a plain selection or, when the server gives a
 * position, as coloured text with the cursor placed inside it. editorPlace() turns a text position
 * into the line and column from which the server's position is counted.
 */
#include "sql/StatementMark.h"

#include "sql/ServerPosition.h"

#include <QPlainTextEdit>
#include <QTextBlock>

EditorPlace editorPlace(const QPlainTextEdit& editor, int position) {
    const QTextBlock block = editor.document()->findBlock(position);
    return {block.blockNumber(), position - block.position()};
}

void showFailedStatement(QPlainTextEdit& editor, int start, int end,
                         const std::optional<ServerPosition>& position, const TextCodec& codec) {
    QTextCursor statement(editor.document());
    statement.setPosition(start);
    statement.setPosition(end, QTextCursor::KeepAnchor);
    editor.setExtraSelections({});
    if (!position) {
        editor.setTextCursor(statement);
        return;
    }
    QTextEdit::ExtraSelection mark;
    mark.cursor = statement;
    mark.format.setBackground(editor.palette().brush(QPalette::Active, QPalette::Highlight));
    mark.format.setForeground(editor.palette().brush(QPalette::Active, QPalette::HighlightedText));
    editor.setExtraSelections({mark});
    // The single-shot connection removes itself at the first change, so repeated failures leave no
    // lasting handlers behind once the text is edited.
    QObject::connect(
        editor.document(), &QTextDocument::contentsChanged, &editor,
        [&editor] { editor.setExtraSelections({}); }, Qt::SingleShotConnection);
    const EditorPlace place = editorPlace(editor, start);
    moveCursorTo(editor, *position, codec, place.line, place.column);
}
