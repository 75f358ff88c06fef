#include "ui/EditorText.h"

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

} // namespace

QString editorText(const QTextDocument& document) {
    QString text = document.toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

void setTextKeepingBreaks(QPlainTextEdit& editor, const QString& text) {
    std::vector<int> breaks;
    QString lines;
    lines.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r')) {
            const bool pair = i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n');
            breaks.push_back(pair ? CrLf : Cr);
            i += pair ? 1 : 0;
            lines += QLatin1Char('\n');
        } else if (c == QLatin1Char('\n')) {
            breaks.push_back(Lf);
            lines += QLatin1Char('\n');
        } else {
            lines += c;
        }
    }
    editor.setPlainText(lines);
    QTextBlock block = editor.document()->firstBlock().next();
    for (int kind : breaks) {
        if (!block.isValid()) {
            break;
        }
        block.setUserState(kind);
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
