#include "db/OrderedSelect.h"

#include <QStringList>

QString orderedSelect(const QString& statement, int columnCount, int column, bool descending) {
    QString inner = statement;
    // A terminator after the statement would end it inside the parentheses.
    while (!inner.isEmpty() && (inner.back().isSpace() || inner.back() == QLatin1Char(';'))) {
        inner.chop(1);
    }
    QStringList names;
    for (int i = 1; i <= columnCount; ++i) {
        names << QStringLiteral("C%1").arg(i);
    }
    // The line break ends a comment on the statement's last line before the parenthesis.
    return QStringLiteral("SELECT * FROM (") + inner + QStringLiteral("\n) LUMBRA_ORDERED (") +
           names.join(QStringLiteral(", ")) + QStringLiteral(") ORDER BY ") +
           QString::number(column + 1) + (descending ? QStringLiteral(" DESC") : QString());
}
