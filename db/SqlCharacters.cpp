/*
 * Small scanning helpers for SQL text: which characters make up a name, which keyword a statement
 * starts with, and where a string, quoted name or comment ends. They work on the raw text without
 * a full parse, and an unterminated literal or comment runs to the end of the text.
 */
#include "db/SqlCharacters.h"

#include <algorithm>

bool isNameCharacter(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

QChar qStringClosing(QChar open) {
    switch (open.unicode()) {
    case '(':
        return QLatin1Char(')');
    case '[':
        return QLatin1Char(']');
    case '{':
        return QLatin1Char('}');
    case '<':
        return QLatin1Char('>');
    default:
        return open;
    }
}

QString leadingKeyword(QStringView sql) {
    qsizetype at = 0;
    while (at < sql.size()) {
        if (sql[at].isSpace() || sql[at] == QLatin1Char('(')) {
            ++at;
        } else if (sql.mid(at).startsWith(QLatin1String("--"))) {
            const qsizetype end = sql.indexOf(QLatin1Char('\n'), at);
            at = end < 0 ? sql.size() : end + 1;
        } else if (sql.mid(at).startsWith(QLatin1String("/*"))) {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), at + 2);
            at = end < 0 ? sql.size() : end + 2;
        } else {
            break;
        }
    }
    qsizetype end = at;
    while (end < sql.size() && isNameCharacter(sql[end])) {
        ++end;
    }
    return sql.mid(at, end - at).toString().toUpper();
}

// `i` must be a valid index. The end returned is just past the literal, and the flag is true only
// for double quotes. A q counts as a prefix only when no name character stands before it, so the q
// ending a longer name does not start a q-string.
std::optional<LiteralEnd> literalAt(QStringView sql, qsizetype i) {
    const qsizetype length = sql.size();
    const QChar c = sql.at(i);
    const QChar next = i + 1 < length ? sql.at(i + 1) : QChar();
    if ((c == u'q' || c == u'Q') && next == u'\'' && i + 2 < length &&
        (i == 0 || !isNameCharacter(sql.at(i - 1)))) {
        // A q-string ends only at its closing character followed by a quote.
        const QChar closing = qStringClosing(sql.at(i + 2));
        // In q'[it's]' the inner quote does not follow ], so the scan stops at index 7 and the end
        // is 9.
        qsizetype end = i + 3;
        while (end + 1 < length && !(sql.at(end) == closing && sql.at(end + 1) == u'\'')) {
            ++end;
        }
        return LiteralEnd{std::min(end + 2, length), false};
    }
    if (c == u'\'' || c == u'"') {
        qsizetype end = i + 1;
        while (end < length) {
            if (sql.at(end) == c) {
                // A doubled quote is part of the text: 'it''s' ends at 7, not at 4.
                if (end + 1 < length && sql.at(end + 1) == c) {
                    end += 2;
                    continue;
                }
                break;
            }
            ++end;
        }
        return LiteralEnd{std::min(end + 1, length), c == u'"'};
    }
    if (c == u'-' && next == u'-') {
        // The line break is left outside the comment.
        const qsizetype end = sql.indexOf(u'\n', i);
        return LiteralEnd{end < 0 ? length : end, false};
    }
    if (c == u'/' && next == u'*') {
        const qsizetype end = sql.indexOf(u"*/", i + 2);
        return LiteralEnd{end < 0 ? length : end + 2, false};
    }
    return std::nullopt;
}
