/*
 * Carries mixed line breaks through a Qt text document, which knows only paragraphs. Loading turns
 * each CR LF, CR or LF into a plain LF and keeps its kind as the user state of the paragraph that
 * follows; writing puts the matching break back in front of that paragraph. A text can be loaded
 * whole or in pieces, and the piecewise way needs a closing finish() after the last piece.
 */
#include "ui/EditorText.h"

#include "text/TextCodec.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>

#include <utility>

namespace {

// Paragraph states: the kind of break before a paragraph. New paragraphs start at -1.
enum Break { CrLf = 0, Lf = 1, Cr = 2 };

QString breakText(int state) {
    switch (state) {
    case Lf:
        return QStringLiteral("\n");
    case Cr:
        return QStringLiteral("\r");
    // A paragraph the user has typed still has state -1 and lands here, so new lines are written
    // with CR LF.
    default:
        return QStringLiteral("\r\n");
    }
}

// Makes Shift+Enter start a real paragraph. Qt would insert a line separator character inside the
// paragraph instead, and the break would then have no paragraph state to be written from.
class ParagraphBreaks : public QObject {
public:
    explicit ParagraphBreaks(QPlainTextEdit& editor) : QObject(&editor), editor_(editor) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // The keypad modifier is masked out so that Enter on the keypad counts too; Shift
            // together with Ctrl or Alt does not match.
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                (key->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier &&
                !editor_.isReadOnly()) {
                editor_.textCursor().insertBlock();
                editor_.ensureCursorVisible();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPlainTextEdit& editor_;
};

} // namespace

void typeLineBreaksAsParagraphs(QPlainTextEdit& editor) {
    // The filter is a child of the editor and is deleted with it.
    editor.installEventFilter(new ParagraphBreaks(editor));
}

QString editorText(const QTextDocument& document) {
    // The raw text keeps no-break spaces, which toPlainText() would turn into ordinary ones.
    // Separators are replaced one for one, so positions in the result match positions in the
    // document.
    QString text = document.toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

namespace {

// Turns every break into LF in place and lists the breaks: a large text is not copied on its way
// into the editor.
std::vector<signed char> takeBreaks(QString& text) {
    std::vector<signed char> breaks;
    QChar* const data = text.data();
    const qsizetype size = text.size();
    qsizetype kept = 0;
    // For "a\r\nb\rc" the text becomes "a\nb\nc" and the list CrLf, Cr. The write position never
    // passes the read position, so no unread character is overwritten.
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = data[i];
        if (c == QLatin1Char('\r')) {
            const bool pair = i + 1 < size && data[i + 1] == QLatin1Char('\n');
            breaks.push_back(pair ? CrLf : Cr);
            i += pair ? 1 : 0;
            data[kept++] = QLatin1Char('\n');
        } else {
            if (c == QLatin1Char('\n')) {
                breaks.push_back(Lf);
            }
            data[kept++] = c;
        }
    }
    text.truncate(kept);
    return breaks;
}

// Marks the paragraphs from `block` on with the breaks before them.
void markBreaks(QTextBlock block, const std::vector<signed char>& breaks) {
    for (const signed char kind : breaks) {
        if (!block.isValid()) {
            break;
        }
        // CrLf needs no mark, since an unset state is already written as CR LF.
        if (kind != CrLf) {
            block.setUserState(kind);
        }
        block = block.next();
    }
}

} // namespace

void setTextKeepingBreaks(QPlainTextEdit& editor, QString text) {
    const std::vector<signed char> breaks = takeBreaks(text);
    editor.setPlainText(text);
    text = QString();
    // No break comes before the first paragraph, so the first break in the list belongs to the
    // second one.
    markBreaks(editor.document()->firstBlock().next(), breaks);
}

PiecewiseText::PiecewiseText(QTextDocument& document) : document_(document), cursor_(&document) {
    cursor_.movePosition(QTextCursor::End);
}

void PiecewiseText::append(QString piece) {
    // The CR held back from the previous piece goes in front of this one: after "a\r", the piece
    // "\nb" becomes "\r\nb" and counts as one CR LF, not as a CR and an LF.
    if (std::exchange(pendingCr_, false)) {
        piece.prepend(QLatin1Char('\r'));
    }
    // A CR at the end may be the first half of a CR LF.
    if (piece.endsWith(QLatin1Char('\r'))) {
        piece.chop(1);
        pendingCr_ = true;
    }
    const std::vector<signed char> breaks = takeBreaks(piece);
    // Taken before the insertion, because afterwards lastBlock() would be the last of the newly
    // inserted paragraphs.
    const QTextBlock last = document_.lastBlock();
    cursor_.insertText(piece);
    markBreaks(last.next(), breaks);
}

void PiecewiseText::finish() {
    // No piece follows any more, so a CR still held back is a break of its own. Without this call
    // it would be missing from the document.
    if (pendingCr_) {
        pendingCr_ = false;
        const QTextBlock last = document_.lastBlock();
        cursor_.insertText(QStringLiteral("\n"));
        markBreaks(last.next(), {Cr});
    }
}

QByteArray encodedTextWithBreaks(const QTextDocument& document, const TextCodec& codec,
                                 const std::function<void(QStringView)>& check,
                                 const ProgressCallback& progress) {
    QByteArray bytes;
    bytes.reserve(document.characterCount());
    qsizetype reported = 0;
    for (QTextBlock block = document.firstBlock(); block.isValid(); block = block.next()) {
        // Each paragraph's state describes the break before it, so the first paragraph writes
        // none.
        if (block != document.firstBlock()) {
            codec.encodeAppend(breakText(block.userState()), bytes);
        }
        const QString text = block.text();
        // The check sees the paragraph without its break and before it is encoded; if it throws,
        // no bytes are returned.
        check(text);
        codec.encodeAppend(text, bytes);
        // About once a megabyte, so that the window stays live.
        if (progress && bytes.size() - reported >= (1 << 20)) {
            // Progress counts encoded bytes. A text that encodes to less than 1048576 bytes is
            // never reported, nor is the remainder after the last report.
            reported = bytes.size();
            progress(reported);
        }
    }
    return bytes;
}

// Follows the same rule without a codec: paragraphs a, b with state Lf and c with no state give
// "a\nb\r\nc".
QString textWithBreaks(const QTextDocument& document) {
    QString text;
    text.reserve(document.characterCount());
    for (QTextBlock block = document.firstBlock(); block.isValid(); block = block.next()) {
        if (block != document.firstBlock()) {
            text += breakText(block.userState());
        }
        text += block.text();
    }
    return text;
}
