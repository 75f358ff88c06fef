#include "sql/ScriptSplitter.h"
#include "sql/SqlHighlighter.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace {

using Kind = SqlHighlighter::Kind;

// The letter this test writes for a kind's colour.
QChar letter(Kind kind) {
    switch (kind) {
    case Kind::Keyword:
        return u'K';
    case Kind::String:
        return u'S';
    case Kind::Comment:
        return u'C';
    case Kind::Number:
        return u'N';
    case Kind::QuotedName:
        return u'Q';
    }
    return u'?';
}

// The colours of `document` as one letter a character, "." where it is plain; line breaks stay,
// so that a case reads as its text does.
QString coloursOf(const QTextDocument& document, const SqlHighlighter& highlighter) {
    QString result = document.toRawText();
    for (QChar& c : result) {
        c = c == QChar::ParagraphSeparator ? QChar(u'\n') : QChar(u'.');
    }
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
            for (Kind kind :
                 {Kind::Keyword, Kind::String, Kind::Comment, Kind::Number, Kind::QuotedName}) {
                if (range.format.foreground() == highlighter.format(kind).foreground()) {
                    result.replace(block.position() + range.start, range.length,
                                   QString(range.length, letter(kind)));
                }
            }
        }
    }
    return result;
}

// The colours of `text` in an editor that is given it whole.
QString colours(const QString& text) {
    QTextDocument document;
    document.setPlainText(text);
    SqlHighlighter highlighter(&document);
    highlighter.rehighlight();
    return coloursOf(document, highlighter);
}

QStringList texts(const std::vector<ScriptStatement>& statements) {
    QStringList list;
    for (const ScriptStatement& statement : statements) {
        list << statement.text;
    }
    return list;
}

} // namespace

// Every form of literal and comment, with terminators and quotes inside and over line breaks,
// between two statements: the splitter keeps it in the first statement, and the editor colours
// it whole and nothing after it.
TEST(SqlHighlighter, ColoursEveryLiteralAsTheSplitterReadsIt) {
    const struct {
        QString literal;
        Kind kind;
        // Where in the literal the colour starts (after a name that goes before it).
        int colouredFrom = 0;
    } cases[] = {
        {"'a;b'", Kind::String},
        {"'it''s; ok'", Kind::String},
        {"'line 1;\nline 2'", Kind::String},
        // A doubled quote at a line's start.
        {"'a\n''b;'", Kind::String},
        {"\"Na;zwa\"", Kind::QuotedName},
        {"\"a\"\"b;\"", Kind::QuotedName},
        {"\"two;\nlines\"", Kind::QuotedName},
        {"/* a; 'b */", Kind::Comment},
        {"/* one;\ntwo */", Kind::Comment},
        {"/*/ ; */", Kind::Comment},
        {"-- a; 'b\n", Kind::Comment},
        // q-strings: the pairs, any other character closing itself, quotes inside.
        {"q'{it's}'", Kind::String},
        {"q'{it's;}'", Kind::String},
        {"Q'(a;)'", Kind::String},
        {"q'[a'; \"b]'", Kind::String},
        {"q'<a;>'", Kind::String},
        {"q'!it's; /*!'", Kind::String},
        {"q''a;''", Kind::String},
        // Only the closing character followed by a quote ends it, also over lines.
        {"q'{a}b;}'", Kind::String},
        {"q'{one;\ntwo}'", Kind::String},
        {"q'{a}\n';}'", Kind::String},
        {"q'{\n'\n}'", Kind::String},
        // "q'" at a line's end opens with the line break: a quote starting a later line ends it.
        {"q'\nit's;\n'", Kind::String},
        {"q'\n'a;\n'", Kind::String},
        // After a name's character "q'" is a name's end and a plain string.
        {"xq'{a;}'", Kind::String, 2},
        {"T1.Aq'a;'", Kind::String, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.literal.toStdString());
        const QString first = QStringLiteral("SELECT ") + c.literal + QStringLiteral(" FROM T");
        const QString script = first + QStringLiteral(";\nSELECT 2");

        EXPECT_EQ(texts(splitScript(script)), (QStringList{first, "SELECT 2"}));

        QString literal = c.literal;
        for (qsizetype i = 0; i < literal.size(); ++i) {
            if (literal.at(i) != QLatin1Char('\n')) {
                literal[i] = i < c.colouredFrom ? QChar(u'.') : letter(c.kind);
            }
        }
        EXPECT_EQ(colours(script),
                  QStringLiteral("KKKKKK.") + literal + QStringLiteral(".KKKK...\nKKKKKK.N"));
    }
}

// A "q'" with nothing after it in the whole text opens a plain string at its quote, as the
// splitter reads it.
TEST(SqlHighlighter, QuoteAfterQAtTheTextsEndOpensAPlainString) {
    const QString script = "SELECT 1;\nSELECT q'";
    EXPECT_EQ(texts(splitScript(script)), (QStringList{"SELECT 1", "SELECT q'"}));
    EXPECT_EQ(colours(script), "KKKKKK.N.\nKKKKKK..S");
}

// Typed character by character, then taken back from the end, the text is coloured at every
// step as it is when given whole: a line's end state reaches the lines after it.
TEST(SqlHighlighter, ColoursFollowTheTextAsItIsTypedAndErased) {
    const QString script = "SELECT q'\nit's;\n' FROM T;\nSELECT q'{a\n}' FROM \"N\n\" /* x\n*/ "
                           "'b\n' -- c\nq'";
    QPlainTextEdit editor;
    const QTextDocument& document = *editor.document();
    SqlHighlighter highlighter(editor.document());
    // The highlighter follows changes once its first colouring, which is posted, has run.
    QCoreApplication::processEvents();
    QTextCursor cursor = editor.textCursor();
    for (qsizetype i = 0; i < script.size(); ++i) {
        cursor.insertText(script.at(i));
        ASSERT_EQ(coloursOf(document, highlighter), colours(script.first(i + 1))) << "typed " << i;
    }
    for (qsizetype i = script.size() - 1; i > 0; --i) {
        cursor.deletePreviousChar();
        ASSERT_EQ(coloursOf(document, highlighter), colours(script.first(i))) << "erased to " << i;
    }
}
