/*
 * Writes names for SQL text and for catalogue lookups; dialect 1 spells both alike, while
 * elsewhere A"B is quoted as "A""B".
 */
#include "db/Identifier.h"

QString quoteIdentifier(const QString& name, unsigned short dialect) {
    if (dialect == 1) {
        return catalogueName(name, dialect);
    }
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString catalogueName(const QString& name, unsigned short dialect) {
    return dialect == 1 ? name.trimmed().toUpper() : name;
}
