#pragma once

#include "schema/SchemaObjects.h"

#include <vector>

// What an object uses and what uses it, from the server's dependency records, as the objects
// the structure shows: a computed column or check stands for its table, a domain's check for
// the domain, a package's routines for the package. Each object once, sorted by kind and name.
std::vector<ObjectRef> objectsUsedBy(const Schema& schema, const ObjectRef& object);
std::vector<ObjectRef> objectsUsing(const Schema& schema, const ObjectRef& object);

// The object a dependency record's name and type stand for; nothing for what the structure
// does not show (system objects, collations, users).
std::optional<ObjectRef> objectOfDependency(const Schema& schema, const QString& name, int type);
