#pragma once

#include "schema/SchemaObjects.h"

#include <QString>
#include <QUrl>

#include <optional>

// What an object is, as a page of HTML: for a table its columns (type as DDL writes it, with
// the domain where there is one, character set and collation where they differ from the
// database's, NOT NULL, default, COMPUTED BY, identity, description), constraints, indices and
// triggers; for the other kinds what fits them. "Używa" and "Używany przez" follow, each entry a
// link to the object's own page (objectLink()).
QString objectPage(const Schema& schema, const ObjectRef& object);

// The link of an object's page in objectPage()'s HTML, and back.
QUrl objectLink(const ObjectRef& object);
std::optional<ObjectRef> objectOfLink(const QUrl& link);

// The Polish name of a kind of object: "Tabela", "Widok", ...
QString kindName(ObjectKind kind);
