/*
 * Turns the server's dependency records into lists of what an object uses and of what uses it.
 * Both questions take the same path: the object asked about is reduced to the form the records
 * know, each record is tested for naming it on one side, the other side is translated into a shown
 * object, and the collected list loses the object itself, is sorted and freed of repeats. The two
 * differ only in the side they test. The schema's dependency records must be loaded beforehand,
 * since without them both lists come out empty.
 */
#include "schema/Dependencies.h"

#include <QHash>

#include <algorithm>

std::optional<ObjectRef> objectOfDependency(const Schema& schema, const QString& name, int type) {
    switch (type) {
    case 0:
    case 1:
        // Both types share one lookup and the relation's own kind decides, so a view recorded
        // under type 0 still comes out as a view.
        if (const Relation* relation = schema.relation(name)) {
            return ObjectRef{relation->isView() ? ObjectKind::View : ObjectKind::Table, name, {}};
        }
        return std::nullopt;
    case 2:
        for (const Trigger& trigger : schema.triggers) {
            if (trigger.name == name) {
                return ObjectRef{ObjectKind::Trigger, name, {}};
            }
        }
        // A check constraint's triggers are no objects of their own: they stand for its table.
        for (const Constraint& constraint : schema.constraints) {
            if (constraint.checkTriggers.contains(name)) {
                if (const Relation* relation = schema.relation(constraint.relation)) {
                    return ObjectRef{relation->isView() ? ObjectKind::View : ObjectKind::Table,
                                     relation->name,
                                     {}};
                }
            }
        }
        return std::nullopt;
    case 3:
        // A computed column, named by its implicit domain.
        if (const Relation* relation = schema.relationOfField(name)) {
            return ObjectRef{
                relation->isView() ? ObjectKind::View : ObjectKind::Table, relation->name, {}};
        }
        return std::nullopt;
    case 4:
    case 9:
        // A field that is not a domain in its own right gives nothing here; the implicit domain of
        // a computed column is resolved to its table under type 3.
        if (const FieldDefinition* field = schema.field(name); field && field->isDomain()) {
            return ObjectRef{ObjectKind::Domain, name, {}};
        }
        return std::nullopt;
    case 5:
        // The name is taken as it stands, without a lookup, as for exceptions, sequences,
        // functions and packages below: the result does not prove that the schema lists such an
        // object.
        return ObjectRef{ObjectKind::Procedure, name, {}};
    case 6:
    case 10:
        if (schema.index(name) != nullptr) {
            return ObjectRef{ObjectKind::Index, name, {}};
        }
        return std::nullopt;
    case 7:
        return ObjectRef{ObjectKind::Exception, name, {}};
    case 14:
        return ObjectRef{ObjectKind::Sequence, name, {}};
    case 15:
        return ObjectRef{ObjectKind::Function, name, {}};
    case 18:
    case 19:
        return ObjectRef{ObjectKind::Package, name, {}};
    default:
        return std::nullopt;
    }
}

namespace {

// The relation of each check constraint's triggers.
QHash<QString, QString> checkTriggerRelations(const Schema& schema) {
    // Built once per question, so that testing a record costs a hash lookup instead of a walk
    // through the constraints.
    QHash<QString, QString> relations;
    for (const Constraint& constraint : schema.constraints) {
        for (const QString& trigger : constraint.checkTriggers) {
            relations.insert(trigger, constraint.relation);
        }
    }
    return relations;
}

// Whether a dependency record's side names the object; a table's computed columns and check
// constraints count as the table's own.
bool names(const Schema& schema, const QHash<QString, QString>& checkRelations, const QString& name,
           int type, const ObjectRef& object) {
    // Only the records of computed columns and checks name their object otherwise than by the
    // object's name.
    if (name != object.name && type != 3 &&
        (type != 2 || checkRelations.value(name) != object.name)) {
        return false;
    }
    // A matching name is not enough: a trigger and a table may both be called T, so the kind has
    // to agree too.
    const std::optional<ObjectRef> found = objectOfDependency(schema, name, type);
    return found && found->kind == object.kind && found->name == object.name;
}

std::vector<ObjectRef> sortedUnique(std::vector<ObjectRef> objects, const ObjectRef& self) {
    std::erase_if(objects,
                  [&](const ObjectRef& o) { return o.kind == self.kind && o.name == self.name; });
    std::sort(objects.begin(), objects.end(), [](const ObjectRef& a, const ObjectRef& b) {
        return a.kind != b.kind ? a.kind < b.kind : a.name < b.name;
    });
    // std::unique drops only neighbours, so the sort must come first. A view reading columns A and
    // B of table T has two records, which give T, T before this line and T after it.
    objects.erase(std::unique(objects.begin(), objects.end()), objects.end());
    return objects;
}

// The records name a routine of a package by its package only: it stands for its package.
ObjectRef recordedObject(const ObjectRef& object) {
    // Procedure P of package K becomes package K, which records of type 18 or 19 named K then
    // match.
    return object.package.isEmpty() ? object : ObjectRef{ObjectKind::Package, object.package, {}};
}

} // namespace

std::vector<ObjectRef> objectsUsedBy(const Schema& schema, const ObjectRef& routineOrObject) {
    const ObjectRef object = recordedObject(routineOrObject);
    std::vector<ObjectRef> used;
    const QHash<QString, QString> checkRelations = checkTriggerRelations(schema);
    for (const DependencyRecord& record : schema.dependencies) {
        if (names(schema, checkRelations, record.dependent, record.dependentType, object)) {
            if (const auto target =
                    objectOfDependency(schema, record.dependedOn, record.dependedOnType)) {
                used.push_back(*target);
            }
        }
    }
    return sortedUnique(std::move(used), object);
}

std::vector<ObjectRef> objectsUsing(const Schema& schema, const ObjectRef& routineOrObject) {
    const ObjectRef object = recordedObject(routineOrObject);
    std::vector<ObjectRef> users;
    const QHash<QString, QString> checkRelations = checkTriggerRelations(schema);
    for (const DependencyRecord& record : schema.dependencies) {
        // The mirror of objectsUsedBy: the depended-on side is matched and the dependent side
        // collected.
        if (names(schema, checkRelations, record.dependedOn, record.dependedOnType, object)) {
            if (const auto source =
                    objectOfDependency(schema, record.dependent, record.dependentType)) {
                users.push_back(*source);
            }
        }
    }
    return sortedUnique(std::move(users), object);
}
