#pragma once

#include "schema/SchemaObjects.h"

// The DDL statements of single objects, without their terminators, exactly as the catalogue
// says: domains by name (never replaced by their base types), identity with its start and
// increment, character sets and collations where they differ from the defaults, computed
// columns with their type and character set, sources as the user wrote them.
class DdlWriter {
public:
    explicit DdlWriter(const Schema& schema) : schema_(schema) {}

    QString name(const QString& name) const;

    // A type as DDL writes it: "VARCHAR(40) CHARACTER SET WIN1250", "NUMERIC(12, 2)", with
    // the character set only where it differs from the database's.
    QString typeOf(const FieldDefinition& field) const;
    // The collation clause (" COLLATE X") of a column or parameter whose collation id is
    // `collationId` (or the field's own when nothing), empty where it is the default.
    QString collationClause(const FieldDefinition& field, std::optional<int> collationId) const;

    // CREATE DOMAIN, with its check constraint or without it (added later by domainCheck()).
    QString createDomain(const FieldDefinition& domain, bool withCheck) const;
    QString domainCheck(const FieldDefinition& domain) const;

    enum class Computed { Inline, AsNullStubs };
    // CREATE TABLE with its columns, primary key and unique constraints; computed columns
    // either with their expressions or as stubs that computedColumns() completes.
    QString createTable(const Relation& table, Computed computed) const;
    // ALTER TABLE ... ALTER ... TYPE ... COMPUTED BY, one per computed column.
    QStringList computedColumns(const Relation& table) const;
    QString createView(const Relation& view, bool createOrAlter) const;
    QString foreignKey(const Constraint& constraint) const;
    QString checkConstraint(const Constraint& constraint) const;
    // CREATE INDEX, and ALTER INDEX ... INACTIVE after it for an inactive one.
    QStringList createIndex(const Index& index) const;

    enum class RoutineForm { Create, CreateOrAlter, Alter, Stub };
    QString routine(const Routine& routine, RoutineForm form) const;
    // A package routine's declaration in its package header.
    QString packageHeader(const Package& package, bool createOrAlter) const;
    QString packageBody(const Package& package, bool recreate) const;
    QString trigger(const Trigger& trigger, bool createOrAlter) const;
    // "BEFORE INSERT OR UPDATE", "ON CONNECT", "AFTER ANY DDL STATEMENT".
    static QString triggerEvent(quint64 type);

    QString sequence(const Sequence& sequence) const;
    QString exception(const DatabaseException& exception, bool createOrAlter) const;
    QString role(const Role& role) const;
    QString collation(const CollationInfo& collation) const;
    // ALTER CHARACTER SET ... SET DEFAULT COLLATION for every character set whose default
    // collation is not its own.
    QStringList defaultCollations() const;
    QString blobFilter(const BlobFilter& filter) const;
    QString externalFunction(const ExternalFunction& function) const;
    QString mapping(const Mapping& mapping) const;

    // COMMENT ON for every description of a user object, in the script's order.
    QStringList comments() const;
    // The comments of one object (its columns and parameters included).
    QStringList commentsOf(const ObjectRef& object) const;
    // GRANT for every privilege on a user object but its owner's own, and every role granted.
    QStringList grants() const;
    QStringList grantsOn(const ObjectRef& object) const;

    // The parameter lists of a routine: "(A INTEGER, B D_NAME = 'x')" and the RETURNS clause.
    QString parameterList(const Routine& routine, bool output) const;
    QString parameterDeclaration(const Parameter& parameter) const;

private:
    QString columnDefinition(const Relation& table, const Column& column, Computed computed) const;
    QString columnList(const QStringList& columns) const;
    // "VARCHAR(10) CHARACTER SET X " before COMPUTED BY, or nothing where the expression
    // gives the type.
    QString computedTypeClause(const FieldDefinition& field) const;
    QString identityClause(const Column& column) const;
    QString sqlSecurityClause(std::optional<bool> definer) const;
    QString routineHeader(const Routine& routine) const;
    struct Comment {
        ObjectRef object;
        QString statement;
    };
    std::vector<Comment> allComments() const;
    struct Grant {
        ObjectRef object;
        QString statement;
    };
    std::vector<Grant> allGrants() const;

    const Schema& schema_;
};

// The source text with trailing blanks and line breaks removed.
QString trimmedSource(const QString& source);
