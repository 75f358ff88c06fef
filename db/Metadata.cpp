#include "db/Metadata.h"

#include "db/Database.h"
#include "db/Statement.h"

namespace {

QString withoutTrailingBlanks(QString text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == QLatin1Char(' ')) {
        --end;
    }
    text.truncate(end);
    return text;
}

} // namespace

QStringList readTableNames(Database& database) {
    QStringList names;
    database.readMetadata([&](Transaction& transaction) {
        Statement statement(database, transaction);
        statement.prepare(QStringLiteral(
            "Select RDB$RELATION_NAME from RDB$RELATIONS  where RDB$VIEW_BLR is NULL and "
            "RDB$SYSTEM_FLAG = 0 ORDER BY RDB$RELATION_NAME"));
        statement.execute();
        while (statement.fetch()) {
            names << withoutTrailingBlanks(database.codec().decode(statement.columns().text(0)));
        }
    });
    return names;
}
