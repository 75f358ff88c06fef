#include "sql/SqlHighlighter.h"

#include <QSet>

namespace {

// Firebird's reserved words and the keywords a statement or a PSQL body is built from.
const QSet<QString>& keywords() {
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

bool isNameCharacter(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

QTextCharFormat coloured(const QColor& colour, bool bold = false, bool italic = false) {
    QTextCharFormat format;
    format.setForeground(colour);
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
    return {};
}

bool SqlHighlighter::isKeyword(const QString& word) {
    return keywords().contains(word.toUpper());
}

void SqlHighlighter::highlightBlock(const QString& text) {
    const qsizetype length = text.size();
    qsizetype i = 0;
    // A construct that began on an earlier line goes on to its end here, or to the line's end.
    const auto closeFrom = [&](qsizetype start, qsizetype searchFrom, const QString& closing,
                               Kind kind, BlockState open) {
        qsizetype at = searchFrom;
        while (true) {
            const qsizetype end = text.indexOf(closing, at);
            if (end < 0) {
                setFormat(static_cast<int>(start), static_cast<int>(length - start), format(kind));
                setCurrentBlockState(open);
                return length;
            }
            // A doubled quote stands for one quote inside a string or a quoted name.
            if (open != InComment && end + 1 < length && text.at(end + 1) == closing.at(0)) {
                at = end + 2;
                continue;
            }
            const qsizetype stop = end + closing.size();
            setFormat(static_cast<int>(start), static_cast<int>(stop - start), format(kind));
            return stop;
        }
    };

    setCurrentBlockState(Plain);
    switch (previousBlockState()) {
    case InComment:
        i = closeFrom(0, 0, QStringLiteral("*/"), Kind::Comment, InComment);
        break;
    case InString:
        i = closeFrom(0, 0, QStringLiteral("'"), Kind::String, InString);
        break;
    case InQuotedName:
        i = closeFrom(0, 0, QStringLiteral("\""), Kind::QuotedName, InQuotedName);
        break;
    default:
        break;
    }
    while (i < length) {
        const QChar c = text.at(i);
        const QChar next = i + 1 < length ? text.at(i + 1) : QChar();
        if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            setFormat(static_cast<int>(i), static_cast<int>(length - i), format(Kind::Comment));
            return;
        }
        if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            i = closeFrom(i, i + 2, QStringLiteral("*/"), Kind::Comment, InComment);
        } else if (c == QLatin1Char('\'')) {
            i = closeFrom(i, i + 1, QStringLiteral("'"), Kind::String, InString);
        } else if (c == QLatin1Char('"')) {
            i = closeFrom(i, i + 1, QStringLiteral("\""), Kind::QuotedName, InQuotedName);
        } else if (c.isDigit() && (i == 0 || !isNameCharacter(text.at(i - 1)))) {
            qsizetype end = i;
            while (end < length && (text.at(end).isDigit() || text.at(end) == QLatin1Char('.'))) {
                ++end;
            }
            setFormat(static_cast<int>(i), static_cast<int>(end - i), format(Kind::Number));
            i = end;
        } else if (isNameCharacter(c)) {
            qsizetype end = i;
            while (end < length && isNameCharacter(text.at(end))) {
                ++end;
            }
            if (isKeyword(text.mid(i, end - i))) {
                setFormat(static_cast<int>(i), static_cast<int>(end - i), format(Kind::Keyword));
            }
            i = end;
        } else {
            ++i;
        }
    }
}
