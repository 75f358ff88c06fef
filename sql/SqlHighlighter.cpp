/*
 * Colours SQL one line at a time as Qt asks for it. highlightBlock() first finishes a construct
 * the previous line left open, then scans the rest of the line and looks words up in a shared
 * keyword set. The block state is what one line passes to the next: it names the open construct
 * and, for a q-string, also carries its closing character.
 */
#include "sql/SqlHighlighter.h"

#include "db/SqlCharacters.h"

#include <QSet>

namespace {

// Firebird's reserved words and the keywords a statement or a PSQL body is built from.
const QSet<QString>& keywords() {
    // Built once, on the first call. Entries must be in upper case, because isKeyword()
    // upper-cases a word before looking it up.
    static const QSet<QString> words = [] {
        const char* const list[] = {
            "ACTIVE",       "ADD",        "ADMIN",        "AFTER",        "ALL",
            "ALTER",        "AND",        "ANY",          "AS",           "ASC",
            "ASCENDING",    "AT",         "AUTO",         "AVG",          "BEFORE",
            "BEGIN",        "BETWEEN",    "BIGINT",       "BLOB",         "BLOCK",
            "BOOLEAN",      "BOTH",       "BREAK",        "BY",           "CASCADE",
            "CASE",         "CAST",       "CHAR",         "CHARACTER",    "CHECK",
            "CLOSE",        "COLLATE",    "COLUMN",       "COMMIT",       "COMPUTED",
            "CONSTRAINT",   "CONTAINING", "CONTINUE",     "COUNT",        "CREATE",
            "CROSS",        "CURRENT",    "CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP",
            "CURRENT_USER", "CURSOR",     "DATABASE",     "DATE",         "DECIMAL",
            "DECLARE",      "DEFAULT",    "DELETE",       "DESC",         "DESCENDING",
            "DISTINCT",     "DO",         "DOMAIN",       "DOUBLE",       "DROP",
            "ELSE",         "END",        "ENTRY_POINT",  "ESCAPE",       "EXCEPTION",
            "EXECUTE",      "EXISTS",     "EXIT",         "EXTERNAL",     "EXTRACT",
            "FALSE",        "FETCH",      "FIRST",        "FLOAT",        "FOR",
            "FOREIGN",      "FROM",       "FULL",         "FUNCTION",     "GENERATOR",
            "GEN_ID",       "GRANT",      "GROUP",        "HAVING",       "IF",
            "IN",           "INACTIVE",   "INDEX",        "INNER",        "INSERT",
            "INT",          "INTEGER",    "INTO",         "IS",           "JOIN",
            "KEY",          "LAST",       "LEADING",      "LEAVE",        "LEFT",
            "LIKE",         "LOWER",      "MATCHING",     "MAX",          "MERGE",
            "MIN",          "NATURAL",    "NOT",          "NULL",         "NULLS",
            "NUMERIC",      "OF",         "ON",           "OPEN",         "OR",
            "ORDER",        "OUTER",      "PACKAGE",      "PARAMETER",    "PASSWORD",
            "PLAN",         "POSITION",   "PRECISION",    "PRIMARY",      "PROCEDURE",
            "REFERENCES",   "RECREATE",   "RETURNING",    "RETURNS",      "REVOKE",
            "RIGHT",        "ROLE",       "ROLLBACK",     "ROWS",         "SAVEPOINT",
            "SELECT",       "SEQUENCE",   "SET",          "SIMILAR",      "SKIP",
            "SMALLINT",     "SOME",       "STARTING",     "SUB_TYPE",     "SUM",
            "SUSPEND",      "TABLE",      "TERM",         "THEN",         "TIME",
            "TIMESTAMP",    "TO",         "TRAILING",     "TRANSACTION",  "TRIGGER",
            "TRIM",         "TRUE",       "UNION",        "UNIQUE",       "UPDATE",
            "UPPER",        "USER",       "USING",        "VALUE",        "VALUES",
            "VARCHAR",      "VARIABLE",   "VARYING",      "VIEW",         "WHEN",
            "WHERE",        "WHILE",      "WITH",         "WORK"};
        QSet<QString> set;
        for (const char* word : list) {
            set.insert(QString::fromLatin1(word));
        }
        return set;
    }();
    return words;
}

QTextCharFormat coloured(const QColor& colour, bool bold = false, bool italic = false) {
    QTextCharFormat format;
    format.setForeground(colour);
    // Without bold the weight is left unset, so the document's own font weight shows through.
    if (bold) {
        format.setFontWeight(QFont::Bold);
    }
    format.setFontItalic(italic);
    return format;
}

} // namespace

SqlHighlighter::SqlHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {}

QTextCharFormat SqlHighlighter::format(Kind kind) const {
    switch (kind) {
    case Kind::Keyword:
        return coloured(QColor(0x00, 0x00, 0x99), true);
    case Kind::String:
        return coloured(QColor(0x99, 0x00, 0x00));
    case Kind::Comment:
        return coloured(QColor(0x00, 0x77, 0x00), false, true);
    case Kind::Number:
        return coloured(QColor(0x88, 0x44, 0x00));
    case Kind::QuotedName:
        return coloured(QColor(0x66, 0x00, 0x88));
    }
    // Reached only by a value outside the enumerators; an empty format leaves the text as it is.
    return {};
}

bool SqlHighlighter::isKeyword(const QString& word) {
    return keywords().contains(word.toUpper());
}

// The text comes without its line break. Throughout, i stands at the first character not yet dealt
// with, and each branch of the loop either moves it forward or returns, so the scan ends.
void SqlHighlighter::highlightBlock(const QString& text) {
    const qsizetype length = text.size();
    qsizetype i = 0;
    // A construct goes on to its end here, or to the line's end and on to the next line in the
    // state `open`. `closing` ends it; a doubled quote stands for one inside a string or a
    // quoted name and ends nothing.
    const auto closeFrom = [&](qsizetype start, qsizetype searchFrom, const QString& closing,
                               bool doubledQuotes, Kind kind, int open) {
        // Colouring begins at `start`, which includes the opening mark, while the search begins
        // after that mark so it cannot close itself. For 'it''s' at 0 the search starts at 1,
        // finds the doubled quote at 3, goes on from 5, finds the quote at 6 and returns 7.
        qsizetype at = searchFrom;
        while (true) {
            const qsizetype end = text.indexOf(closing, at);
            if (end < 0) {
                setFormat(int(start), int(length - start), format(kind));
                setCurrentBlockState(open);
                // Returning the line's length also ends the caller's scan, as nothing is left to
                // colour.
                return length;
            }
            if (doubledQuotes && end + 1 < length && text.at(end + 1) == closing.at(0)) {
                at = end + 2;
                continue;
            }
            const qsizetype stop = end + closing.size();
            setFormat(int(start), int(stop - start), format(kind));
            return stop;
        }
    };
    // A q-string ends at its closing character followed by a quote, nothing doubled. Its
    // closing character may be the line break after "q'", as the statement splitter reads it:
    // the string then ends at a quote that starts a later line.
    const auto closeQString = [&](qsizetype start, qsizetype searchFrom, QChar closing) {
        // An ordinary closing character and its quote stand on one line, so the common search
        // serves; the state keeps the character for the lines that follow.
        if (closing != QLatin1Char('\n')) {
            return closeFrom(start, searchFrom, QString(closing) + QLatin1Char('\''), false,
                             Kind::String, qStringState(closing));
        }
        // A search from 0 means the line continues a string, so the line break just before it can
        // be the closing character and a quote in first place completes the pair. A quote further
        // along the line closes nothing.
        if (searchFrom == 0 && text.startsWith(QLatin1Char('\''))) {
            setFormat(0, 1, format(Kind::String));
            return qsizetype(1);
        }
        setFormat(int(start), int(length - start), format(Kind::String));
        setCurrentBlockState(qStringState(closing));
        return length;
    };

    // Set before anything else, since a block that ends with nothing open must not keep an earlier
    // state; the branches below overwrite it when a construct stays open.
    setCurrentBlockState(Plain);
    const int previous = previousBlockState();
    // Qt gives -1 when there is no previous line or it has no state, and masking that would yield
    // 255, hence the test first. Otherwise the low byte names the construct.
    switch (previous < 0 ? Plain : previous & 0xff) {
    case InComment:
        // The opening mark is on an earlier line, so both the colouring and the search start at 0.
        // Afterwards i stands past the closing mark, and the loop colours what follows on the same
        // line.
        i = closeFrom(0, 0, QStringLiteral("*/"), false, Kind::Comment, InComment);
        break;
    case InString:
        i = closeFrom(0, 0, QStringLiteral("'"), true, Kind::String, InString);
        break;
    case InQuotedName:
        i = closeFrom(0, 0, QStringLiteral("\""), true, Kind::QuotedName, InQuotedName);
        break;
    case InQString:
        // The bits above the low byte hold the closing character: for "}" (0x7D) the shift gives
        // back 0x7D.
        i = closeQString(0, 0, QChar(char16_t(previous >> 8)));
        break;
    case InQStringOpenedByLineBreak:
        // The line break that opened it cannot close it: this whole line is in the string.
        setFormat(0, int(length), format(Kind::String));
        // From the next line on, a leading quote may close the string. For the lines "q'", "abc"
        // and "'", the first leaves the opened-by-line-break state, the second is coloured whole
        // and leaves this one, and the third closes the string with its first character.
        setCurrentBlockState(qStringState(QLatin1Char('\n')));
        return;
    default:
        break;
    }
    while (i < length) {
        const QChar c = text.at(i);
        // At the line's end this is a null character, which matches none of the two-character
        // openings.
        const QChar next = i + 1 < length ? text.at(i + 1) : QChar();
        if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            // A line comment stops with its line, so the state stays Plain.
            setFormat(int(i), int(length - i), format(Kind::Comment));
            return;
        }
        if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            i = closeFrom(i, i + 2, QStringLiteral("*/"), false, Kind::Comment, InComment);
        } else if (c == QLatin1Char('\'')) {
            i = closeFrom(i, i + 1, QStringLiteral("'"), true, Kind::String, InString);
        } else if (c == QLatin1Char('"')) {
            i = closeFrom(i, i + 1, QStringLiteral("\""), true, Kind::QuotedName, InQuotedName);
        } else if ((c == QLatin1Char('q') || c == QLatin1Char('Q')) && next == QLatin1Char('\'') &&
                   (i == 0 || !isNameCharacter(text.at(i - 1))) &&
                   (i + 2 < length || currentBlock().next().isValid())) {
            // This branch comes before the one for names, which would take the q as a word and
            // leave its quote to open an ordinary string. A "q'" that ends the last line has no
            // line break to open it and does fall through to that.
            if (i + 2 < length) {
                // The search skips three characters: the q, the quote and the opening character.
                i = closeQString(i, i + 3, qStringClosing(text.at(i + 2)));
            } else {
                // "q'" at the line's end opens with the line break.
                setFormat(int(i), int(length - i), format(Kind::String));
                // A state of its own is needed, because a quote at the start of the very next line
                // must not close the string.
                setCurrentBlockState(InQStringOpenedByLineBreak);
                return;
            }
        } else if (c.isDigit() && (i == 0 || !isNameCharacter(text.at(i - 1)))) {
            // Digits and points are taken as one span, so 12.50 is coloured whole; in 1e5 the span
            // ends before the letter.
            qsizetype end = i;
            while (end < length && (text.at(end).isDigit() || text.at(end) == QLatin1Char('.'))) {
                ++end;
            }
            setFormat(int(i), int(end - i), format(Kind::Number));
            i = end;
        } else if (isNameCharacter(c)) {
            // The word is read to its end before the lookup, so ORDERS is not coloured for the
            // ORDER it begins with.
            qsizetype end = i;
            while (end < length && isNameCharacter(text.at(end))) {
                ++end;
            }
            if (isKeyword(text.mid(i, end - i))) {
                setFormat(int(i), int(end - i), format(Kind::Keyword));
            }
            i = end;
        } else {
            // Operators, blanks and other punctuation keep the default look; stepping over them
            // keeps the loop moving.
            ++i;
        }
    }
}
