#pragma once

#include "schema/SchemaObjects.h"

#include <QSet>

class Database;
class Transaction;

// What one read of the catalogue has at hand: the connection, its read transaction and the
// optional columns the server's catalogue has ("RDB$INDICES.RDB$CONDITION_SOURCE").
struct CatalogueContext {
    Database& database;
    Transaction& transaction;
    QSet<QString> optionalColumns;

    bool has(const char* relationDotColumn) const {
        return optionalColumns.contains(QLatin1String(relationDotColumn));
    }
    // `column` when the catalogue has `relationDotColumn`, else NULL: keeps one query for every
    // server version.
    QString columnOrNull(const char* relationDotColumn, const char* column) const {
        return has(relationDotColumn) ? QLatin1String(column) : QStringLiteral("NULL");
    }
};

class CatalogueRow;

// Firebird 4's SQL SECURITY of a relation, routine, package or trigger (RDB$xxx), as a column
// of 1 (DEFINER), 0 (INVOKER) or NULL, and read back from it.
QString sqlSecurityColumn(const CatalogueContext& context, const char* relation);
std::optional<bool> sqlSecurityOf(const CatalogueRow& row, int index);

void readFields(const CatalogueContext& context, Schema& schema);
void readRelations(const CatalogueContext& context, Schema& schema);
void readIndicesAndConstraints(const CatalogueContext& context, Schema& schema);
void readRoutines(const CatalogueContext& context, Schema& schema);
void readTriggers(const CatalogueContext& context, Schema& schema);
void readOtherObjects(const CatalogueContext& context, Schema& schema);
void readPrivilegesAndDependencies(const CatalogueContext& context, Schema& schema);
// Collations, BLOB filters, legacy external functions and mappings.
void readExternalObjects(const CatalogueContext& context, Schema& schema);
