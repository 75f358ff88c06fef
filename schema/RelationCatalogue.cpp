// Domains, tables, views, their columns, indices and constraints.

#include "schema/CatalogueQuery.h"
#include "schema/CatalogueReads.h"

#include <QHash>

// Reads the fields in two passes: first the definitions, then the array bounds, which are attached
// through a name index built in the first pass. Implicit domains of columns are rows of the same
// table, so they land in the list beside the declared ones.
void readFields(const CatalogueContext& context, Schema& schema) {
    QHash<QString, std::size_t> byName;
    // The sources of system domains are never shown; leaving them out saves a blob read each.
    forEachCatalogueRow(
        context.database, context.transaction,
        QStringLiteral(
            "SELECT RDB$FIELD_NAME, RDB$FIELD_TYPE, RDB$FIELD_SUB_TYPE, RDB$FIELD_LENGTH, "
            "RDB$CHARACTER_LENGTH, RDB$FIELD_SCALE, RDB$FIELD_PRECISION, RDB$SEGMENT_LENGTH, "
            "RDB$CHARACTER_SET_ID, RDB$COLLATION_ID, COALESCE(RDB$SYSTEM_FLAG, 0), "
            "RDB$NULL_FLAG, "
            "IIF(COALESCE(RDB$SYSTEM_FLAG, 0) = 0, RDB$DEFAULT_SOURCE, NULL), "
            "IIF(COALESCE(RDB$SYSTEM_FLAG, 0) = 0, RDB$VALIDATION_SOURCE, NULL), "
            "IIF(COALESCE(RDB$SYSTEM_FLAG, 0) = 0, RDB$COMPUTED_SOURCE, NULL), "
            "IIF(COALESCE(RDB$SYSTEM_FLAG, 0) = 0, RDB$DESCRIPTION, NULL) "
            "FROM RDB$FIELDS ORDER BY RDB$FIELD_NAME"),
        [&](const CatalogueRow& row) {
            FieldDefinition field;
            field.name = row.name(0);
            field.type = static_cast<int>(row.integer(1));
            field.subType = static_cast<int>(row.integer(2));
            field.length = static_cast<int>(row.integer(3));
            // Character length, character set and collation keep null apart from 0, since 0 is a
            // valid id for the latter two.
            field.characterLength = row.optionalInteger(4);
            field.scale = static_cast<int>(row.integer(5));
            field.precision = static_cast<int>(row.integer(6));
            field.segmentLength = static_cast<int>(row.integer(7));
            field.characterSetId = row.optionalInteger(8);
            field.collationId = row.optionalInteger(9);
            field.system = row.integer(10) != 0;
            field.notNull = row.integer(11) != 0;
            field.defaultSource = row.text(12);
            field.checkSource = row.text(13);
            field.computedSource = row.text(14);
            field.description = row.text(15);
            // The size before the append is the index the field is about to get: 0 for the first
            // one in an empty list. This must precede the push_back, which moves the name away
            // with the field. Indices are stored rather than pointers because the vector may move
            // its elements as it grows.
            byName.insert(field.name, schema.fields.size());
            schema.fields.push_back(std::move(field));
        });
    forEachCatalogueRow(context.database, context.transaction,
                        QStringLiteral("SELECT RDB$FIELD_NAME, RDB$LOWER_BOUND, RDB$UPPER_BOUND "
                                       "FROM RDB$FIELD_DIMENSIONS "
                                       "ORDER BY RDB$FIELD_NAME, RDB$DIMENSION"),
                        [&](const CatalogueRow& row) {
                            const auto found = byName.constFind(row.name(0));
                            if (found != byName.cend()) {
                                // The rows come sorted by dimension, so an array declared [1:3,
                                // 0:4] ends up with the pairs (1, 3) and (0, 4) in that order.
                                // Bounds of a field that was not read are ignored.
                                schema.fields[*found].dimensions.emplace_back(
                                    static_cast<int>(row.integer(1)),
                                    static_cast<int>(row.integer(2)));
                            }
                        });
}

namespace {

// Null does not reach this function from readRelations, whose query replaces it with 1 for a
// relation with view BLR and 0 for one without. 0 and unknown numbers both count as a table.
RelationKind relationKindOf(qint64 type) {
    switch (type) {
    case 1:
        return RelationKind::View;
    case 2:
        return RelationKind::External;
    case 3:
        return RelationKind::Virtual;
    case 4:
        return RelationKind::TemporaryPreserve;
    case 5:
        return RelationKind::TemporaryDelete;
    default:
        return RelationKind::Table;
    }
}

} // namespace

// Gives the SELECT expression for a relation's SQL security, to be spliced into a query. The
// column name in it is unqualified, so the query must have just one RDB$SQL_SECURITY in scope.
QString sqlSecurityColumn(const CatalogueContext& context, const char* relation) {
    const QString column = QLatin1String(relation) + QLatin1String(".RDB$SQL_SECURITY");
    // Naming a column the catalogue lacks would make the whole query fail; NULL keeps the place in
    // the row, and sqlSecurityOf reads it as not set.
    if (!context.optionalColumns.contains(column)) {
        return QStringLiteral("NULL");
    }
    // The CASE has no ELSE on purpose of three outcomes: true gives 1, false gives 0, and null
    // meets neither condition and stays null.
    return QStringLiteral("CASE WHEN RDB$SQL_SECURITY THEN 1 WHEN NOT RDB$SQL_SECURITY THEN 0 END");
}

// The counterpart of sqlSecurityColumn: an empty optional means that nothing was set, which is
// different from an explicit false.
std::optional<bool> sqlSecurityOf(const CatalogueRow& row, int index) {
    if (row.isNull(index)) {
        return std::nullopt;
    }
    return row.integer(index) != 0;
}

// Relations are read first and their columns second, each column finding its relation through the
// name index. System relations are included, but their view sources are replaced by NULL in the
// query.
void readRelations(const CatalogueContext& context, Schema& schema) {
    QHash<QString, std::size_t> byName;
    forEachCatalogueRow(
        context.database, context.transaction,
        QStringLiteral("SELECT RDB$RELATION_NAME, "
                       "COALESCE(RDB$RELATION_TYPE, IIF(RDB$VIEW_BLR IS NULL, 0, 1)), "
                       "RDB$OWNER_NAME, RDB$EXTERNAL_FILE, COALESCE(RDB$SYSTEM_FLAG, 0), "
                       "IIF(COALESCE(RDB$SYSTEM_FLAG, 0) = 0, RDB$VIEW_SOURCE, NULL), "
                       "RDB$DESCRIPTION, %1, RDB$RELATION_ID FROM RDB$RELATIONS "
                       "ORDER BY RDB$RELATION_NAME")
            .arg(sqlSecurityColumn(context, "RDB$RELATIONS")),
        [&](const CatalogueRow& row) {
            Relation relation;
            relation.name = row.name(0);
            relation.kind = relationKindOf(row.integer(1));
            relation.owner = row.name(2);
            relation.externalFile = row.name(3);
            relation.system = row.integer(4) != 0;
            relation.viewSource = row.text(5);
            relation.description = row.text(6);
            // Index 7 is the place of the spliced-in expression; the relation id after it depends
            // on that expression being exactly one column.
            relation.sqlSecurityDefiner = sqlSecurityOf(row, 7);
            relation.id = static_cast<int>(row.integer(8));
            byName.insert(relation.name, schema.relations.size());
            schema.relations.push_back(std::move(relation));
        });
    forEachCatalogueRow(
        context.database, context.transaction,
        QStringLiteral("SELECT F.RDB$RELATION_NAME, F.RDB$FIELD_NAME, "
                       "COALESCE(F.RDB$FIELD_POSITION, 0), F.RDB$FIELD_SOURCE, "
                       "F.RDB$NULL_FLAG, F.RDB$DEFAULT_SOURCE, F.RDB$COLLATION_ID, "
                       "F.RDB$IDENTITY_TYPE, F.RDB$GENERATOR_NAME, F.RDB$DESCRIPTION "
                       "FROM RDB$RELATION_FIELDS F "
                       "ORDER BY F.RDB$RELATION_NAME, F.RDB$FIELD_POSITION, F.RDB$FIELD_NAME"),
        [&](const CatalogueRow& row) {
            // A column whose relation is not in the index is skipped rather than given a relation
            // of its own.
            const auto found = byName.constFind(row.name(0));
            if (found == byName.cend()) {
                return;
            }
            Column column;
            column.name = row.name(1);
            column.position = static_cast<int>(row.integer(2));
            // Names the row of RDB$FIELDS that holds the column's type, be it a declared domain or
            // an implicit one, so the type itself is found among the fields of readFields.
            column.fieldSource = row.name(3);
            // This is the column's own flag; one set on its domain is kept in
            // FieldDefinition::notNull, so both have to be looked at to know whether nulls are
            // allowed.
            column.notNull = row.integer(4) != 0;
            column.defaultSource = row.text(5);
            column.collationId = row.optionalInteger(6);
            // Left empty for a column that is no identity, so that 0 can stand as a type.
            column.identityType = row.optionalInteger(7);
            column.identitySequence = row.name(8);
            column.description = row.text(9);
            // Rows are sorted by position and, where positions tie, by name, so the columns are
            // appended in a settled order.
            schema.relations[*found].columns.push_back(std::move(column));
        });
}

// Four queries in two pairs: indices and then their segments, constraints and then their check
// triggers. The second of each pair looks names up in the index built by the first, so the order
// within a pair must hold.
void readIndicesAndConstraints(const CatalogueContext& context, Schema& schema) {
    QHash<QString, std::size_t> byName;
    forEachCatalogueRow(
        context.database, context.transaction,
        QStringLiteral("SELECT RDB$INDEX_NAME, RDB$RELATION_NAME, COALESCE(RDB$UNIQUE_FLAG, 0), "
                       "COALESCE(RDB$INDEX_TYPE, 0), COALESCE(RDB$INDEX_INACTIVE, 0), "
                       "COALESCE(RDB$SYSTEM_FLAG, 0), RDB$EXPRESSION_SOURCE, RDB$DESCRIPTION, "
                       "%1 FROM RDB$INDICES ORDER BY RDB$RELATION_NAME, RDB$INDEX_NAME")
            .arg(context.columnOrNull("RDB$INDICES.RDB$CONDITION_SOURCE", "RDB$CONDITION_SOURCE")),
        [&](const CatalogueRow& row) {
            Index index;
            index.name = row.name(0);
            index.relation = row.name(1);
            index.unique = row.integer(2) != 0;
            index.descending = row.integer(3) != 0;
            index.inactive = row.integer(4) != 0;
            index.system = row.integer(5) != 0;
            index.expressionSource = row.text(6);
            index.description = row.text(7);
            // Where the catalogue has no condition column, the query supplies NULL in this place.
            index.conditionSource = row.text(8);
            byName.insert(index.name, schema.indices.size());
            schema.indices.push_back(std::move(index));
        });
    forEachCatalogueRow(context.database, context.transaction,
                        QStringLiteral("SELECT RDB$INDEX_NAME, RDB$FIELD_NAME "
                                       "FROM RDB$INDEX_SEGMENTS "
                                       "ORDER BY RDB$INDEX_NAME, RDB$FIELD_POSITION"),
                        [&](const CatalogueRow& row) {
                            const auto found = byName.constFind(row.name(0));
                            if (found != byName.cend()) {
                                // Segments come in field position order, which is the key order of
                                // the index. An index on an expression has no segments, so its
                                // column list stays empty and expressionSource describes it.
                                schema.indices[*found].columns << row.name(1);
                            }
                        });

    // In the catalogue's own order, which is the order they were made in: a script that makes
    // them in that order gives a database whose catalogue lists them alike.
    QHash<QString, std::size_t> constraintsByName;
    // The LEFT JOIN keeps constraints that refer to nothing, such as primary keys and checks, with
    // nulls in the last three columns; an inner join would leave foreign keys only. Adding an
    // ORDER BY would lose the order of making.
    forEachCatalogueRow(
        context.database, context.transaction,
        QStringLiteral("SELECT C.RDB$CONSTRAINT_NAME, C.RDB$CONSTRAINT_TYPE, "
                       "C.RDB$RELATION_NAME, C.RDB$INDEX_NAME, R.RDB$CONST_NAME_UQ, "
                       "R.RDB$UPDATE_RULE, R.RDB$DELETE_RULE "
                       "FROM RDB$RELATION_CONSTRAINTS C "
                       "LEFT JOIN RDB$REF_CONSTRAINTS R "
                       "ON R.RDB$CONSTRAINT_NAME = C.RDB$CONSTRAINT_NAME"),
        [&](const CatalogueRow& row) {
            Constraint constraint;
            constraint.name = row.name(0);
            const QString type = row.name(1);
            // Check is the fallback, so a type text other than the four compared here is also
            // taken for a check.
            constraint.kind = type == QLatin1String("PRIMARY KEY")   ? ConstraintKind::PrimaryKey
                              : type == QLatin1String("UNIQUE")      ? ConstraintKind::Unique
                              : type == QLatin1String("FOREIGN KEY") ? ConstraintKind::ForeignKey
                              : type == QLatin1String("NOT NULL")    ? ConstraintKind::NotNull
                                                                     : ConstraintKind::Check;
            constraint.relation = row.name(2);
            constraint.indexName = row.name(3);
            constraint.referencedConstraint = row.name(4);
            constraint.updateRule = row.name(5);
            constraint.deleteRule = row.name(6);
            constraintsByName.insert(constraint.name, schema.constraints.size());
            schema.constraints.push_back(std::move(constraint));
        });
    // A check constraint's two triggers (before insert, before update) hold the same source.
    forEachCatalogueRow(
        context.database, context.transaction,
        QStringLiteral("SELECT C.RDB$CONSTRAINT_NAME, T.RDB$TRIGGER_NAME, T.RDB$TRIGGER_TYPE, "
                       "T.RDB$TRIGGER_SOURCE FROM RDB$CHECK_CONSTRAINTS C "
                       "JOIN RDB$TRIGGERS T ON T.RDB$TRIGGER_NAME = C.RDB$TRIGGER_NAME "
                       "ORDER BY T.RDB$TRIGGER_NAME"),
        [&](const CatalogueRow& row) {
            // RDB$CHECK_CONSTRAINTS also holds rows for NOT NULL constraints, with a column name
            // in place of the trigger's. The join to RDB$TRIGGERS is what keeps those from being
            // taken for triggers.
            const auto found = constraintsByName.constFind(row.name(0));
            if (found == constraintsByName.cend()) {
                return;
            }
            Constraint& constraint = schema.constraints[*found];
            // Each joined trigger is listed, whatever its type: objectOfDependency needs the names
            // to lead a trigger's records back to the constraint's table.
            constraint.checkTriggers << row.name(1);
            // Type 1 is the before insert trigger. With a type 1 and a type 3 trigger, both names
            // are listed but the source is stored once, from the first.
            if (row.integer(2) == 1) {
                constraint.checkSource = row.text(3);
            }
        });
}
