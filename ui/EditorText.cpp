#include "ui/EditorText.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>

namespace {

// Paragraph states: the kind of break before a paragraph. New paragraphs start at -1.
enum Break { CrLf = 0, Lf = 1, Cr = 2 };

QString breakText(int state) {
    switch (state) {
    case Lf:
        return QStringLiteral("\n");
    case Cr:
        return QStringLiteral("\r");
    default:
        return QStringLiteral("\r\n");
    }
}

class ParagraphBreaks : public QObject {
public:
    explicit ParagraphBreaks(QPlainTextEdit& editor) : QObject(&editor), editor_(editor) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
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
    editor.installEventFilter(new ParagraphBreaks(editor));
}

QString editorText(const QTextDocument& document) {
    QString text = document.toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

// The breaks are taken out in place: a large text is not copied on its way into the editor.
void setTextKeepingBreaks(QPlainTextEdit& editor, QString text) {
    std::vector<signed char> breaks;
    QChar* const data = text.data();
    const qsizetype size = text.size();
    qsizetype kept = 0;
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
    editor.setPlainText(text);
    text = QString();
    QTextBlock block = editor.document()->firstBlock().next();
    for (const signed char kind : breaks) {
        if (!block.isValid()) {
            break;
        }
        if (kind != CrLf) {
            block.setUserState(kind);
        }
        block = block.next();
    }
}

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
