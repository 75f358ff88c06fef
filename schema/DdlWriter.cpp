/*
 * Turns the catalogue records of a Firebird schema into DDL text, and does so without changing the
 * schema or keeping state between calls. The writer holds only a reference to the Schema, which
 * must outlive it, and uses it to follow the names stored in one record to others: a column to its
 * field, a constraint to its index, an identity to its sequence. Statements are assembled from
 * shared pieces, with name() for identifiers, typeOf() and collationClause() for types, and
 * trimmedSource() for stored source text. createTable() writes only primary key and unique
 * constraints, so foreignKey() and checkConstraint() statements have to run after the tables they
 * alter exist.
 */
#include "schema/DdlWriter.h"

#include "schema/SqlName.h"

#include <map>

namespace {

// Expects one of the four exact numeric codes that typeOf() groups together, so the default branch
// is reached only for 26.
QString integerTypeName(int type) {
    switch (type) {
    case 7:
        return QStringLiteral("SMALLINT");
    case 8:
        return QStringLiteral("INTEGER");
    case 16:
        return QStringLiteral("BIGINT");
    default:
        return QStringLiteral("INT128");
    }
}

// Supplies the precision when the field stores none, by the size of the storage type. The default
// covers 16, whose 64-bit integers hold 18 full decimal digits.
int defaultPrecision(int type) {
    switch (type) {
    case 7:
        return 4;
    case 8:
        return 9;
    case 26:
        return 38;
    case 27:
        // A dialect 1 NUMERIC or DECIMAL of more than 9 digits is a DOUBLE PRECISION with a
        // scale and no precision stored: 15 digits, as isql writes it.
        return 15;
    default:
        return 18;
    }
}

// The catalogue keeps the scale as a negative power of ten, while DDL wants the count of decimals,
// hence the sign change. Type 8 with precision 0 and scale -2 gives "NUMERIC(9, 2)".
QString exactNumeric(const FieldDefinition& field, const char* name) {
    const int precision = field.precision > 0 ? field.precision : defaultPrecision(field.type);
    return QStringLiteral("%1(%2, %3)").arg(QLatin1String(name)).arg(precision).arg(-field.scale);
}

} // namespace

// The two ends are treated differently: all white space goes from the end, but only line breaks
// from the start, so the indentation of the first line survives. "\n  A + B \n" becomes "  A + B".
QString trimmedSource(const QString& source) {
    qsizetype end = source.size();
    while (end > 0 && source.at(end - 1).isSpace()) {
        --end;
    }
    qsizetype begin = 0;
    // The end was moved first, so a source of nothing but white space already has end at 0; the
    // begin < end test then stops at once and the result is empty.
    while (begin < end &&
           (source.at(begin) == QLatin1Char('\n') || source.at(begin) == QLatin1Char('\r'))) {
        ++begin;
    }
    return source.mid(begin, end - begin);
}

// The dialect is handed on because SQL dialect 1 has no double-quoted identifiers, so the same
// name may need different spelling in the two dialects.
QString DdlWriter::name(const QString& name) const {
    return sqlName(name, schema_.dialect);
}

// Builds the type in a fixed order: base type, array bounds, then character set. The collation is
// left out because it belongs at the end of a declaration, after DEFAULT and NOT NULL; callers add
// it with collationClause().
QString DdlWriter::typeOf(const FieldDefinition& field) const {
    QString text;
    bool binary = false;
    switch (field.type) {
    case 7:
    case 8:
    case 16:
    case 26:
        // The sub-type decides first, so a NUMERIC with scale 0 is still written as NUMERIC and
        // not as its storage integer. A negative scale without a sub-type also has to become
        // NUMERIC, since a plain integer type would lose the decimals.
        if (field.subType == 1) {
            text = exactNumeric(field, "NUMERIC");
        } else if (field.subType == 2) {
            text = exactNumeric(field, "DECIMAL");
        } else if (field.scale < 0) {
            text = exactNumeric(field, "NUMERIC");
        } else {
            text = integerTypeName(field.type);
        }
        break;
    case 10:
        text = QStringLiteral("FLOAT");
        break;
    case 27:
        text =
            field.scale < 0 ? exactNumeric(field, "NUMERIC") : QStringLiteral("DOUBLE PRECISION");
        break;
    case 12:
        text = QStringLiteral("DATE");
        break;
    case 13:
        text = QStringLiteral("TIME");
        break;
    case 35:
        text = QStringLiteral("TIMESTAMP");
        break;
    case 28:
        text = QStringLiteral("TIME WITH TIME ZONE");
        break;
    case 29:
        text = QStringLiteral("TIMESTAMP WITH TIME ZONE");
        break;
    case 23:
        text = QStringLiteral("BOOLEAN");
        break;
    case 24:
        text = QStringLiteral("DECFLOAT(16)");
        break;
    case 25:
        text = QStringLiteral("DECFLOAT(34)");
        break;
    case 14:
    case 37:
    case 40: {
        // DDL counts characters, while field.length counts bytes. The stored character length
        // wins; without it the bytes are divided by the widest character of the set, so 160 bytes
        // at 4 bytes each give 40. If the set is unknown, the byte length is used as it is.
        int length = field.length;
        if (field.characterLength) {
            length = *field.characterLength;
        } else if (field.characterSetId) {
            if (const CharacterSetInfo* set = schema_.characterSetById(*field.characterSetId)) {
                // The lower limit of 1 keeps a character set recorded with 0 bytes per character
                // from causing a division by zero.
                length = field.length / std::max(1, set->bytesPerCharacter);
            }
        }
        const char* typeName = field.type == 14 ? "CHAR" : field.type == 37 ? "VARCHAR" : "CSTRING";
        // Firebird 4's BINARY and VARBINARY: OCTETS text of sub-type 1.
        binary = field.type != 40 && field.subType == 1 && field.characterSetId == 1;
        // The flag also suppresses the CHARACTER SET clause further down, because BINARY and
        // VARBINARY already imply OCTETS.
        if (binary) {
            typeName = field.type == 14 ? "BINARY" : "VARBINARY";
        }
        text = QStringLiteral("%1(%2)").arg(QLatin1String(typeName)).arg(length);
        break;
    }
    case 261:
        // Only sub-types 0 and 1 have keywords here; others, negative user-defined ones included,
        // are written by number, such as "BLOB SUB_TYPE -5".
        text = field.subType == 0   ? QStringLiteral("BLOB SUB_TYPE BINARY")
               : field.subType == 1 ? QStringLiteral("BLOB SUB_TYPE TEXT")
                                    : QStringLiteral("BLOB SUB_TYPE %1").arg(field.subType);
        // 80 is the segment size the server assumes by itself, so writing it would add nothing.
        if (field.segmentLength > 0 && field.segmentLength != 80) {
            text += QStringLiteral(" SEGMENT SIZE %1").arg(field.segmentLength);
        }
        break;
    default:
        // An unknown code still gives a type, with its number kept in an SQL comment so that it
        // can be found in the script.
        text = QStringLiteral("/* type %1 */ BLOB").arg(field.type);
        break;
    }
    // Both bounds are written for each dimension, so bounds 1 to 10 and 0 to 4 give "[1:10, 0:4]".
    // The brackets must come directly after the base type and before CHARACTER SET.
    if (!field.dimensions.empty()) {
        QStringList bounds;
        for (const auto& [lower, upper] : field.dimensions) {
            bounds << QStringLiteral("%1:%2").arg(lower).arg(upper);
        }
        text += QLatin1Char('[') + bounds.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    // The set is compared by name with the database's default. An id that the schema doesn't know
    // adds no clause.
    if (field.hasCharacterSet() && field.characterSetId && !binary) {
        const CharacterSetInfo* set = schema_.characterSetById(*field.characterSetId);
        if (set != nullptr && set->name != schema_.characterSet) {
            text += QStringLiteral(" CHARACTER SET ") + name(set->name);
        }
    }
    return text;
}

QString DdlWriter::collationClause(const FieldDefinition& field,
                                   std::optional<int> collationId) const {
    // An explicit id takes precedence over the field's. Id 0 is the default collation of a
    // character set and so needs no clause. The name is looked up by character set and collation
    // id together, because collation ids are numbered within each character set.
    const std::optional<int> id = collationId ? collationId : field.collationId;
    if (!field.hasCharacterSet() || !id || *id == 0 || !field.characterSetId) {
        return {};
    }
    const QString collation = schema_.collationName(*field.characterSetId, *id);
    return collation.isEmpty() ? QString() : QStringLiteral(" COLLATE ") + name(collation);
}

// The clause order follows the grammar, with COLLATE last. With withCheck false the check is
// dropped silently, and the caller has to issue domainCheck() for it later, for instance when the
// check uses objects that don't exist yet.
QString DdlWriter::createDomain(const FieldDefinition& domain, bool withCheck) const {
    QString text = QStringLiteral("CREATE DOMAIN %1 AS %2").arg(name(domain.name), typeOf(domain));
    if (!domain.defaultSource.isEmpty()) {
        text += QLatin1Char(' ') + trimmedSource(domain.defaultSource);
    }
    if (domain.notNull) {
        text += QStringLiteral(" NOT NULL");
    }
    if (withCheck && !domain.checkSource.isEmpty()) {
        text += QLatin1Char(' ') + trimmedSource(domain.checkSource);
    }
    return text + collationClause(domain, std::nullopt);
}

// Call this only for a domain that has a check source; an empty one would leave the statement
// ending after ADD.
QString DdlWriter::domainCheck(const FieldDefinition& domain) const {
    return QStringLiteral("ALTER DOMAIN %1 ADD %2")
        .arg(name(domain.name), trimmedSource(domain.checkSource));
}

// Returns a clause with its own leading blank, or nothing for an ordinary column, so
// columnDefinition() can append it without testing.
QString DdlWriter::identityClause(const Column& column) const {
    if (!column.identityType) {
        return {};
    }
    QString text = *column.identityType == 0 ? QStringLiteral(" GENERATED ALWAYS AS IDENTITY")
                                             : QStringLiteral(" GENERATED BY DEFAULT AS IDENTITY");
    // The start and increment are kept in the sequence behind the identity, found by name. An
    // initial value of 100 and an increment of 10 give " (START WITH 100 INCREMENT BY 10)"; if
    // neither needs writing, the parentheses are dropped too, as they may not be empty.
    for (const Sequence& sequence : schema_.sequences) {
        if (sequence.name != column.identitySequence) {
            continue;
        }
        QStringList options;
        if (sequence.initialValue != 0) {
            options << QStringLiteral("START WITH %1").arg(sequence.initialValue);
        }
        if (sequence.increment != 1) {
            options << QStringLiteral("INCREMENT BY %1").arg(sequence.increment);
        }
        if (!options.isEmpty()) {
            text += QStringLiteral(" (") + options.join(QLatin1Char(' ')) + QLatin1Char(')');
        }
        break;
    }
    return text;
}

QString DdlWriter::columnDefinition(const Relation& table, const Column& column,
                                    Computed computed) const {
    Q_UNUSED(table);
    const FieldDefinition* field = schema_.field(column.fieldSource);
    if (field == nullptr) {
        return name(column.name);
    }
    QString text = name(column.name) + QLatin1Char(' ');
    // Computed columns leave here early, because identity, default and NOT NULL don't apply to
    // them.
    if (!field->computedSource.isEmpty()) {
        if (computed == Computed::Inline) {
            return text + computedTypeClause(*field) + QStringLiteral("COMPUTED BY ") +
                   trimmedSource(field->computedSource);
        }
        // The stub gives the column its final type and collation without naming anything from the
        // real expression, so the table can be created before the functions or tables that the
        // expression uses.
        return text + QStringLiteral("COMPUTED BY (CAST(NULL AS %1)%2)")
                          .arg(typeOf(*field), collationClause(*field, std::nullopt));
    }
    // Only a field that is no domain has its type spelled out; the remaining clauses are the
    // column's own and are added in both cases.
    if (field->isDomain()) {
        text += name(field->name);
    } else {
        text += typeOf(*field);
    }
    text += identityClause(column);
    if (!column.defaultSource.isEmpty()) {
        text += QLatin1Char(' ') + trimmedSource(column.defaultSource);
    }
    if (column.notNull) {
        text += QStringLiteral(" NOT NULL");
    }
    // A column of a domain has a collation of its own only where it differs from the domain's.
    if (field->isDomain()) {
        if (column.collationId && *column.collationId != field->collationId.value_or(0)) {
            text += collationClause(*field, column.collationId);
        }
    } else {
        text += collationClause(*field, column.collationId);
    }
    return text;
}

// Each name goes through name() before joining, so callers pass raw catalogue names. An empty list
// gives "()".
QString DdlWriter::columnList(const QStringList& columns) const {
    QStringList names;
    for (const QString& column : columns) {
        names << name(column);
    }
    return QLatin1Char('(') + names.join(QStringLiteral(", ")) + QLatin1Char(')');
}

namespace {

// A constraint's own name, unless the server made it up.
bool isNamedConstraint(const Constraint& constraint) {
    return !constraint.name.startsWith(QLatin1String("INTEG_"));
}

} // namespace

// Columns come first and the key constraints follow in the same parenthesised list, in the order
// the schema holds them.
QString DdlWriter::createTable(const Relation& table, Computed computed) const {
    QString text;
    const bool temporary = table.kind == RelationKind::TemporaryDelete ||
                           table.kind == RelationKind::TemporaryPreserve;
    text = temporary ? QStringLiteral("CREATE GLOBAL TEMPORARY TABLE ")
                     : QStringLiteral("CREATE TABLE ");
    text += name(table.name);
    if (!table.externalFile.isEmpty()) {
        text += QStringLiteral(" EXTERNAL FILE ") + sqlString(table.externalFile);
    }
    QStringList lines;
    for (const Column& column : table.columns) {
        lines << columnDefinition(table, column, computed);
    }
    // The schema keeps the constraints of all tables in one list, so they are filtered by table
    // name as well as by kind.
    for (const Constraint& constraint : schema_.constraints) {
        if (constraint.relation != table.name || (constraint.kind != ConstraintKind::PrimaryKey &&
                                                  constraint.kind != ConstraintKind::Unique)) {
            continue;
        }
        QString line;
        if (isNamedConstraint(constraint)) {
            line = QStringLiteral("CONSTRAINT ") + name(constraint.name) + QLatin1Char(' ');
        }
        line += constraint.kind == ConstraintKind::PrimaryKey ? QStringLiteral("PRIMARY KEY ")
                                                              : QStringLiteral("UNIQUE ");
        // The key columns are read from the index that backs the constraint, since that is where
        // their order is kept.
        const Index* index = schema_.index(constraint.indexName);
        if (index != nullptr) {
            line += columnList(index->columns);
            // Without a USING clause the server names the index after a named constraint, or makes
            // up an RDB$ name for an unnamed one. Only a name that differs from this has to be
            // written: constraint PK_A on index PK_A needs no clause, on index IX_A it does.
            const bool ownIndexName = isNamedConstraint(constraint)
                                          ? index->name != constraint.name
                                          : !index->name.startsWith(QLatin1String("RDB$"));
            // A descending index always gets the clause, even under its default name, because the
            // direction can only be given together with an index name.
            if (ownIndexName || index->descending) {
                line += index->descending ? QStringLiteral(" USING DESC INDEX ")
                                          : QStringLiteral(" USING INDEX ");
                line += name(index->name);
            }
        }
        lines << line;
    }
    text +=
        QStringLiteral(" (\n    ") + lines.join(QStringLiteral(",\n    ")) + QStringLiteral("\n)");
    if (table.kind == RelationKind::TemporaryDelete) {
        text += QStringLiteral(" ON COMMIT DELETE ROWS");
    } else if (table.kind == RelationKind::TemporaryPreserve) {
        text += QStringLiteral(" ON COMMIT PRESERVE ROWS");
    }
    return text + sqlSecurityClause(table.sqlSecurityDefiner);
}

// Run these after createTable() with AsNullStubs, when all that the expressions refer to exists.
// Columns whose field is missing or not computed are skipped, so the list may be empty.
QStringList DdlWriter::computedColumns(const Relation& table) const {
    QStringList statements;
    for (const Column& column : table.columns) {
        const FieldDefinition* field = schema_.field(column.fieldSource);
        if (field != nullptr && !field->computedSource.isEmpty()) {
            // The type already ends in a blank, which is why the pattern has none between %3 and
            // COMPUTED BY. An empty type drops the TYPE keyword as well, leaving "ALTER C COMPUTED
            // BY ...".
            const QString type = computedTypeClause(*field);
            statements << QStringLiteral("ALTER TABLE %1 ALTER %2 %3COMPUTED BY %4")
                              .arg(name(table.name), name(column.name),
                                   type.isEmpty() ? QString() : QStringLiteral("TYPE ") + type,
                                   trimmedSource(field->computedSource));
        }
    }
    return statements;
}

// A result that isn't empty ends in a blank, so both callers put COMPUTED BY directly behind it.
QString DdlWriter::computedTypeClause(const FieldDefinition& field) const {
    // A computed column's type can be written with its character set but not with a
    // collation: one with a collation of its own took its type from its expression.
    if (!collationClause(field, std::nullopt).isEmpty()) {
        return {};
    }
    return typeOf(field) + QLatin1Char(' ');
}

// The column names are always listed, so they don't depend on what the query itself calls its
// columns. All four texts go into one arg() call, which replaces in a single pass; with chained
// calls, a "%1" inside the view's source, as in LIKE '%1', would be taken for a place marker.
QString DdlWriter::createView(const Relation& view, bool createOrAlter) const {
    QStringList columns;
    for (const Column& column : view.columns) {
        columns << column.name;
    }
    return QStringLiteral("%1 %2 %3 AS\n%4")
        .arg(createOrAlter ? QStringLiteral("CREATE OR ALTER VIEW") : QStringLiteral("CREATE VIEW"),
             name(view.name), columnList(columns), trimmedSource(view.viewSource));
}

// Its own columns come from its index. The other side takes two steps: the referenced constraint
// gives the table, and that constraint's index gives the columns. The referenced key must
// therefore exist both in the schema and in the database before the statement runs.
QString DdlWriter::foreignKey(const Constraint& constraint) const {
    QString text = QStringLiteral("ALTER TABLE %1 ADD ").arg(name(constraint.relation));
    if (isNamedConstraint(constraint)) {
        text += QStringLiteral("CONSTRAINT ") + name(constraint.name) + QLatin1Char(' ');
    }
    const Index* index = schema_.index(constraint.indexName);
    const Constraint* referenced = schema_.constraint(constraint.referencedConstraint);
    const Index* referencedIndex =
        referenced == nullptr ? nullptr : schema_.index(referenced->indexName);
    text += QStringLiteral("FOREIGN KEY ") + columnList(index ? index->columns : QStringList());
    text += QStringLiteral(" REFERENCES ") + name(referenced ? referenced->relation : QString()) +
            QLatin1Char(' ') +
            columnList(referencedIndex ? referencedIndex->columns : QStringList());
    // RESTRICT is treated like an empty rule and left out. Other rules are keywords and are added
    // as stored, without passing through name().
    if (!constraint.updateRule.isEmpty() && constraint.updateRule != QLatin1String("RESTRICT")) {
        text += QStringLiteral(" ON UPDATE ") + constraint.updateRule;
    }
    if (!constraint.deleteRule.isEmpty() && constraint.deleteRule != QLatin1String("RESTRICT")) {
        text += QStringLiteral(" ON DELETE ") + constraint.deleteRule;
    }
    if (index != nullptr) {
        // The same test as in createTable(); a change to one must be made in the other, or index
        // names will be kept for some constraints and lost for others.
        const bool ownIndexName = isNamedConstraint(constraint)
                                      ? index->name != constraint.name
                                      : !index->name.startsWith(QLatin1String("RDB$"));
        if (ownIndexName || index->descending) {
            text += index->descending ? QStringLiteral(" USING DESC INDEX ")
                                      : QStringLiteral(" USING INDEX ");
            text += name(index->name);
        }
    }
    return text;
}

// Only ADD and the optional name are written here, so the stored source has to bring its own CHECK
// keyword.
QString DdlWriter::checkConstraint(const Constraint& constraint) const {
    QString text = QStringLiteral("ALTER TABLE %1 ADD ").arg(name(constraint.relation));
    if (isNamedConstraint(constraint)) {
        text += QStringLiteral("CONSTRAINT ") + name(constraint.name) + QLatin1Char(' ');
    }
    return text + trimmedSource(constraint.checkSource);
}

// The order of the list matters: CREATE INDEX makes an active index, so deactivating it takes a
// second statement that can only run after the first.
QStringList DdlWriter::createIndex(const Index& index) const {
    QString text = QStringLiteral("CREATE ");
    if (index.unique) {
        text += QStringLiteral("UNIQUE ");
    }
    if (index.descending) {
        text += QStringLiteral("DESCENDING ");
    }
    text += QStringLiteral("INDEX %1 ON %2 ").arg(name(index.name), name(index.relation));
    // An index has either an expression or a column list; the expression wins, and the columns are
    // then ignored.
    if (!index.expressionSource.isEmpty()) {
        text += QStringLiteral("COMPUTED BY ") + trimmedSource(index.expressionSource);
    } else {
        text += columnList(index.columns);
    }
    if (!index.conditionSource.isEmpty()) {
        const QString condition = trimmedSource(index.conditionSource);
        // The keyword is added only where the stored condition doesn't begin with it, in upper or
        // lower case: "A > 0" becomes " WHERE A > 0", while "where A > 0" only gets a blank in
        // front.
        text += condition.startsWith(QLatin1String("WHERE"), Qt::CaseInsensitive)
                    ? QLatin1Char(' ') + condition
                    : QStringLiteral(" WHERE ") + condition;
    }
    QStringList statements{text};
    if (index.inactive) {
        statements << QStringLiteral("ALTER INDEX %1 INACTIVE").arg(name(index.name));
    }
    return statements;
}

// There are three states: no value means that the object has no setting of its own, and writing
// INVOKER for it would turn an inherited setting into a fixed one.
QString DdlWriter::sqlSecurityClause(std::optional<bool> definer) const {
    if (!definer) {
        return {};
    }
    return *definer ? QStringLiteral(" SQL SECURITY DEFINER")
                    : QStringLiteral(" SQL SECURITY INVOKER");
}

// The text must begin with the name and exactly one blank, because routineHeader() cuts that much
// off to get a function's return type.
QString DdlWriter::parameterDeclaration(const Parameter& parameter) const {
    QString text = name(parameter.name) + QLatin1Char(' ');
    const FieldDefinition* field = schema_.field(parameter.fieldSource);
    // The most specific form is tried first. A parameter tied to a column also has a field, so
    // testing the field first would lose the link to the column.
    if (!parameter.typeOfRelation.isEmpty()) {
        text += QStringLiteral("TYPE OF COLUMN %1.%2")
                    .arg(name(parameter.typeOfRelation), name(parameter.typeOfColumn));
    } else if (field != nullptr && field->isDomain()) {
        text +=
            parameter.typeOf ? QStringLiteral("TYPE OF ") + name(field->name) : name(field->name);
    } else if (field != nullptr) {
        text += typeOf(*field);
    }
    if (parameter.notNull) {
        text += QStringLiteral(" NOT NULL");
    }
    // A type written out in full needs the field's collation when the parameter has none. A domain
    // or column reference brings its own, so there only a different id set on the parameter itself
    // is written.
    if (field != nullptr && !field->isDomain() && parameter.typeOfRelation.isEmpty()) {
        text += collationClause(*field, parameter.collationId);
    } else if (field != nullptr && parameter.collationId &&
               *parameter.collationId != field->collationId.value_or(0)) {
        text += collationClause(*field, parameter.collationId);
    }
    if (!parameter.defaultSource.isEmpty()) {
        text += QLatin1Char(' ') + trimmedSource(parameter.defaultSource);
    }
    return text;
}

// Inputs and outputs share one list in the routine and are told apart by their flag, keeping their
// order. With none of the wanted kind the result is empty rather than "()", which routineHeader()
// uses to leave out RETURNS.
QString DdlWriter::parameterList(const Routine& routine, bool output) const {
    QStringList declarations;
    for (const Parameter& parameter : routine.parameters) {
        if (parameter.output == output) {
            declarations << parameterDeclaration(parameter);
        }
    }
    if (declarations.isEmpty()) {
        return {};
    }
    return QStringLiteral("(\n    ") + declarations.join(QStringLiteral(",\n    ")) +
           QStringLiteral(")");
}

QString DdlWriter::routineHeader(const Routine& routine) const {
    QString text = name(routine.name);
    const QString inputs = parameterList(routine, false);
    if (!inputs.isEmpty()) {
        text += QLatin1Char(' ') + inputs;
    }
    if (routine.kind == RoutineKind::Procedure) {
        const QString outputs = parameterList(routine, true);
        if (!outputs.isEmpty()) {
            text += QStringLiteral("\nRETURNS ") + outputs;
        }
    } else if (routine.result) {
        const Parameter& result = *routine.result;
        // A function's result has a type but no name in DDL. The name is measured after name() has
        // formatted it, so added quotes are counted, and the extra 1 is the blank behind it.
        QString type = parameterDeclaration(result).mid(name(result.name).size() + 1);
        text += QStringLiteral("\nRETURNS ") + type;
        if (routine.deterministic) {
            text += QStringLiteral(" DETERMINISTIC");
        }
    }
    return text;
}

// A stub shares its verb and header with Create, so callers of the routine see the final
// parameters while the body still refers to nothing.
QString DdlWriter::routine(const Routine& routine, RoutineForm form) const {
    const QString kind = routine.kind == RoutineKind::Procedure ? QStringLiteral("PROCEDURE")
                                                                : QStringLiteral("FUNCTION");
    QString verb;
    switch (form) {
    case RoutineForm::Create:
    case RoutineForm::Stub:
        verb = QStringLiteral("CREATE ");
        break;
    case RoutineForm::CreateOrAlter:
        verb = QStringLiteral("CREATE OR ALTER ");
        break;
    case RoutineForm::Alter:
        verb = QStringLiteral("ALTER ");
        break;
    }
    QString text = verb + kind + QLatin1Char(' ') + routineHeader(routine);
    text += sqlSecurityClause(routine.sqlSecurityDefiner);
    // An external routine has no body in SQL, so each form ends here, Stub included.
    if (!routine.engine.isEmpty()) {
        text += QStringLiteral("\nEXTERNAL NAME %1 ENGINE %2")
                    .arg(sqlString(routine.entryPoint), name(routine.engine));
        return text;
    }
    if (form == RoutineForm::Stub) {
        if (routine.kind == RoutineKind::Function) {
            return text + QStringLiteral("\nAS\nBEGIN\n    RETURN NULL;\nEND");
        }
        // Firebird treats a procedure as selectable when its body contains SUSPEND. A stub with
        // output parameters needs it so that views and routines selecting from the procedure can
        // be compiled against the stub.
        const bool selectable = std::any_of(routine.parameters.begin(), routine.parameters.end(),
                                            [](const Parameter& p) { return p.output; });
        return text + (selectable ? QStringLiteral("\nAS\nBEGIN\n    SUSPEND;\nEND")
                                  : QStringLiteral("\nAS\nBEGIN\n    EXIT;\nEND"));
    }
    return text + QStringLiteral("\nAS\n") + trimmedSource(routine.source);
}

// %2 and %3 stand together because the security clause brings its own leading blank or is empty.
// packageBody() has no such clause; the setting belongs to the header.
QString DdlWriter::packageHeader(const Package& package, bool createOrAlter) const {
    return QStringLiteral("%1 %2%3\nAS\n%4")
        .arg(createOrAlter ? QStringLiteral("CREATE OR ALTER PACKAGE")
                           : QStringLiteral("CREATE PACKAGE"),
             name(package.name), sqlSecurityClause(package.sqlSecurityDefiner),
             trimmedSource(package.headerSource));
}

QString DdlWriter::packageBody(const Package& package, bool recreate) const {
    return QStringLiteral("%1 %2\nAS\n%3")
        .arg(recreate ? QStringLiteral("RECREATE PACKAGE BODY")
                      : QStringLiteral("CREATE PACKAGE BODY"),
             name(package.name), trimmedSource(package.bodySource));
}

// Bits 13 and 14 tell the kind of trigger: 1 for database, 2 for DDL, otherwise a table trigger.
// The remaining bits mean something different for each kind.
QString DdlWriter::triggerEvent(quint64 type) {
    constexpr quint64 typeMask = quint64(3) << 13;
    constexpr quint64 databaseTrigger = quint64(1) << 13;
    constexpr quint64 ddlTrigger = quint64(2) << 13;
    if ((type & typeMask) == databaseTrigger) {
        static const char* const events[] = {"CONNECT", "DISCONNECT", "TRANSACTION START",
                                             "TRANSACTION COMMIT", "TRANSACTION ROLLBACK"};
        // For database triggers the rest is a plain number, not a bit set: 8192 + 2 gives "ON
        // TRANSACTION START". Numbers past the table give an empty string instead of reading
        // beyond its end.
        const quint64 event = type & ~typeMask;
        return event < 5 ? QStringLiteral("ON ") + QLatin1String(events[event]) : QString();
    }
    if ((type & typeMask) == ddlTrigger) {
        // The position in this table is the bit number in the type, so entries can't be moved or
        // removed. The empty places at 13 and 14 are the kind bits, and 0 is the BEFORE or AFTER
        // bit. 16384 + 2 + 4 + 1 gives "AFTER CREATE TABLE OR ALTER TABLE".
        static const char* const events[] = {nullptr,
                                             "CREATE TABLE",
                                             "ALTER TABLE",
                                             "DROP TABLE",
                                             "CREATE PROCEDURE",
                                             "ALTER PROCEDURE",
                                             "DROP PROCEDURE",
                                             "CREATE FUNCTION",
                                             "ALTER FUNCTION",
                                             "DROP FUNCTION",
                                             "CREATE TRIGGER",
                                             "ALTER TRIGGER",
                                             "DROP TRIGGER",
                                             nullptr,
                                             nullptr,
                                             nullptr,
                                             "CREATE EXCEPTION",
                                             "ALTER EXCEPTION",
                                             "DROP EXCEPTION",
                                             "CREATE VIEW",
                                             "ALTER VIEW",
                                             "DROP VIEW",
                                             "CREATE DOMAIN",
                                             "ALTER DOMAIN",
                                             "DROP DOMAIN",
                                             "CREATE ROLE",
                                             "ALTER ROLE",
                                             "DROP ROLE",
                                             "CREATE INDEX",
                                             "ALTER INDEX",
                                             "DROP INDEX",
                                             "CREATE SEQUENCE",
                                             "ALTER SEQUENCE",
                                             "DROP SEQUENCE",
                                             "CREATE USER",
                                             "ALTER USER",
                                             "DROP USER",
                                             "CREATE COLLATION",
                                             "DROP COLLATION",
                                             "ALTER CHARACTER SET",
                                             "CREATE PACKAGE",
                                             "ALTER PACKAGE",
                                             "DROP PACKAGE",
                                             "CREATE PACKAGE BODY",
                                             "DROP PACKAGE BODY",
                                             "CREATE MAPPING",
                                             "ALTER MAPPING",
                                             "DROP MAPPING"};
        const QString when = (type & 1) ? QStringLiteral("AFTER ") : QStringLiteral("BEFORE ");
        // All bits but the sign bit, the two kind bits and the phase bit. Only this exact pattern
        // counts as any statement; a smaller set is listed event by event.
        constexpr quint64 any = 0x7FFFFFFFFFFFFFFFULL & ~typeMask & ~quint64(1);
        const quint64 events_ = type & ~typeMask & ~quint64(1);
        if (events_ == any) {
            return when + QStringLiteral("ANY DDL STATEMENT");
        }
        QStringList names;
        for (std::size_t bit = 1; bit < std::size(events); ++bit) {
            // The shift is done on a 64-bit value because the table reaches bit 47.
            if (events[bit] != nullptr && (events_ & (quint64(1) << bit))) {
                names << QLatin1String(events[bit]);
            }
        }
        return when + names.join(QStringLiteral(" OR "));
    }
    // A table trigger: BEFORE or AFTER, then up to three events in two bits each.
    static const char* const actions[] = {nullptr, "INSERT", "UPDATE", "DELETE"};
    // Adding 1 moves the phase into bit 0 and the first event into bits 1 and 2. Type 17 becomes
    // 18, binary 10010: bit 0 is 0 for BEFORE, the first pair is 1 for INSERT and the second is 2
    // for UPDATE, giving "BEFORE INSERT OR UPDATE".
    const quint64 code = type + 1;
    QString text = (code & 1) ? QStringLiteral("AFTER ") : QStringLiteral("BEFORE ");
    QStringList names;
    for (int slot = 0; slot < 3; ++slot) {
        const quint64 action = (code >> (slot * 2 + 1)) & 3;
        // A pair of 0 is an unused slot, which also keeps the null entry of the table from being
        // read.
        if (action != 0) {
            names << QLatin1String(actions[action]);
        }
    }
    return text + names.join(QStringLiteral(" OR "));
}

QString DdlWriter::trigger(const Trigger& trigger, bool createOrAlter) const {
    QString text = createOrAlter ? QStringLiteral("CREATE OR ALTER TRIGGER ")
                                 : QStringLiteral("CREATE TRIGGER ");
    text += name(trigger.name);
    // Database and DDL triggers belong to no table, so their relation is empty and FOR is left
    // out.
    if (!trigger.relation.isEmpty()) {
        text += QStringLiteral(" FOR ") + name(trigger.relation);
    }
    text += trigger.inactive ? QStringLiteral(" INACTIVE ") : QStringLiteral(" ACTIVE ");
    text += triggerEvent(trigger.type);
    text += QStringLiteral(" POSITION %1").arg(trigger.position);
    text += sqlSecurityClause(trigger.sqlSecurityDefiner);
    if (!trigger.engine.isEmpty()) {
        return text + QStringLiteral("\nEXTERNAL NAME %1 ENGINE %2")
                          .arg(sqlString(trigger.entryPoint), name(trigger.engine));
    }
    // Unlike routine(), no AS is added here: the stored trigger source has to begin with it,
    // together with its declarations.
    return text + QLatin1Char('\n') + trimmedSource(trigger.source);
}

// The same conditions as in identityClause(), but the options stand here without parentheses.
QString DdlWriter::sequence(const Sequence& sequence) const {
    QString text = QStringLiteral("CREATE SEQUENCE ") + name(sequence.name);
    if (sequence.initialValue != 0) {
        text += QStringLiteral(" START WITH %1").arg(sequence.initialValue);
    }
    if (sequence.increment != 1) {
        text += QStringLiteral(" INCREMENT BY %1").arg(sequence.increment);
    }
    return text;
}

QString DdlWriter::exception(const DatabaseException& exception, bool createOrAlter) const {
    return QStringLiteral("%1 %2 %3")
        .arg(createOrAlter ? QStringLiteral("CREATE OR ALTER EXCEPTION")
                           : QStringLiteral("CREATE EXCEPTION"),
             name(exception.name), sqlString(exception.message));
}

QString DdlWriter::role(const Role& role) const {
    QString text = QStringLiteral("CREATE ROLE ") + name(role.name);
    if (!role.systemPrivileges.isEmpty()) {
        // System privileges are keywords, so they are joined as stored and not formatted as
        // identifiers.
        text += QStringLiteral(" SET SYSTEM PRIVILEGES TO ") +
                role.systemPrivileges.join(QStringLiteral(", "));
    }
    return text;
}
