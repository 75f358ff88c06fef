// The comments and privileges of the schema's objects as DDL.

#include "schema/DdlWriter.h"

#include "schema/SqlName.h"

#include <QHash>

#include <map>
#include <tuple>

// Walks the schema kind by kind and pairs each COMMENT ON statement with the object it belongs to,
// which lets comments() give them all and commentsOf() pick out those of one object. Nothing is
// kept between calls, so both rebuild the whole list. The order of the loops is the order of the
// statements.
std::vector<DdlWriter::Comment> DdlWriter::allComments() const {
    std::vector<Comment> comments;
    // `target` is the kind and the name as they stand after COMMENT ON, with the name already
    // passed through name(). An empty description adds nothing, so callers need not test for it.
    // Both places are filled by one arg call, so a "%2" inside a name or a comment stays as it is.
    const auto add = [&](ObjectRef object, const QString& target, const QString& description) {
        if (!description.isEmpty()) {
            comments.push_back(
                {std::move(object),
                 QStringLiteral("COMMENT ON %1 IS %2").arg(target, sqlString(description))});
        }
    };
    // The database has no entry among the kinds of object, so its comment is filed under a table
    // with an empty name. commentsOf() refuses empty names, which leaves this statement to
    // comments() alone.
    if (!schema_.description.isEmpty()) {
        comments.push_back(
            {ObjectRef{ObjectKind::Table, QString(), QString()},
             QStringLiteral("COMMENT ON DATABASE IS ") + sqlString(schema_.description)});
    }
    // Only domains are taken from the fields here. A column's own comment comes from the
    // relation's columns further down.
    for (const FieldDefinition& field : schema_.fields) {
        if (!field.system && field.isDomain()) {
            add({ObjectKind::Domain, field.name, {}}, QStringLiteral("DOMAIN ") + name(field.name),
                field.description);
        }
    }
    for (const Relation& relation : schema_.relations) {
        // Leaving here skips the columns too, so nothing of a system relation is written.
        if (relation.system) {
            continue;
        }
        const ObjectRef object{
            relation.isView() ? ObjectKind::View : ObjectKind::Table, relation.name, {}};
        add(object,
            (relation.isView() ? QStringLiteral("VIEW ") : QStringLiteral("TABLE ")) +
                name(relation.name),
            relation.description);
        // Columns are filed under their table or view, not under themselves: commentsOf() for the
        // relation then gives its own comment first and those of its columns after it, in the
        // order of `columns`.
        for (const Column& column : relation.columns) {
            add(object, QStringLiteral("COLUMN %1.%2").arg(name(relation.name), name(column.name)),
                column.description);
        }
    }
    for (const Routine& routine : schema_.routines) {
        if (routine.system) {
            continue;
        }
        const bool procedure = routine.kind == RoutineKind::Procedure;
        // A packaged routine is filed under its package, so its comment shows with the package.
        // Procedure P of package K gets the object {Package, K}, while a procedure P outside any
        // package gets {Procedure, P}.
        const ObjectRef object =
            routine.package.isEmpty()
                ? ObjectRef{procedure ? ObjectKind::Procedure : ObjectKind::Function,
                            routine.name,
                            {}}
                : ObjectRef{ObjectKind::Package, routine.package, {}};
        // The statement still has to name the routine itself, so the package goes in front of it:
        // K.P for a packaged one, P otherwise.
        const QString qualified =
            routine.package.isEmpty()
                ? name(routine.name)
                : name(routine.package) + QLatin1Char('.') + name(routine.name);
        const QString kind = procedure ? QStringLiteral("PROCEDURE") : QStringLiteral("FUNCTION");
        add(object, kind + QLatin1Char(' ') + qualified, routine.description);
        for (const Parameter& parameter : routine.parameters) {
            // The routine's kind comes before the word PARAMETER: for parameter A of procedure P
            // in package K the target is "PROCEDURE PARAMETER K.P.A". It is filed where the
            // routine is, so under K.
            add(object,
                QStringLiteral("%1 PARAMETER %2.%3").arg(kind, qualified, name(parameter.name)),
                parameter.description);
        }
    }
    // This loop runs after the routines, so commentsOf() for a package lists the comments of its
    // routines before the package's own.
    for (const Package& package : schema_.packages) {
        if (!package.system) {
            add({ObjectKind::Package, package.name, {}},
                QStringLiteral("PACKAGE ") + name(package.name), package.description);
        }
    }
    for (const Trigger& trigger : schema_.triggers) {
        if (!trigger.system) {
            add({ObjectKind::Trigger, trigger.name, {}},
                QStringLiteral("TRIGGER ") + name(trigger.name), trigger.description);
        }
    }
    for (const Index& index : schema_.indices) {
        if (!index.system) {
            add({ObjectKind::Index, index.name, {}}, QStringLiteral("INDEX ") + name(index.name),
                index.description);
        }
    }
    for (const Sequence& sequence : schema_.sequences) {
        if (!sequence.system) {
            add({ObjectKind::Sequence, sequence.name, {}},
                QStringLiteral("SEQUENCE ") + name(sequence.name), sequence.description);
        }
    }
    for (const DatabaseException& exception : schema_.exceptions) {
        if (!exception.system) {
            add({ObjectKind::Exception, exception.name, {}},
                QStringLiteral("EXCEPTION ") + name(exception.name), exception.description);
        }
    }
    for (const Role& role : schema_.roles) {
        if (!role.system) {
            add({ObjectKind::Role, role.name, {}}, QStringLiteral("ROLE ") + name(role.name),
                role.description);
        }
    }
    // Objects without a page of their own.
    const ObjectRef elsewhere{ObjectKind::Table, QString(), QString()};
    // From here on there is no test for system objects: an entry is written whenever it has a
    // description. All of them share the object with the empty name, so they appear only in the
    // full list.
    for (const CharacterSetInfo& set : schema_.characterSets) {
        add(elsewhere, QStringLiteral("CHARACTER SET ") + name(set.name), set.description);
    }
    for (const CollationInfo& collation : schema_.collations) {
        add(elsewhere, QStringLiteral("COLLATION ") + name(collation.name), collation.description);
    }
    for (const BlobFilter& filter : schema_.filters) {
        add(elsewhere, QStringLiteral("FILTER ") + name(filter.name), filter.description);
    }
    for (const ExternalFunction& function : schema_.externalFunctions) {
        add(elsewhere, QStringLiteral("EXTERNAL FUNCTION ") + name(function.name),
            function.description);
    }
    for (const Mapping& mapping : schema_.mappings) {
        add(elsewhere, QStringLiteral("MAPPING ") + name(mapping.name), mapping.description);
    }
    return comments;
}

// The statements of the whole schema in the order of allComments(), including those that belong to
// no object.
QStringList DdlWriter::comments() const {
    QStringList statements;
    for (const Comment& comment : allComments()) {
        statements << comment.statement;
    }
    return statements;
}

// Filters the full list, so each call costs a walk through the whole schema. A table or view also
// brings its columns, a routine its parameters and a package its routines.
QStringList DdlWriter::commentsOf(const ObjectRef& object) const {
    QStringList statements;
    for (const Comment& comment : allComments()) {
        // The kind is compared as well as the name, since a table and a procedure may share one.
        // The test for an empty name keeps out the entries filed under the nameless table.
        if (comment.object.kind == object.kind && comment.object.name == object.name &&
            !comment.object.name.isEmpty()) {
            statements << comment.statement;
        }
    }
    return statements;
}

namespace {

// Turns a grantee's name and type number into what follows TO. The type must be written out,
// because a role and a user may have the same name.
QString grantee(const QString& user, int userType, const DdlWriter& writer) {
    switch (userType) {
    case 1:
        return QStringLiteral("VIEW ") + writer.name(user);
    case 2:
        return QStringLiteral("TRIGGER ") + writer.name(user);
    case 5:
        return QStringLiteral("PROCEDURE ") + writer.name(user);
    case 13:
        return QStringLiteral("ROLE ") + writer.name(user);
    case 15:
        return QStringLiteral("FUNCTION ") + writer.name(user);
    case 18:
        return QStringLiteral("PACKAGE ") + writer.name(user);
    default:
        // Users end up here, as does every type number without a case above. PUBLIC is a keyword,
        // so it gets neither USER in front nor the treatment of name().
        return user == QLatin1String("PUBLIC") ? user : QStringLiteral("USER ") + writer.name(user);
    }
}

// The word for a one-letter privilege on an object, or an empty string for a letter that has none,
// which allGrants() takes as a sign to skip the entry. Role membership ('M') and the letters for
// DDL privileges are handled there and are not known here.
QString privilegeName(QChar privilege) {
    switch (privilege.unicode()) {
    case 'S':
        return QStringLiteral("SELECT");
    case 'I':
        return QStringLiteral("INSERT");
    case 'U':
        return QStringLiteral("UPDATE");
    case 'D':
        return QStringLiteral("DELETE");
    case 'R':
        return QStringLiteral("REFERENCES");
    case 'X':
        return QStringLiteral("EXECUTE");
    case 'G':
        return QStringLiteral("USAGE");
    default:
        return {};
    }
}

} // namespace

// Makes three groups of statements from the one list of privileges: role memberships, in the order
// of the list; privileges on objects, gathered into as few statements as possible; and the rights
// to create, alter or drop, which come last. Each is paired with its object for grantsOn().
std::vector<DdlWriter::Grant> DdlWriter::allGrants() const {
    // The objects a privilege may be on, with their owners: an owner's own privileges come
    // with the object.
    std::map<std::pair<int, QString>, std::pair<ObjectRef, QString>> objects;
    // The key is the type number of the privilege's object together with its name, so a table T
    // and a procedure T stay apart. Tables and views share the number 0; the ObjectRef remembers
    // which of the two it is. System objects are left out, and with them the privileges on them.
    for (const Relation& relation : schema_.relations) {
        if (!relation.system) {
            objects[{0, relation.name}] = {
                {relation.isView() ? ObjectKind::View : ObjectKind::Table, relation.name, {}},
                relation.owner};
        }
    }
    for (const Routine& routine : schema_.routines) {
        // Packaged routines have no entry, since EXECUTE is granted on the package as a whole,
        // which the next loop adds.
        if (!routine.system && routine.package.isEmpty()) {
            const bool procedure = routine.kind == RoutineKind::Procedure;
            objects[{procedure ? 5 : 15, routine.name}] = {
                {procedure ? ObjectKind::Procedure : ObjectKind::Function, routine.name, {}},
                routine.owner};
        }
    }
    for (const Package& package : schema_.packages) {
        if (!package.system) {
            objects[{18, package.name}] = {{ObjectKind::Package, package.name, {}}, package.owner};
        }
    }
    for (const Sequence& sequence : schema_.sequences) {
        if (!sequence.system) {
            objects[{14, sequence.name}] = {{ObjectKind::Sequence, sequence.name, {}},
                                            sequence.owner};
        }
    }
    for (const DatabaseException& exception : schema_.exceptions) {
        if (!exception.system) {
            objects[{7, exception.name}] = {{ObjectKind::Exception, exception.name, {}},
                                            exception.owner};
        }
    }
    // Roles are needed here for memberships: the privilege 'M' has the role as its object, under
    // the number 13.
    for (const Role& role : schema_.roles) {
        if (!role.system) {
            objects[{13, role.name}] = {{ObjectKind::Role, role.name, {}}, role.owner};
        }
    }

    // Privileges to make, alter or drop objects of a kind.
    static const QHash<QString, QString> ddlObjects{
        {QStringLiteral("SQL$TABLES"), QStringLiteral("TABLE")},
        {QStringLiteral("SQL$VIEWS"), QStringLiteral("VIEW")},
        {QStringLiteral("SQL$PROCEDURES"), QStringLiteral("PROCEDURE")},
        {QStringLiteral("SQL$FUNCTIONS"), QStringLiteral("FUNCTION")},
        {QStringLiteral("SQL$PACKAGES"), QStringLiteral("PACKAGE")},
        {QStringLiteral("SQL$GENERATORS"), QStringLiteral("SEQUENCE")},
        {QStringLiteral("SQL$DOMAINS"), QStringLiteral("DOMAIN")},
        {QStringLiteral("SQL$EXCEPTIONS"), QStringLiteral("EXCEPTION")},
        {QStringLiteral("SQL$ROLES"), QStringLiteral("ROLE")},
        {QStringLiteral("SQL$CHARSETS"), QStringLiteral("CHARACTER SET")},
        {QStringLiteral("SQL$COLLATIONS"), QStringLiteral("COLLATION")},
        {QStringLiteral("SQL$FILTERS"), QStringLiteral("FILTER")},
        {QStringLiteral("SQL$DATABASE"), QStringLiteral("DATABASE")}};
    // Kept apart from the other grants so that they can be put after them at the end.
    std::vector<Grant> ddlGrants;
    for (const Privilege& privilege : schema_.privileges) {
        const auto object = ddlObjects.constFind(privilege.object);
        if (object == ddlObjects.cend()) {
            continue;
        }
        // There is only one database, so its statements do without ANY: "ALTER DATABASE", but
        // "ALTER ANY TABLE".
        const bool database = *object == QLatin1String("DATABASE");
        QString action;
        switch (privilege.privilege.unicode()) {
        case 'C':
            action = QStringLiteral("CREATE ");
            break;
        case 'L':
            action = database ? QStringLiteral("ALTER ") : QStringLiteral("ALTER ANY ");
            break;
        case 'O':
            action = database ? QStringLiteral("DROP ") : QStringLiteral("DROP ANY ");
            break;
        default:
            // Goes on with the next privilege, not just out of the switch: other letters on these
            // objects give no statement.
            continue;
        }
        // For the object SQL$TABLES and the letter 'L' this gives "GRANT ALTER ANY TABLE TO ",
        // then the grantee. Such a right belongs to no single object, so it is filed under a table
        // with an empty name.
        ddlGrants.push_back(
            {ObjectRef{ObjectKind::Table, QString(), QString()},
             QStringLiteral("GRANT %1%2 TO %3%4")
                 .arg(action, *object, grantee(privilege.user, privilege.userType, *this),
                      privilege.grantOption != 0 ? QStringLiteral(" WITH GRANT OPTION")
                                                 : QString())});
    }

    // Privileges that differ only in kind and column are written as one statement.
    using Key = std::tuple<int, QString, int, QString, int>;
    // The value holds the letters granted on the whole object and, for each letter, the columns it
    // is limited to. The map sorts by the key, so the order of these statements does not depend on
    // the order in which the privileges were read.
    std::map<Key, std::pair<QStringList, std::map<QChar, QStringList>>> grouped;
    std::vector<Grant> grants;
    for (const Privilege& privilege : schema_.privileges) {
        const auto object = objects.find({privilege.objectType, privilege.object});
        // Misses are privileges on objects that were not entered above, among them the SQL$ names
        // that the first loop has dealt with.
        if (object == objects.end()) {
            continue;
        }
        const QString& owner = object->second.second;
        // Membership of a role has a syntax of its own, without ON and with ADMIN OPTION in place
        // of GRANT OPTION, so it is written at once and not grouped. With "D" in `field` and a
        // grant option, role R gives "GRANT DEFAULT R TO ", the grantee and " WITH ADMIN OPTION".
        if (privilege.privilege == QLatin1Char('M')) {
            grants.push_back(
                {object->second.first,
                 QStringLiteral("GRANT %1%2 TO %3%4")
                     .arg(privilege.field == QLatin1String("D") ? QStringLiteral("DEFAULT ")
                                                                : QString(),
                          name(privilege.object),
                          grantee(privilege.user, privilege.userType, *this),
                          privilege.grantOption != 0 ? QStringLiteral(" WITH ADMIN OPTION")
                                                     : QString())});
            continue;
        }
        // Type 8 is a user. It must be tested along with the name, or a role or procedure that
        // happens to be named like the owner would lose its privileges.
        if (privilegeName(privilege.privilege).isEmpty() ||
            (privilege.userType == 8 && privilege.user == owner)) {
            continue;
        }
        // The grant option is part of the key because WITH GRANT OPTION applies to a whole
        // statement: SELECT with it and INSERT without it need two. Any value but 0 counts as 1,
        // so different non-zero values do not split a group.
        auto& entry = grouped[Key{privilege.objectType, privilege.object, privilege.userType,
                                  privilege.user, privilege.grantOption != 0 ? 1 : 0}];
        // No column means the privilege is on the whole object. A letter is kept once, however
        // many entries repeat it for the same key.
        if (privilege.field.isEmpty()) {
            if (!entry.first.contains(privilege.privilege)) {
                entry.first << QString(privilege.privilege);
            }
        } else {
            entry.second[privilege.privilege] << privilege.field;
        }
    }
    // Fixes the order of the privileges within a statement. It has to hold every letter that
    // privilegeName() knows: one missing here would be collected above but never written.
    static const QString order = QStringLiteral("SIUDRXG");
    for (const auto& [key, entry] : grouped) {
        // The names follow the order of the members of Key and must change with it.
        const auto& [objectType, objectName, userType, user, withGrant] = key;
        QStringList privileges;
        for (const QChar privilege : order) {
            if (entry.first.contains(QString(privilege))) {
                privileges << privilegeName(privilege);
            }
            const auto columns = entry.second.find(privilege);
            // The same letter may be there both for the whole object and for columns, and then
            // both are written. 'S' on the whole table and 'U' on columns A and B give "SELECT,
            // UPDATE (A, B)".
            if (columns != entry.second.end()) {
                QStringList names;
                for (const QString& column : columns->second) {
                    names << name(column);
                }
                privileges << privilegeName(privilege) + QStringLiteral(" (") +
                                  names.join(QStringLiteral(", ")) + QLatin1Char(')');
            }
        }
        QString on;
        // Tables and views, type 0, take no keyword after ON and leave `on` empty. The numbers are
        // those used as keys of `objects` above.
        switch (objectType) {
        case 5:
            on = QStringLiteral("PROCEDURE ");
            break;
        case 15:
            on = QStringLiteral("FUNCTION ");
            break;
        case 18:
            on = QStringLiteral("PACKAGE ");
            break;
        case 14:
            on = QStringLiteral("SEQUENCE ");
            break;
        case 7:
            on = QStringLiteral("EXCEPTION ");
            break;
        default:
            break;
        }
        // at() finds its entry, since a key gets into `grouped` only after the same type and name
        // were found in `objects`.
        grants.push_back({objects.at({objectType, objectName}).first,
                          QStringLiteral("GRANT %1 ON %2%3 TO %4%5")
                              .arg(privileges.join(QStringLiteral(", ")), on, name(objectName),
                                   grantee(user, userType, *this),
                                   withGrant ? QStringLiteral(" WITH GRANT OPTION") : QString())});
    }
    grants.insert(grants.end(), ddlGrants.begin(), ddlGrants.end());
    return grants;
}

QStringList DdlWriter::grants() const {
    QStringList statements;
    for (const Grant& grant : allGrants()) {
        statements << grant.statement;
    }
    return statements;
}

// Filters the full list by kind and name, so each call builds all the grants anew. For a role it
// gives the memberships granted in it, not the privileges the role itself holds.
QStringList DdlWriter::grantsOn(const ObjectRef& object) const {
    QStringList statements;
    for (const Grant& grant : allGrants()) {
        if (grant.object.kind == object.kind && grant.object.name == object.name) {
            statements << grant.statement;
        }
    }
    return statements;
}
