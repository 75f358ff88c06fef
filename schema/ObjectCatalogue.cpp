// Sequences, exceptions, roles, privileges, dependencies, character sets and collations.

#include "schema/CatalogueQuery.h"
#include "schema/CatalogueReads.h"

void readOtherObjects(const CatalogueContext& context, Schema& schema) {
    Database& database = context.database;
    Transaction& transaction = context.transaction;
    forEachCatalogueRow(
        database, transaction,
        QStringLiteral("SELECT RDB$GENERATOR_NAME, COALESCE(RDB$INITIAL_VALUE, 0), "
                       "COALESCE(RDB$GENERATOR_INCREMENT, 1), COALESCE(RDB$SYSTEM_FLAG, 0), "
                       "RDB$DESCRIPTION FROM RDB$GENERATORS ORDER BY RDB$GENERATOR_NAME"),
        [&](const CatalogueRow& row) {
            schema.sequences.push_back(
                {row.name(0), row.integer(1), row.integer(2), row.integer(3) != 0, row.text(4)});
        });
    forEachCatalogueRow(database, transaction,
                        QStringLiteral("SELECT RDB$EXCEPTION_NAME, RDB$MESSAGE, "
                                       "COALESCE(RDB$SYSTEM_FLAG, 0), RDB$DESCRIPTION "
                                       "FROM RDB$EXCEPTIONS ORDER BY RDB$EXCEPTION_NAME"),
                        [&](const CatalogueRow& row) {
                            schema.exceptions.push_back(
                                {row.name(0), row.text(1), row.integer(2) != 0, row.text(3)});
                        });
    forEachCatalogueRow(
        database, transaction,
        QStringLiteral("SELECT RDB$ROLE_NAME, RDB$OWNER_NAME, "
                       "COALESCE(RDB$SYSTEM_FLAG, 0), RDB$DESCRIPTION "
                       "FROM RDB$ROLES ORDER BY RDB$ROLE_NAME"),
        [&](const CatalogueRow& row) {
            schema.roles.push_back({row.name(0), row.name(1), row.integer(2) != 0, row.text(3)});
        });
    forEachCatalogueRow(
        database, transaction,
        QStringLiteral("SELECT RDB$USER, COALESCE(RDB$USER_TYPE, 8), RDB$GRANTOR, "
                       "RDB$PRIVILEGE, COALESCE(RDB$GRANT_OPTION, 0), RDB$RELATION_NAME, "
                       "COALESCE(RDB$OBJECT_TYPE, 0), RDB$FIELD_NAME FROM RDB$USER_PRIVILEGES "
                       "ORDER BY RDB$RELATION_NAME, RDB$USER, RDB$FIELD_NAME, RDB$PRIVILEGE"),
        [&](const CatalogueRow& row) {
            const QString privilege = row.name(3);
            schema.privileges.push_back({row.name(0), static_cast<int>(row.integer(1)), row.name(2),
                                         privilege.isEmpty() ? QChar() : privilege.at(0),
                                         static_cast<int>(row.integer(4)), row.name(5),
                                         static_cast<int>(row.integer(6)), row.name(7)});
        });
    forEachCatalogueRow(database, transaction,
                        QStringLiteral("SELECT DISTINCT RDB$DEPENDENT_NAME, RDB$DEPENDENT_TYPE, "
                                       "RDB$DEPENDED_ON_NAME, RDB$DEPENDED_ON_TYPE, RDB$FIELD_NAME "
                                       "FROM RDB$DEPENDENCIES"),
                        [&](const CatalogueRow& row) {
                            schema.dependencies.push_back(
                                {row.name(0), static_cast<int>(row.integer(1)), row.name(2),
                                 static_cast<int>(row.integer(3)), row.name(4)});
                        });
    forEachCatalogueRow(database, transaction,
                        QStringLiteral("SELECT RDB$CHARACTER_SET_ID, RDB$CHARACTER_SET_NAME, "
                                       "COALESCE(RDB$BYTES_PER_CHARACTER, 1), "
                                       "RDB$DEFAULT_COLLATE_NAME FROM RDB$CHARACTER_SETS"),
                        [&](const CatalogueRow& row) {
                            schema.characterSets.push_back(
                                {static_cast<int>(row.integer(0)), row.name(1),
                                 static_cast<int>(row.integer(2)), row.name(3)});
                        });
    forEachCatalogueRow(database, transaction,
                        QStringLiteral("SELECT RDB$CHARACTER_SET_ID, RDB$COLLATION_ID, "
                                       "RDB$COLLATION_NAME FROM RDB$COLLATIONS"),
                        [&](const CatalogueRow& row) {
                            schema.collations.push_back({static_cast<int>(row.integer(0)),
                                                         static_cast<int>(row.integer(1)),
                                                         row.name(2)});
                        });
}
