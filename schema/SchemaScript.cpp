/*
 * Turns a loaded Schema into SQL text, either for the whole database or for one object. Both
 * functions walk the schema's lists, let a DdlWriter word the statements and hand them to a
 * ScriptText, which keeps the pieces in order and adds terminators and SET TERM only when the text
 * is finished. The whole script depends on its order: where references can run both ways, a
 * provisional form goes first and the final one later. Views are ordered by the recorded
 * dependencies, so the Schema should have been read with them.
 */
#include "schema/SchemaScript.h"

#include "schema/DdlWriter.h"

#include <QHash>

#include <QSet>
#include <algorithm>

#include <functional>
#include <optional>

namespace {

// Collects statements, switching the terminator around PSQL bodies. The terminator is "^"
// unless a body holds it ("IF (A ^= B)"), then the first of a few others that none holds: isql
// ends a statement at its terminator anywhere outside strings and comments.
class ScriptText {
public:
    // A section's title is written with its first statement: an empty section leaves no trace.
    void section(const QString& title) { pendingTitle_ = title; }
    // Takes the text without a terminator; finish() adds the semicolon. Counting here and in
    // psql() is what lets onlyPsql() recognise a script of a single statement.
    void statement(const QString& statement) {
        writeTitle();
        pieces_.push_back({Piece::Statement, statement});
        ++statements_;
    }
    void statements(const QStringList& statements) {
        for (const QString& statement : statements) {
            this->statement(statement);
        }
    }
    // For statements with a PSQL body, whose inner semicolons would otherwise end them early. The
    // text comes without its terminator, which cannot be chosen until all the bodies are in.
    void psql(const QString& statement) {
        writeTitle();
        pieces_.push_back({Piece::Psql, statement});
        ++statements_;
        ++psqlStatements_;
    }
    // Bypasses the title and the counts, and the text brings its own terminator and line ends.
    // That is how COMMIT WORK can follow an empty last section without that section's title
    // appearing.
    void raw(const QString& text) { pieces_.push_back({Piece::Raw, text}); }
    // Switches the terminator only when the kind of piece changes. A body P followed by a
    // statement S gives SET TERM ^ ; then P^ then SET TERM ; ^ then S; and two bodies in a row
    // share one switch.
    QString finish() const {
        const QString terminator = psqlTerminator();
        QString text;
        bool inPsql = false;
        for (const Piece& piece : pieces_) {
            if (piece.kind == Piece::Psql) {
                if (!inPsql) {
                    text += QStringLiteral("SET TERM %1 ;\n").arg(terminator);
                    inPsql = true;
                }
                text += piece.text + terminator + QStringLiteral("\n\n");
                continue;
            }
            // Raw pieces end the PSQL mode as well, so a section title between two bodies closes
            // it and the next body opens it again.
            if (inPsql) {
                text += QStringLiteral("SET TERM ; %1\n").arg(terminator);
                inPsql = false;
            }
            text +=
                piece.kind == Piece::Statement ? piece.text + QStringLiteral(";\n") : piece.text;
        }
        if (inPsql) {
            text += QStringLiteral("SET TERM ; %1\n").arg(terminator);
        }
        return text;
    }
    // The one PSQL statement of a script that has nothing else, as it stands.
    std::optional<QString> onlyPsql() const {
        // One statement in all and one PSQL statement means that the two are the same. Raw pieces
        // do not count and are not part of the returned text.
        if (statements_ != 1 || psqlStatements_ != 1) {
            return std::nullopt;
        }
        for (const Piece& piece : pieces_) {
            if (piece.kind == Piece::Psql) {
                return piece.text;
            }
        }
        return std::nullopt;
    }

private:
    struct Piece {
        enum Kind { Raw, Statement, Psql } kind;
        QString text;
    };

    // Emptying the title makes it appear once, before the first statement of its section; if no
    // statement came, the next section() call simply replaces it.
    void writeTitle() {
        if (!pendingTitle_.isEmpty()) {
            pieces_.push_back({Piece::Raw, QStringLiteral("\n/* %1 */\n").arg(pendingTitle_)});
            pendingTitle_.clear();
        }
    }
    // One terminator serves the whole script, so it must be absent from every body. Strings and
    // comments inside a body count too, which is stricter than isql needs. If one body holds A ^=
    // B and none holds !!, then ^ is refused and !! is taken.
    QString psqlTerminator() const {
        const auto unused = [this](const QString& terminator) {
            return std::none_of(pieces_.begin(), pieces_.end(), [&](const Piece& piece) {
                return piece.kind == Piece::Psql && piece.text.contains(terminator);
            });
        };
        for (const char* candidate : {"^", "!!", "^^", "#!#"}) {
            if (unused(QLatin1String(candidate))) {
                return QLatin1String(candidate);
            }
        }
        // Tries ^1^, ^2^ and so on; the bodies are finite, so some number is not in them and the
        // loop ends.
        for (int n = 1;; ++n) {
            const QString candidate = QStringLiteral("^%1^").arg(n);
            if (unused(candidate)) {
                return candidate;
            }
        }
    }

    std::vector<Piece> pieces_;
    QString pendingTitle_;
    int statements_ = 0;
    int psqlStatements_ = 0;
};

bool isTemporaryOrTable(const Relation& relation) {
    return !relation.system && !relation.isView() && relation.kind != RelationKind::Virtual;
}

// The user views, each after the views it selects from.
std::vector<const Relation*> viewsInDependencyOrder(const Schema& schema) {
    // Maps a view to the views it uses. A record of type 0 is accepted too, as it is the looked-up
    // relation that shows whether the name is a view. A view that refers to itself is left out. A
    // used view is listed once for each record, so it may occur several times.
    QHash<QString, QStringList> usedViews;
    for (const DependencyRecord& dependency : schema.dependencies) {
        if (dependency.dependentType == 1 &&
            (dependency.dependedOnType == 0 || dependency.dependedOnType == 1)) {
            const Relation* used = schema.relation(dependency.dependedOn);
            if (used != nullptr && used->isView() && used->name != dependency.dependent) {
                usedViews[dependency.dependent] << used->name;
            }
        }
    }
    std::vector<const Relation*> ordered;
    QSet<QString> placed;
    QSet<QString> visiting;
    // Works depth first: a view is appended only after the views it uses. If A has id 5 and uses B
    // with id 9, place(A) first places B, giving B, A, and the later call for B returns at once.
    // The std::function is there so that the lambda can call itself.
    std::function<void(const Relation&)> place = [&](const Relation& view) {
        // The placed set absorbs repeats. The visiting set stops the recursion if the records form
        // a cycle; the view met a second time is then placed by the outer call.
        if (placed.contains(view.name) || visiting.contains(view.name)) {
            return;
        }
        visiting.insert(view.name);
        for (const QString& used : usedViews.value(view.name)) {
            if (const Relation* usedView = schema.relation(used)) {
                place(*usedView);
            }
        }
        visiting.remove(view.name);
        placed.insert(view.name);
        ordered.push_back(&view);
    };
    // Among views that do not use each other, the order they were made in.
    std::vector<const Relation*> views;
    for (const Relation& relation : schema.relations) {
        if (relation.isView() && !relation.system) {
            views.push_back(&relation);
        }
    }
    // The id settles the order where the dependencies leave it open, and the whole order when no
    // dependencies were read.
    std::sort(views.begin(), views.end(),
              [](const Relation* a, const Relation* b) { return a->id < b->id; });
    for (const Relation* view : views) {
        place(*view);
    }
    return ordered;
}

// Scans the constraints on each call, which suits the script of one object; databaseScript() goes
// through all the indices and uses the set from constraintIndexNames() instead.
bool isConstraintIndex(const Schema& schema, const Index& index) {
    for (const Constraint& constraint : schema.constraints) {
        if (constraint.indexName == index.name) {
            return true;
        }
    }
    return false;
}

QSet<QString> constraintIndexNames(const Schema& schema) {
    QSet<QString> names;
    for (const Constraint& constraint : schema.constraints) {
        if (!constraint.indexName.isEmpty()) {
            names.insert(constraint.indexName);
        }
    }
    return names;
}

bool isStandaloneUserRoutine(const Routine& routine) {
    return !routine.system && routine.package.isEmpty();
}

// Bits 13 and 14 of a trigger's type, 24576 together. databaseScript() compares the masked value
// with 0, 8192 and 16384 in turn: type 1 gives 0, type 8193 gives 8192.
constexpr quint64 triggerTypeMask = quint64(3) << 13;

} // namespace

// Writes in steps so that circular references can be resolved: tables get NULL stubs for computed
// columns, routines get stubs, then come package headers, and only after that the computed
// columns, views and real bodies, which may refer to any of them. Before moving a section, check
// which objects its statements name and where those are made.
QString databaseScript(const Schema& schema) {
    const DdlWriter writer(schema);
    ScriptText script;
    script.raw(QStringLiteral("/* The structure of a database: default character set %1.\n"
                              "   Apply it to an empty database of the same default character "
                              "set, connected as UTF8. */\n\n")
                   .arg(schema.characterSet));
    script.raw(QStringLiteral("SET SQL DIALECT %1;\n").arg(schema.dialect));
    if (schema.linger != 0) {
        script.statement(QStringLiteral("ALTER DATABASE SET LINGER TO %1").arg(schema.linger));
    }
    // With no value set, nothing is written and the new database keeps the server's default; a
    // value of false is written out as INVOKER.
    if (schema.sqlSecurityDefiner) {
        script.statement(QStringLiteral("ALTER DATABASE SET DEFAULT SQL SECURITY %1")
                             .arg(*schema.sqlSecurityDefiner ? QStringLiteral("DEFINER")
                                                             : QStringLiteral("INVOKER")));
    }

    script.section(QStringLiteral("Collations"));
    for (const CollationInfo& collation : schema.collations) {
        if (!collation.system) {
            script.statement(writer.collation(collation));
        }
    }
    script.section(QStringLiteral("BLOB filters"));
    for (const BlobFilter& filter : schema.filters) {
        script.statement(writer.blobFilter(filter));
    }
    script.section(QStringLiteral("External functions"));
    for (const ExternalFunction& function : schema.externalFunctions) {
        script.statement(writer.externalFunction(function));
    }

    script.section(QStringLiteral("Sequences"));
    for (const Sequence& sequence : schema.sequences) {
        if (!sequence.system) {
            script.statement(writer.sequence(sequence));
        }
    }
    script.section(QStringLiteral("Exceptions"));
    for (const DatabaseException& exception : schema.exceptions) {
        if (!exception.system) {
            script.statement(writer.exception(exception, false));
        }
    }
    script.section(QStringLiteral("Domains"));
    for (const FieldDefinition& field : schema.fields) {
        if (!field.system && field.isDomain()) {
            script.statement(writer.createDomain(field, false));
        }
    }
    script.section(QStringLiteral("Roles"));
    for (const Role& role : schema.roles) {
        if (!role.system) {
            script.statement(writer.role(role));
        }
    }
    script.section(QStringLiteral("Tables"));
    for (const Relation& relation : schema.relations) {
        if (isTemporaryOrTable(relation)) {
            script.statement(writer.createTable(relation, DdlWriter::Computed::AsNullStubs));
        }
    }
    script.section(QStringLiteral("Procedures and functions, bodies follow"));
    for (const Routine& routine : schema.routines) {
        if (isStandaloneUserRoutine(routine)) {
            script.psql(writer.routine(routine, DdlWriter::RoutineForm::Stub));
        }
    }
    script.section(QStringLiteral("Package headers"));
    for (const Package& package : schema.packages) {
        if (!package.system) {
            script.psql(writer.packageHeader(package, false));
        }
    }
    script.section(QStringLiteral("Computed columns"));
    for (const Relation& relation : schema.relations) {
        if (isTemporaryOrTable(relation)) {
            script.statements(writer.computedColumns(relation));
        }
    }
    script.section(QStringLiteral("Views"));
    for (const Relation* view : viewsInDependencyOrder(schema)) {
        script.statement(writer.createView(*view, false));
    }
    script.section(QStringLiteral("Indices"));
    const QSet<QString> constraintIndices = constraintIndexNames(schema);
    for (const Index& index : schema.indices) {
        if (!index.system && !constraintIndices.contains(index.name)) {
            script.statements(writer.createIndex(index));
        }
    }
    // Indices of constraints are made with their constraints; an inactive one is set so after.
    script.section(QStringLiteral("Foreign keys"));
    // Kept until all the tables exist, so that two tables may refer to each other.
    for (const Constraint& constraint : schema.constraints) {
        const Relation* relation = schema.relation(constraint.relation);
        if (constraint.kind == ConstraintKind::ForeignKey && relation && !relation->system) {
            script.statement(writer.foreignKey(constraint));
        }
    }
    script.section(QStringLiteral("Domain checks"));
    for (const FieldDefinition& field : schema.fields) {
        if (!field.system && field.isDomain() && !field.checkSource.isEmpty()) {
            script.statement(writer.domainCheck(field));
        }
    }
    // By name: the server names the unnamed ones in the order they are made, so the copy's
    // names sort as the original's do.
    script.section(QStringLiteral("Table checks"));
    std::vector<const Constraint*> checks;
    for (const Constraint& constraint : schema.constraints) {
        const Relation* relation = schema.relation(constraint.relation);
        if (constraint.kind == ConstraintKind::Check && relation && !relation->system &&
            !constraint.checkSource.isEmpty()) {
            checks.push_back(&constraint);
        }
    }
    std::sort(checks.begin(), checks.end(), [](const Constraint* a, const Constraint* b) {
        // Compares bytes, not numbers: INTEG_10 comes before INTEG_9.
        return a->name.toUtf8() < b->name.toUtf8();
    });
    for (const Constraint* constraint : checks) {
        script.statement(writer.checkConstraint(*constraint));
    }
    for (const Index& index : schema.indices) {
        if (!index.system && index.inactive && constraintIndices.contains(index.name)) {
            // The index already exists through its constraint, so only the last statement is used.
            // createIndex() therefore has to put the one that makes an index inactive at the end
            // of its list.
            script.statement(writer.createIndex(index).last());
        }
    }
    script.section(QStringLiteral("Procedures and functions"));
    for (const Routine& routine : schema.routines) {
        // A routine with an engine has no PSQL body to fill in, so what the stub section wrote for
        // it stands.
        if (isStandaloneUserRoutine(routine) && routine.engine.isEmpty()) {
            script.psql(writer.routine(routine, DdlWriter::RoutineForm::Alter));
        }
    }
    script.section(QStringLiteral("Package bodies"));
    for (const Package& package : schema.packages) {
        if (!package.system && !package.bodySource.isEmpty()) {
            script.psql(writer.packageBody(package, false));
        }
    }
    // Table triggers first; DDL triggers last, so that none of them acts on the script itself.
    script.section(QStringLiteral("Triggers"));
    for (const quint64 kind : {quint64(0), quint64(1) << 13, quint64(2) << 13}) {
        for (const Trigger& trigger : schema.triggers) {
            if (!trigger.system && (trigger.type & triggerTypeMask) == kind) {
                script.psql(writer.trigger(trigger, false));
            }
        }
    }
    script.section(QStringLiteral("Mappings"));
    for (const Mapping& mapping : schema.mappings) {
        script.statement(writer.mapping(mapping));
    }
    script.section(QStringLiteral("Comments"));
    script.statements(writer.comments());
    script.section(QStringLiteral("Privileges"));
    script.statements(writer.grants());
    script.section(QStringLiteral("Replication publication"));
    // With an empty list the statement would name no table and be invalid. The tables all go into
    // one statement.
    if (!schema.publishedTables.isEmpty()) {
        QStringList tables;
        for (const QString& table : schema.publishedTables) {
            tables << writer.name(table);
        }
        script.statement(QStringLiteral("ALTER DATABASE INCLUDE TABLE %1 TO PUBLICATION")
                             .arg(tables.join(QStringLiteral(", "))));
    }
    if (schema.publicationEnabled) {
        script.statement(QStringLiteral("ALTER DATABASE ENABLE PUBLICATION"));
    }
    // Last: every object made before holds its collation explicitly, as in the database.
    script.section(QStringLiteral("Default collations"));
    script.statements(writer.defaultCollations());
    script.raw(QStringLiteral("\nCOMMIT WORK;\n"));
    return script.finish();
}

// Writes the object's definition with its comments and grants; a table or view also brings its
// triggers. A name that is not in the schema adds no definition and raises no error here.
QString objectScript(const Schema& schema, const ObjectRef& object) {
    // A routine of a package is made and changed only with its package: a CREATE OR ALTER of its
    // own would make a new stand-alone routine.
    if ((object.kind == ObjectKind::Procedure || object.kind == ObjectKind::Function) &&
        !object.package.isEmpty()) {
        return objectScript(schema, ObjectRef{ObjectKind::Package, object.package, {}});
    }
    const DdlWriter writer(schema);
    ScriptText script;
    switch (object.kind) {
    case ObjectKind::Table:
        if (const Relation* table = schema.relation(object.name)) {
            // Computed columns are written in place, unlike in databaseScript(): the functions
            // they may call are expected to exist already.
            script.statement(writer.createTable(*table, DdlWriter::Computed::Inline));
            for (const Constraint& constraint : schema.constraints) {
                if (constraint.relation != table->name) {
                    continue;
                }
                // Only foreign keys and checks get a statement of their own here; constraints of
                // other kinds pass through without one.
                if (constraint.kind == ConstraintKind::ForeignKey) {
                    script.statement(writer.foreignKey(constraint));
                } else if (constraint.kind == ConstraintKind::Check &&
                           !constraint.checkSource.isEmpty()) {
                    script.statement(writer.checkConstraint(constraint));
                }
            }
            for (const Index& index : schema.indices) {
                if (index.relation != table->name) {
                    continue;
                }
                // An index that belongs to a constraint is made with it, so only its inactive
                // state is left to write.
                if (!isConstraintIndex(schema, index)) {
                    script.statements(writer.createIndex(index));
                } else if (index.inactive) {
                    script.statement(writer.createIndex(index).last());
                }
            }
        }
        break;
    case ObjectKind::View:
        if (const Relation* view = schema.relation(object.name)) {
            script.statement(writer.createView(*view, true));
        }
        break;
    case ObjectKind::Procedure:
    case ObjectKind::Function:
        for (const Routine& routine : schema.routines) {
            const bool kindMatches =
                (routine.kind == RoutineKind::Procedure) == (object.kind == ObjectKind::Procedure);
            // Packaged routines were redirected at the top, so object.package is empty here;
            // comparing it keeps a CALC inside a package from being taken for the stand-alone
            // CALC.
            if (kindMatches && routine.name == object.name && routine.package == object.package) {
                script.psql(writer.routine(routine, DdlWriter::RoutineForm::CreateOrAlter));
            }
        }
        break;
    case ObjectKind::Package:
        for (const Package& package : schema.packages) {
            if (package.name == object.name) {
                script.psql(writer.packageHeader(package, true));
                if (!package.bodySource.isEmpty()) {
                    script.psql(writer.packageBody(package, true));
                }
            }
        }
        break;
    case ObjectKind::Trigger:
        for (const Trigger& trigger : schema.triggers) {
            if (trigger.name == object.name) {
                script.psql(writer.trigger(trigger, true));
            }
        }
        break;
    case ObjectKind::Sequence:
        for (const Sequence& sequence : schema.sequences) {
            if (sequence.name == object.name) {
                script.statement(writer.sequence(sequence));
            }
        }
        break;
    case ObjectKind::Domain:
        if (const FieldDefinition* domain = schema.field(object.name)) {
            script.statement(writer.createDomain(*domain, true));
        }
        break;
    case ObjectKind::Exception:
        for (const DatabaseException& exception : schema.exceptions) {
            if (exception.name == object.name) {
                script.statement(writer.exception(exception, true));
            }
        }
        break;
    case ObjectKind::Role:
        for (const Role& role : schema.roles) {
            if (role.name == object.name) {
                script.statement(writer.role(role));
            }
        }
        break;
    case ObjectKind::Index:
        if (const Index* index = schema.index(object.name)) {
            script.statements(writer.createIndex(*index));
        }
        break;
    }
    // The triggers behind check constraints do not turn up here, since readTriggers() leaves them
    // out; the table's checks were written above.
    if (object.kind == ObjectKind::Table || object.kind == ObjectKind::View) {
        for (const Trigger& trigger : schema.triggers) {
            if (trigger.relation == object.name && !trigger.system) {
                script.psql(writer.trigger(trigger, true));
            }
        }
    }
    // These count as statements, so a procedure with a single grant is written with SET TERM,
    // while one with neither comments nor grants is returned as bare text.
    script.statements(writer.commentsOf(object));
    script.statements(writer.grantsOn(object));
    // One PSQL statement alone runs as it stands, without SET TERM and terminator.
    if (const std::optional<QString> only = script.onlyPsql()) {
        return *only + QLatin1Char('\n');
    }
    return script.finish();
}
