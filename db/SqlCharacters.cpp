#include "db/SqlCharacters.h"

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
