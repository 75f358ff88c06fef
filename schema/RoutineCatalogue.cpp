// Procedures, functions, packages and triggers.

#include "schema/CatalogueQuery.h"
#include "schema/CatalogueReads.h"

#include <QHash>

namespace {

// A stand-alone routine has an empty package, so its key starts with the dot: CALC on its own
// gives .CALC, CALC in package TAX gives TAX.CALC. The pass over the routines and the pass over
// their parameters both build the key here, or they would not meet.
QString routineKey(const QString& package, const QString& name) {
    return package + QLatin1Char('.') + name;
}

// Columns from `first` on: field source, mechanism, relation, field, null flag, default source,
// collation id, description.
void readParameterDetails(const CatalogueRow& row, int first, Parameter& parameter) {
    // The eight columns lie next to each other in both parameter queries and only their start
    // differs: 5 for procedures, 4 for functions. A column added among them in one query shifts
    // the rest, so both SELECT lists and these offsets change together.
    parameter.fieldSource = row.name(first);
    parameter.typeOf = row.integer(first + 1) == 1;
    parameter.typeOfRelation = row.name(first + 2);
    parameter.typeOfColumn = row.name(first + 3);
    parameter.notNull = row.integer(first + 4) != 0;
    parameter.defaultSource = row.text(first + 5);
    // Optional, so that a parameter without a collation of its own stays distinct from one whose
    // collation id is 0.
    parameter.collationId = row.optionalInteger(first + 6);
    parameter.description = row.text(first + 7);
}

// The columns procedures and functions share, in this order: name, package, owner, source,
// engine, entry point, private flag, system flag, description, SQL SECURITY.
Routine routineOf(const CatalogueRow& row, RoutineKind kind) {
    // Reads by position, so the first ten columns of both SELECT lists must keep this order; a
    // column for one kind only goes after them, as the deterministic flag of functions does at 10.
    Routine routine;
    routine.kind = kind;
    routine.name = row.name(0);
    routine.package = row.name(1);
    routine.owner = row.name(2);
    routine.source = row.text(3);
    routine.engine = row.name(4);
    routine.entryPoint = row.text(5);
    routine.privateToPackage = row.integer(6) != 0;
    routine.system = row.integer(7) != 0;
    routine.description = row.text(8);
    routine.sqlSecurityDefiner = sqlSecurityOf(row, 9);
    return routine;
}

// Works in two passes: the first query fills schema.routines and notes each position in byKey, the
// second attaches the parameters by looking the position up. Positions are kept rather than
// pointers because push_back may move the routines to new memory.
void readProcedures(const CatalogueContext& context, Schema& schema,
                    QHash<QString, std::size_t>& byKey) {
    forEachCatalogueRow(
        context.database, context.transaction,
        QStringLiteral("SELECT RDB$PROCEDURE_NAME, RDB$PACKAGE_NAME, RDB$OWNER_NAME, "
                       "IIF(COALESCE(RDB$SYSTEM_FLAG, 0) = 0, RDB$PROCEDURE_SOURCE, NULL), "
                       "RDB$ENGINE_NAME, RDB$ENTRYPOINT, COALESCE(RDB$PRIVATE_FLAG, 0), "
                       "COALESCE(RDB$SYSTEM_FLAG, 0), RDB$DESCRIPTION, %1 "
                       "FROM RDB$PROCEDURES ORDER BY RDB$PACKAGE_NAME, RDB$PROCEDURE_NAME")
            .arg(sqlSecurityColumn(context, "RDB$PROCEDURES")),
        [&](const CatalogueRow& row) {
            Routine routine = routineOf(row, RoutineKind::Procedure);
            // Before push_back, size() is the position the new routine is about to get: 0 for the
            // first, 1 for the second. The key also has to be built before the move below, which
            // may empty the name and package.
            byKey.insert(QLatin1String("P") + routineKey(routine.package, routine.name),
                         schema.routines.size());
            schema.routines.push_back(std::move(routine));
        });
    // Sorted by parameter type before number, so a procedure's input parameters, type 0, precede
    // its output ones in the list.
    forEachCatalogueRow(
        context.database, context.transaction,
        QStringLiteral("SELECT RDB$PROCEDURE_NAME, RDB$PACKAGE_NAME, RDB$PARAMETER_NAME, "
                       "RDB$PARAMETER_NUMBER, RDB$PARAMETER_TYPE, RDB$FIELD_SOURCE, "
                       "RDB$PARAMETER_MECHANISM, RDB$RELATION_NAME, RDB$FIELD_NAME, "
                       "RDB$NULL_FLAG, RDB$DEFAULT_SOURCE, RDB$COLLATION_ID, RDB$DESCRIPTION "
                       "FROM RDB$PROCEDURE_PARAMETERS ORDER BY RDB$PACKAGE_NAME, "
                       "RDB$PROCEDURE_NAME, RDB$PARAMETER_TYPE, RDB$PARAMETER_NUMBER"),
        [&](const CatalogueRow& row) {
            const auto found =
                byKey.constFind(QLatin1String("P") + routineKey(row.name(1), row.name(0)));
            // No routine was read under that key, so there is nothing to attach the parameter to.
            if (found == byKey.cend()) {
                return;
            }
            Parameter parameter;
            parameter.name = row.name(2);
            parameter.position = static_cast<int>(row.integer(3));
            parameter.output = row.integer(4) != 0;
            readParameterDetails(row, 5, parameter);
            schema.routines[*found].parameters.push_back(std::move(parameter));
        });
}

// Uses the same two passes and the same map as readProcedures(), with F in place of P before the
// key, so a procedure and a function both called CALC keep separate entries.
void readFunctions(const CatalogueContext& context, Schema& schema,
                   QHash<QString, std::size_t>& byKey) {
    // Legacy external functions (DECLARE EXTERNAL FUNCTION) describe their arguments otherwise
    // and are left out.
    forEachCatalogueRow(
        context.database, context.transaction,
        QStringLiteral("SELECT RDB$FUNCTION_NAME, RDB$PACKAGE_NAME, RDB$OWNER_NAME, "
                       "IIF(COALESCE(RDB$SYSTEM_FLAG, 0) = 0, RDB$FUNCTION_SOURCE, NULL), "
                       "RDB$ENGINE_NAME, RDB$ENTRYPOINT, COALESCE(RDB$PRIVATE_FLAG, 0), "
                       "COALESCE(RDB$SYSTEM_FLAG, 0), RDB$DESCRIPTION, %1, "
                       "COALESCE(RDB$DETERMINISTIC_FLAG, 0) "
                       "FROM RDB$FUNCTIONS WHERE COALESCE(RDB$LEGACY_FLAG, 0) = 0 "
                       "ORDER BY RDB$PACKAGE_NAME, RDB$FUNCTION_NAME")
            .arg(sqlSecurityColumn(context, "RDB$FUNCTIONS")),
        [&](const CatalogueRow& row) {
            Routine routine = routineOf(row, RoutineKind::Function);
            routine.deterministic = row.integer(10) != 0;
            byKey.insert(QLatin1String("F") + routineKey(routine.package, routine.name),
                         schema.routines.size());
            schema.routines.push_back(std::move(routine));
        });
    // This query does not filter out legacy functions; their arguments arrive here too and are
    // dropped below, since no legacy function was put into byKey.
    forEachCatalogueRow(
        context.database, context.transaction,
        QStringLiteral("SELECT RDB$FUNCTION_NAME, RDB$PACKAGE_NAME, RDB$ARGUMENT_NAME, "
                       "RDB$ARGUMENT_POSITION, RDB$FIELD_SOURCE, RDB$ARGUMENT_MECHANISM, "
                       "RDB$RELATION_NAME, RDB$FIELD_NAME, RDB$NULL_FLAG, RDB$DEFAULT_SOURCE, "
                       "RDB$COLLATION_ID, RDB$DESCRIPTION FROM RDB$FUNCTION_ARGUMENTS "
                       "ORDER BY RDB$PACKAGE_NAME, RDB$FUNCTION_NAME, RDB$ARGUMENT_POSITION"),
        [&](const CatalogueRow& row) {
            const auto found =
                byKey.constFind(QLatin1String("F") + routineKey(row.name(1), row.name(0)));
            if (found == byKey.cend()) {
                return;
            }
            Parameter parameter;
            parameter.name = row.name(2);
            parameter.position = static_cast<int>(row.integer(3));
            // Starts at 4, one less than for procedures, as this query has no parameter type
            // column; output keeps its initial value.
            readParameterDetails(row, 4, parameter);
            // The reference holds because this pass appends to a routine's own parameters and not
            // to schema.routines.
            Routine& routine = schema.routines[*found];
            // The result is the argument without a name.
            if (row.isNull(2)) {
                routine.result = std::move(parameter);
            } else {
                routine.parameters.push_back(std::move(parameter));
            }
        });
}

// Packages are not linked to their routines by position: a routine carries its package's name and
// the two lists stand on their own. The script functions take an empty bodySource to mean that
// there is no body to write.
void readPackages(const CatalogueContext& context, Schema& schema) {
    forEachCatalogueRow(
        context.database, context.transaction,
        QStringLiteral("SELECT RDB$PACKAGE_NAME, RDB$OWNER_NAME, "
                       "IIF(COALESCE(RDB$SYSTEM_FLAG, 0) = 0, RDB$PACKAGE_HEADER_SOURCE, NULL), "
                       "IIF(COALESCE(RDB$SYSTEM_FLAG, 0) = 0, RDB$PACKAGE_BODY_SOURCE, NULL), "
                       "COALESCE(RDB$SYSTEM_FLAG, 0), RDB$DESCRIPTION, %1 "
                       "FROM RDB$PACKAGES ORDER BY RDB$PACKAGE_NAME")
            .arg(sqlSecurityColumn(context, "RDB$PACKAGES")),
        [&](const CatalogueRow& row) {
            Package package;
            package.name = row.name(0);
            package.owner = row.name(1);
            package.headerSource = row.text(2);
            package.bodySource = row.text(3);
            package.system = row.integer(4) != 0;
            package.description = row.text(5);
            package.sqlSecurityDefiner = sqlSecurityOf(row, 6);
            schema.packages.push_back(std::move(package));
        });
}

} // namespace

// One map serves both calls, and functions are appended after the procedures: after 12 procedures
// the first function is at 12. The positions hold only while nothing is inserted before them,
// removed or sorted, and the map is dropped on return.
void readRoutines(const CatalogueContext& context, Schema& schema) {
    QHash<QString, std::size_t> byKey;
    readProcedures(context, schema, byKey);
    readFunctions(context, schema, byKey);
    readPackages(context, schema);
}

// Takes one pass, as triggers have no parameters to attach. The SQL SECURITY column gets the
// prefix T. like the other columns of the outer table; if the expression does not name the column,
// replace() changes nothing. Rows come by relation, then sequence, then name, and the scripts keep
// that order within one kind of trigger.
void readTriggers(const CatalogueContext& context, Schema& schema) {
    // A check constraint's triggers belong to the constraint.
    forEachCatalogueRow(
        context.database, context.transaction,
        QStringLiteral("SELECT T.RDB$TRIGGER_NAME, T.RDB$RELATION_NAME, T.RDB$TRIGGER_TYPE, "
                       "COALESCE(T.RDB$TRIGGER_SEQUENCE, 0), COALESCE(T.RDB$TRIGGER_INACTIVE, 0), "
                       "COALESCE(T.RDB$SYSTEM_FLAG, 0), "
                       "IIF(COALESCE(T.RDB$SYSTEM_FLAG, 0) = 0, T.RDB$TRIGGER_SOURCE, NULL), "
                       "T.RDB$ENGINE_NAME, T.RDB$ENTRYPOINT, T.RDB$DESCRIPTION, %1 "
                       "FROM RDB$TRIGGERS T WHERE NOT EXISTS (SELECT 1 FROM "
                       "RDB$CHECK_CONSTRAINTS C WHERE C.RDB$TRIGGER_NAME = T.RDB$TRIGGER_NAME) "
                       "ORDER BY T.RDB$RELATION_NAME, T.RDB$TRIGGER_SEQUENCE, "
                       "T.RDB$TRIGGER_NAME")
            .arg(sqlSecurityColumn(context, "RDB$TRIGGERS")
                     .replace(QLatin1String("RDB$SQL_SECURITY"),
                              QLatin1String("T.RDB$SQL_SECURITY"))),
        [&](const CatalogueRow& row) {
            Trigger trigger;
            trigger.name = row.name(0);
            trigger.relation = row.name(1);
            // Held as unsigned 64 bits because databaseScript() masks bits 13 and 14 of it to tell
            // the kinds of trigger apart.
            trigger.type = static_cast<quint64>(row.integer(2));
            trigger.position = static_cast<int>(row.integer(3));
            trigger.inactive = row.integer(4) != 0;
            trigger.system = row.integer(5) != 0;
            trigger.source = row.text(6);
            trigger.engine = row.name(7);
            trigger.entryPoint = row.text(8);
            trigger.description = row.text(9);
            trigger.sqlSecurityDefiner = sqlSecurityOf(row, 10);
            schema.triggers.push_back(std::move(trigger));
        });
}
