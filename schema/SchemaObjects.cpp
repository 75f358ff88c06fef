/*
 * Finds objects in a loaded schema by name or id. buildLookups() maps names to positions in the
 * lists, and the finders turn a position back into a pointer, or give null when the name is
 * unknown; character sets and collations are searched one by one instead. The maps do not follow
 * later changes, so buildLookups() has to run again after a list is altered.
 */
#include "schema/SchemaObjects.h"

namespace {

template <typename Item>
void buildLookup(const std::vector<Item>& items, QHash<QString, std::size_t>& lookup) {
    lookup.clear();
    lookup.reserve(static_cast<qsizetype>(items.size()));
    for (std::size_t i = 0; i < items.size(); ++i) {
        // insert() replaces an earlier entry, so of two items with the same name the later one is
        // found.
        lookup.insert(items[i].name, i);
    }
}

template <typename Item>
const Item* lookUp(const std::vector<Item>& items, const QHash<QString, std::size_t>& lookup,
                   const QString& name) {
    const auto found = lookup.constFind(name);
    return found == lookup.cend() ? nullptr : &items[*found];
}

} // namespace

void Schema::buildLookups() {
    buildLookup(fields, fieldsByName_);
    buildLookup(relations, relationsByName_);
    relationsByFieldSource_.clear();
    for (std::size_t i = 0; i < relations.size(); ++i) {
        for (const Column& column : relations[i].columns) {
            // Only sources whose name starts with RDB$ are mapped, the form the server gives to a
            // domain it makes for a single column, such as RDB$12. If several relations share a
            // source, the last one wins.
            if (column.fieldSource.startsWith(QLatin1String("RDB$"))) {
                relationsByFieldSource_.insert(column.fieldSource, i);
            }
        }
    }
    buildLookup(constraints, constraintsByName_);
    buildLookup(indices, indicesByName_);
}

const FieldDefinition* Schema::field(const QString& name) const {
    return lookUp(fields, fieldsByName_, name);
}

const Relation* Schema::relation(const QString& name) const {
    return lookUp(relations, relationsByName_, name);
}

const Constraint* Schema::constraint(const QString& name) const {
    return lookUp(constraints, constraintsByName_, name);
}

const Index* Schema::index(const QString& name) const {
    return lookUp(indices, indicesByName_, name);
}

const Relation* Schema::relationOfField(const QString& fieldSource) const {
    return lookUp(relations, relationsByFieldSource_, fieldSource);
}

const CharacterSetInfo* Schema::characterSetById(int id) const {
    for (const CharacterSetInfo& set : characterSets) {
        if (set.id == id) {
            return &set;
        }
    }
    return nullptr;
}

QString Schema::collationName(int characterSetId, int collationId) const {
    for (const CollationInfo& collation : collations) {
        if (collation.characterSetId == characterSetId && collation.collationId == collationId) {
            return collation.name;
        }
    }
    return {};
}

std::optional<int> Schema::defaultCharacterSetId() const {
    for (const CharacterSetInfo& set : characterSets) {
        if (set.name == characterSet) {
            return set.id;
        }
    }
    return std::nullopt;
}
