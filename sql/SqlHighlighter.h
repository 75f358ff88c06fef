#pragma once

#include <QSyntaxHighlighter>
#include <QTextCharFormat>

// Colours Firebird SQL in an editor: keywords, strings (q-strings such as q'{it's}' too),
// comments, numbers and quoted names. Block comments, strings and quoted names may run over
// several lines; the state a line ends in carries to the next. Every literal and comment ends
// where the statement splitter ends it, so what is coloured as one never ends a statement.
class SqlHighlighter : public QSyntaxHighlighter {
    Q_OBJECT

public:
    enum class Kind { Keyword, String, Comment, Number, QuotedName };

    explicit SqlHighlighter(QTextDocument* document);

    QTextCharFormat format(Kind kind) const;
    static bool isKeyword(const QString& word);

protected:
    void highlightBlock(const QString& text) override;

private:
    // The state a line ends in: Plain, or the construct that runs on to the next line. A
    // q-string's state holds its closing character above the low byte.
    enum BlockState {
        Plain = 0,
        InComment = 1,
        InString = 2,
        InQuotedName = 3,
        InQString = 4,
        InQStringOpenedByLineBreak = 5
    };
    static int qStringState(QChar closing) { return InQString | (int(closing.unicode()) << 8); }
};
