/*
 * Loads a database's structure into a Schema by running catalogue queries inside one metadata
 * transaction. It first finds out which version-dependent columns the server has, since later
 * queries are put together from that answer, then lets one reader after another fill its part of
 * the same Schema. The name lookups are built last, over the finished lists. Privileges and
 * dependencies can be left out and added to the same Schema later; a sequence's value is read on
 * its own.
 */
#include "schema/SchemaReader.h"

#include "db/Database.h"
#include "db/DatabaseError.h"
#include "schema/CatalogueQuery.h"
#include "schema/CatalogueReads.h"
#include "schema/SqlName.h"

Schema readSchema(Database& database, bool withPrivilegesAndDependencies) {
    Schema schema;
    database.readMetadata([&](Transaction& transaction) {
        CatalogueContext context{database, transaction, {}};
        forEachCatalogueRow(
            database, transaction,
            QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) || '.' || TRIM(RDB$FIELD_NAME) "
                           "FROM RDB$RELATION_FIELDS WHERE RDB$FIELD_NAME IN "
                           "('RDB$SQL_SECURITY', 'RDB$CONDITION_SOURCE', 'RDB$PACKAGE_NAME', "
                           "'RDB$IDENTITY_TYPE', 'RDB$SYSTEM_PRIVILEGES', 'RDB$ACTIVE_FLAG')"),
            [&](const CatalogueRow& row) { context.optionalColumns.insert(row.name(0)); });
        // Throws before the readers below run their queries on these columns; an older server
        // would reject those with a message of its own.
        if (!context.has("RDB$PROCEDURES.RDB$PACKAGE_NAME") ||
            !context.has("RDB$RELATION_FIELDS.RDB$IDENTITY_TYPE")) {
            throw DatabaseError(
                QStringLiteral("Odczyt struktury wymaga bazy danych Firebirda 3 lub nowszego."));
        }
        forEachCatalogueRow(database, transaction,
                            QStringLiteral("SELECT D.RDB$CHARACTER_SET_NAME, D.RDB$DESCRIPTION, "
                                           "M.MON$SQL_DIALECT, COALESCE(D.RDB$LINGER, 0), %1 "
                                           "FROM RDB$DATABASE D CROSS JOIN MON$DATABASE M")
                                .arg(sqlSecurityColumn(context, "RDB$DATABASE")),
                            [&](const CatalogueRow& row) {
                                schema.characterSet =
                                    row.isNull(0) ? QStringLiteral("NONE") : row.name(0);
                                schema.description = row.text(1);
                                schema.dialect = static_cast<int>(row.integer(2, 3));
                                schema.linger = static_cast<int>(row.integer(3));
                                schema.sqlSecurityDefiner = sqlSecurityOf(row, 4);
                            });
        // Firebird 4's replication: the database's one publication, RDB$DEFAULT.
        if (context.has("RDB$PUBLICATIONS.RDB$ACTIVE_FLAG")) {
            // Run only when the column was found, as a server without these tables rejects a
            // statement that names them.
            forEachCatalogueRow(
                database, transaction,
                QStringLiteral("SELECT COALESCE(RDB$ACTIVE_FLAG, 0) FROM "
                               "RDB$PUBLICATIONS WHERE RDB$PUBLICATION_NAME = "
                               "'RDB$DEFAULT'"),
                [&](const CatalogueRow& row) { schema.publicationEnabled = row.integer(0) != 0; });
            forEachCatalogueRow(
                database, transaction,
                QStringLiteral("SELECT RDB$TABLE_NAME FROM RDB$PUBLICATION_TABLES WHERE "
                               "RDB$PUBLICATION_NAME = 'RDB$DEFAULT' ORDER BY RDB$TABLE_NAME"),
                [&](const CatalogueRow& row) { schema.publishedTables << row.name(0); });
        }
        readFields(context, schema);
        readRelations(context, schema);
        readIndicesAndConstraints(context, schema);
        readRoutines(context, schema);
        readTriggers(context, schema);
        readOtherObjects(context, schema);
        readExternalObjects(context, schema);
        if (withPrivilegesAndDependencies) {
            readPrivilegesAndDependencies(context, schema);
        }
    });
    // Has to follow all the readers: the lookups hold positions in the lists, and objects added
    // later would not be found by name.
    schema.buildLookups();
    return schema;
}

// Returns at once for a Schema that already has both parts, so it can be called again without
// running a query.
void completeSchema(Database& database, Schema& schema) {
    if (schema.hasPrivilegesAndDependencies) {
        return;
    }
    database.readMetadata([&](Transaction& transaction) {
        readPrivilegesAndDependencies(CatalogueContext{database, transaction, {}}, schema);
    });
}

// The name goes into the statement through sqlName(), in the form the connection's dialect wants,
// because an identifier cannot be passed as a parameter. The step of 0 returns the value without
// advancing the sequence.
qint64 readSequenceValue(Database& database, const QString& name) {
    qint64 value = 0;
    database.readMetadata([&](Transaction& transaction) {
        forEachCatalogueRow(database, transaction,
                            QStringLiteral("SELECT GEN_ID(%1, 0) FROM RDB$DATABASE")
                                .arg(sqlName(name, database.sqlDialect())),
                            [&](const CatalogueRow& row) { value = row.integer(0); });
    });
    return value;
}
