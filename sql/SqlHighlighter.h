#pragma once

#include <QSyntaxHighlighter>
#include <QTextCharFormat>

// Colours Firebird SQL in an editor: keywords, strings, comments, numbers and quoted names.
// Block comments, strings and quoted names may run over several lines; the state a line ends in
// carries to the next.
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
    enum BlockState { Plain = 0, InComment = 1, InString = 2, InQuotedName = 3 };
};
