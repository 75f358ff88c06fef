// Sequences, exceptions, roles, privileges, dependencies, character sets and collations.

#include "schema/CatalogueQuery.h"
#include "schema/CatalogueReads.h"

namespace {

// The names of the bits set in RDB$SYSTEM_PRIVILEGES (in hexadecimal, bit n in byte n / 8), in
// the order of Firebird's list of system privileges (src/jrd/SystemPrivileges.h); bit 0 is none.
QStringList systemPrivilegeNames(const QString& hex) {
    // An entry's position is its bit number, so entries must not be reordered or removed; a new
    // privilege goes at the index of its bit. The null at 0 keeps USER_MANAGEMENT at bit 1.
    static const char* const names[] = {nullptr,
                                        "USER_MANAGEMENT",
                                        "READ_RAW_PAGES",
                                        "CREATE_USER_TYPES",
                                        "USE_NBACKUP_UTILITY",
                                        "CHANGE_SHUTDOWN_MODE",
                                        "TRACE_ANY_ATTACHMENT",
                                        "MONITOR_ANY_ATTACHMENT",
                                        "ACCESS_SHUTDOWN_DATABASE",
                                        "CREATE_DATABASE",
                                        "DROP_DATABASE",
                                        "USE_GBAK_UTILITY",
                                        "USE_GSTAT_UTILITY",
                                        "USE_GFIX_UTILITY",
                                        "IGNORE_DB_TRIGGERS",
                                        "CHANGE_HEADER_SETTINGS",
                                        "SELECT_ANY_OBJECT_IN_DATABASE",
                                        "ACCESS_ANY_OBJECT_IN_DATABASE",
                                        "MODIFY_ANY_OBJECT_IN_DATABASE",
                                        "CHANGE_MAPPING_RULES",
                                        "USE_GRANTED_BY_CLAUSE",
                                        "GRANT_REVOKE_ON_ANY_OBJECT",
                                        "GRANT_REVOKE_ANY_DDL_RIGHT",
                                        "CREATE_PRIVILEGED_ROLES",
                                        "GET_DBCRYPT_INFO",
                                        "MODIFY_EXT_CONN_POOL",
                                        "REPLICATE_INTO_DATABASE",
                                        "PROFILE_ANY_ATTACHMENT"};
    // The value "0201" decodes to the bytes 0x02 and 0x01. Bit 1 lies in byte 0 and gives
    // USER_MANAGEMENT; bit 8 lies in byte 1, at shift 0, and gives ACCESS_SHUTDOWN_DATABASE.
    const QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
    QStringList privileges;
    // Starts at 1 because entry 0 has no name. Bits beyond the end of the table are passed over
    // without notice.
    for (std::size_t bit = 1; bit < std::size(names); ++bit) {
        const auto byte = static_cast<qsizetype>(bit / 8);
        // The size is tested before the byte is read, so a short or empty value is allowed: bits
        // past its end count as clear. Bit 27, for instance, needs a fourth byte.
        if (byte < bytes.size() && (static_cast<unsigned char>(bytes[byte]) >> (bit % 8) & 1u)) {
            privileges << QLatin1String(names[bit]);
        }
    }
    return privileges;
}

} // namespace

// Appends sequences, exceptions and roles to the schema without clearing the lists first, so it
// expects them to be empty; a second call on the same schema would list each object twice. The
// three queries do not depend on one another.
void readOtherObjects(const CatalogueContext& context, Schema& schema) {
    Database& database = context.database;
    Transaction& transaction = context.transaction;
    forEachCatalogueRow(
        database, transaction,
        QStringLiteral("SELECT RDB$GENERATOR_NAME, COALESCE(RDB$INITIAL_VALUE, 0), "
                       "COALESCE(RDB$GENERATOR_INCREMENT, 1), COALESCE(RDB$SYSTEM_FLAG, 0), "
                       "RDB$DESCRIPTION, RDB$OWNER_NAME FROM RDB$GENERATORS "
                       "ORDER BY RDB$GENERATOR_NAME"),
        [&](const CatalogueRow& row) {
            // The values fill the structure by position, and the row indices follow the SELECT
            // list, so a change to either order has to be made in both. A missing initial value
            // has become 0 and a missing increment 1 in the query; the empty braces leave one
            // member at its default.
            schema.sequences.push_back({row.name(0),
                                        row.integer(1),
                                        row.integer(2),
                                        row.integer(3) != 0,
                                        row.text(4),
                                        {},
                                        row.name(5)});
        });
    forEachCatalogueRow(database, transaction,
                        QStringLiteral("SELECT RDB$EXCEPTION_NAME, RDB$MESSAGE, "
                                       "COALESCE(RDB$SYSTEM_FLAG, 0), RDB$DESCRIPTION, "
                                       "RDB$OWNER_NAME FROM RDB$EXCEPTIONS "
                                       "ORDER BY RDB$EXCEPTION_NAME"),
                        [&](const CatalogueRow& row) {
                            schema.exceptions.push_back({row.name(0), row.text(1),
                                                         row.integer(2) != 0, row.text(3),
                                                         row.name(4)});
                        });
    // The system privileges are asked for only where the catalogue has that column, because a
    // query naming an unknown column is rejected as a whole. NULL stands in otherwise, which keeps
    // five columns in the row and the indices below valid. The value is hex-encoded because it is
    // binary and systemPrivilegeNames works from text.
    forEachCatalogueRow(database, transaction,
                        QStringLiteral("SELECT RDB$ROLE_NAME, RDB$OWNER_NAME, "
                                       "COALESCE(RDB$SYSTEM_FLAG, 0), RDB$DESCRIPTION, %1 "
                                       "FROM RDB$ROLES ORDER BY RDB$ROLE_NAME")
                            .arg(context.has("RDB$ROLES.RDB$SYSTEM_PRIVILEGES")
                                     ? QStringLiteral("HEX_ENCODE(RDB$SYSTEM_PRIVILEGES)")
                                     : QStringLiteral("NULL")),
                        [&](const CatalogueRow& row) {
                            schema.roles.push_back({row.name(0), row.name(1), row.integer(2) != 0,
                                                    row.text(3),
                                                    systemPrivilegeNames(row.name(4))});
                        });
}

// Unlike the other readers here, this one can be run again on the same schema: it empties both
// lists and fills them anew. objectsUsedBy and objectsUsing find nothing until it has run.
void readPrivilegesAndDependencies(const CatalogueContext& context, Schema& schema) {
    Database& database = context.database;
    Transaction& transaction = context.transaction;
    schema.privileges.clear();
    schema.dependencies.clear();
    // A null user type is read as 8, a null object type as 0 and a null grant option as 0. The
    // grant option stays a number in the result instead of being folded into yes or no.
    forEachCatalogueRow(
        database, transaction,
        QStringLiteral("SELECT RDB$USER, COALESCE(RDB$USER_TYPE, 8), RDB$GRANTOR, "
                       "RDB$PRIVILEGE, COALESCE(RDB$GRANT_OPTION, 0), RDB$RELATION_NAME, "
                       "COALESCE(RDB$OBJECT_TYPE, 0), RDB$FIELD_NAME FROM RDB$USER_PRIVILEGES "
                       "ORDER BY RDB$RELATION_NAME, RDB$USER, RDB$FIELD_NAME, RDB$PRIVILEGE"),
        [&](const CatalogueRow& row) {
            const QString privilege = row.name(3);
            // The privilege is kept as its first character. An empty string has no position 0 to
            // read, so it becomes a null QChar.
            schema.privileges.push_back({row.name(0), static_cast<int>(row.integer(1)), row.name(2),
                                         privilege.isEmpty() ? QChar() : privilege.at(0),
                                         static_cast<int>(row.integer(4)), row.name(5),
                                         static_cast<int>(row.integer(6)), row.name(7)});
        });
    // DISTINCT drops rows that agree in all five columns. The field name is one of them, so an
    // object using two columns of a table still has two records; sortedUnique in Dependencies.cpp
    // folds these later. No order is asked for, as the lists built from the records are sorted
    // there.
    forEachCatalogueRow(database, transaction,
                        QStringLiteral("SELECT DISTINCT RDB$DEPENDENT_NAME, RDB$DEPENDENT_TYPE, "
                                       "RDB$DEPENDED_ON_NAME, RDB$DEPENDED_ON_TYPE, RDB$FIELD_NAME "
                                       "FROM RDB$DEPENDENCIES"),
                        [&](const CatalogueRow& row) {
                            schema.dependencies.push_back(
                                {row.name(0), static_cast<int>(row.integer(1)), row.name(2),
                                 static_cast<int>(row.integer(3)), row.name(4)});
                        });
    // Set last, after both reads have come back, so that the flag does not announce lists that are
    // still being filled.
    schema.hasPrivilegesAndDependencies = true;
}

// Appends to its lists without clearing them, so they should be empty on entry. The order of the
// queries matters in one place: the external functions must be in the schema before their
// arguments are read, since each argument is attached to a function already listed.
void readExternalObjects(const CatalogueContext& context, Schema& schema) {
    Database& database = context.database;
    Transaction& transaction = context.transaction;
    forEachCatalogueRow(database, transaction,
                        QStringLiteral("SELECT RDB$CHARACTER_SET_ID, RDB$CHARACTER_SET_NAME, "
                                       "COALESCE(RDB$BYTES_PER_CHARACTER, 1), "
                                       "RDB$DEFAULT_COLLATE_NAME, RDB$DESCRIPTION "
                                       "FROM RDB$CHARACTER_SETS ORDER BY RDB$CHARACTER_SET_ID"),
                        [&](const CatalogueRow& row) {
                            schema.characterSets.push_back(
                                {static_cast<int>(row.integer(0)), row.name(1),
                                 static_cast<int>(row.integer(2)), row.name(3), row.text(4)});
                        });
    // In the catalogue's own order, the order they were made in.
    forEachCatalogueRow(
        database, transaction,
        QStringLiteral("SELECT RDB$CHARACTER_SET_ID, RDB$COLLATION_ID, RDB$COLLATION_NAME, "
                       "COALESCE(RDB$SYSTEM_FLAG, 0), RDB$BASE_COLLATION_NAME, "
                       "COALESCE(RDB$COLLATION_ATTRIBUTES, 0), "
                       "IIF(COALESCE(RDB$SYSTEM_FLAG, 0) = 0, RDB$SPECIFIC_ATTRIBUTES, NULL), "
                       "RDB$DESCRIPTION FROM RDB$COLLATIONS"),
        [&](const CatalogueRow& row) {
            // A collation id is unique only within its character set, so it takes both ids
            // together to find a collation. The specific attributes are fetched for user
            // collations only; for system ones the query returns NULL in their place.
            schema.collations.push_back(
                {static_cast<int>(row.integer(0)), static_cast<int>(row.integer(1)), row.name(2),
                 row.integer(3) != 0, row.name(4), static_cast<int>(row.integer(5)), row.text(6),
                 row.text(7)});
        });
    forEachCatalogueRow(
        database, transaction,
        QStringLiteral("SELECT RDB$FUNCTION_NAME, RDB$INPUT_SUB_TYPE, RDB$OUTPUT_SUB_TYPE, "
                       "RDB$ENTRYPOINT, RDB$MODULE_NAME, RDB$DESCRIPTION FROM RDB$FILTERS "
                       "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY RDB$FUNCTION_NAME"),
        [&](const CatalogueRow& row) {
            schema.filters.push_back({row.name(0), static_cast<int>(row.integer(1)),
                                      static_cast<int>(row.integer(2)), row.name(3), row.name(4),
                                      row.text(5)});
        });
    // The legacy flag picks out functions declared as external in the old UDF style; functions
    // written in PSQL do not carry it and stay out of this list.
    forEachCatalogueRow(
        database, transaction,
        QStringLiteral("SELECT RDB$FUNCTION_NAME, RDB$ENTRYPOINT, RDB$MODULE_NAME, "
                       "COALESCE(RDB$RETURN_ARGUMENT, 0), RDB$DESCRIPTION FROM RDB$FUNCTIONS "
                       "WHERE RDB$LEGACY_FLAG = 1 AND COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
                       "ORDER BY RDB$FUNCTION_NAME"),
        [&](const CatalogueRow& row) {
            // The empty braces are the argument list, which the next query fills. The return
            // argument is the position of the argument that carries the result.
            schema.externalFunctions.push_back({row.name(0),
                                                row.name(1),
                                                row.name(2),
                                                static_cast<int>(row.integer(3)),
                                                {},
                                                row.text(4)});
        });
    // With no external function listed there is nothing to attach arguments to, so the query is
    // saved.
    if (!schema.externalFunctions.empty()) {
        // Functions outside a package have a null package name on both sides. A plain = between
        // two nulls is not true and would drop their arguments, hence IS NOT DISTINCT FROM.
        forEachCatalogueRow(
            database, transaction,
            QStringLiteral("SELECT A.RDB$FUNCTION_NAME, A.RDB$ARGUMENT_POSITION, "
                           "COALESCE(A.RDB$MECHANISM, 1), A.RDB$FIELD_TYPE, "
                           "COALESCE(A.RDB$FIELD_SUB_TYPE, 0), A.RDB$FIELD_LENGTH, "
                           "A.RDB$CHARACTER_LENGTH, COALESCE(A.RDB$FIELD_SCALE, 0), "
                           "COALESCE(A.RDB$FIELD_PRECISION, 0), A.RDB$CHARACTER_SET_ID "
                           "FROM RDB$FUNCTION_ARGUMENTS A JOIN RDB$FUNCTIONS F "
                           "ON F.RDB$FUNCTION_NAME = A.RDB$FUNCTION_NAME "
                           "AND F.RDB$PACKAGE_NAME IS NOT DISTINCT FROM A.RDB$PACKAGE_NAME "
                           "WHERE F.RDB$LEGACY_FLAG = 1 "
                           "ORDER BY A.RDB$FUNCTION_NAME, A.RDB$ARGUMENT_POSITION"),
            [&](const CatalogueRow& row) {
                const QString name = row.name(0);
                // The query does not leave out system functions, but the list does; arguments of a
                // function that is not in the list match nothing here and are dropped.
                for (ExternalFunction& function : schema.externalFunctions) {
                    if (function.name != name) {
                        continue;
                    }
                    ExternalFunctionArgument argument;
                    argument.position = static_cast<int>(row.integer(1));
                    argument.mechanism = static_cast<int>(row.integer(2));
                    argument.type.type = static_cast<int>(row.integer(3));
                    argument.type.subType = static_cast<int>(row.integer(4));
                    argument.type.length = static_cast<int>(row.integer(5));
                    // Null has to stay apart from 0 here and for the character set below, where 0
                    // is a real id, that of NONE.
                    argument.type.characterLength = row.optionalInteger(6);
                    argument.type.scale = static_cast<int>(row.integer(7));
                    argument.type.precision = static_cast<int>(row.integer(8));
                    argument.type.characterSetId = row.optionalInteger(9);
                    // Rows arrive ordered by position, so appending leaves each function's
                    // arguments in position order.
                    function.arguments.push_back(std::move(argument));
                }
            });
    }
    forEachCatalogueRow(
        database, transaction,
        QStringLiteral("SELECT RDB$MAP_NAME, RDB$MAP_USING, RDB$MAP_PLUGIN, RDB$MAP_DB, "
                       "RDB$MAP_FROM_TYPE, RDB$MAP_FROM, COALESCE(RDB$MAP_TO_TYPE, 0), "
                       "RDB$MAP_TO, RDB$DESCRIPTION FROM RDB$AUTH_MAPPING "
                       "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY RDB$MAP_NAME"),
        [&](const CatalogueRow& row) {
            // Only mappings without the system flag get here. The source type is read as a name
            // but the target type as a number, with null taken as 0.
            schema.mappings.push_back({row.name(0), row.name(1), row.name(2), row.name(3),
                                       row.name(4), row.name(5), static_cast<int>(row.integer(6)),
                                       row.name(7), row.text(8)});
        });
}
