#include "db/Query.h"

#include "db/Database.h"
#include "db/DatabaseError.h"
#include "db/Statement.h"

#include <QRegularExpression>

Query::Query(Database& database, QObject* parent) : Dataset(database, parent) {}

QString Query::withParameterMarks(const QString& sql) {
    static const QRegularExpression executeBlock(QStringLiteral("^\\s*EXECUTE\\s+BLOCK\\b"),
                                                 QRegularExpression::CaseInsensitiveOption);
    if (executeBlock.match(sql).hasMatch()) {
        return sql;
    }
    QString result;
    result.reserve(sql.size());
    const qsizetype length = sql.size();
    qsizetype i = 0;
    while (i < length) {
        const QChar c = sql.at(i);
        const QChar next = i + 1 < length ? sql.at(i + 1) : QChar();
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // A string or quoted name, doubled quotes included, goes through unchanged.
            qsizetype end = i + 1;
            while (end < length) {
                if (sql.at(end) == c) {
                    if (end + 1 < length && sql.at(end + 1) == c) {
                        end += 2;
                        continue;
                    }
                    break;
                }
                ++end;
            }
            result += sql.mid(i, end - i + 1);
            i = end + 1;
        } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            const qsizetype end = sql.indexOf(QLatin1Char('\n'), i);
            result += sql.mid(i, end < 0 ? -1 : end - i);
            i = end < 0 ? length : end;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            result += sql.mid(i, end < 0 ? -1 : end + 2 - i);
            i = end < 0 ? length : end + 2;
        } else if (c == QLatin1Char(':') && (next.isLetter() || next == QLatin1Char('_'))) {
            i += 1;
            while (i < length && (sql.at(i).isLetterOrNumber() || sql.at(i) == QLatin1Char('_') ||
                                  sql.at(i) == QLatin1Char('$'))) {
                ++i;
            }
            result += QLatin1Char('?');
        } else {
            result += c;
            ++i;
        }
    }
    return result;
}

void Query::prepare(Statement& statement) const {
    if (sql_.trimmed().isEmpty()) {
        throw DatabaseError(QStringLiteral("Empty query"));
    }
    statement.prepare(withParameterMarks(sql_));
    for (int i = 0; i < statement.parameters().count(); ++i) {
        statement.parameters().bindNull(i);
    }
}

void Query::runSelect(Statement& select) {
    prepare(select);
    select.execute();
    resultless_ = !select.isQuery();
    resultColumns_ = select.columns().count();
}

void Query::execute() {
    database().prepareForWork();
    Statement statement(database(), *database().defaultTransaction());
    prepare(statement);
    if (statement.isQuery()) {
        throw DatabaseError(QStringLiteral("Cannot execute a query that returns a result set"));
    }
    statement.execute();
}
