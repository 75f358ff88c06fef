#pragma once

#include "schema/SchemaObjects.h"

class Database;

// Reads the whole structure of the database from its system tables in one short read
// transaction of the connection, committed at once (Database::readMetadata), connecting first
// when the connection is closed. A few queries for each kind of object, whatever their number.
// Needs the catalogue of Firebird 3 or later.
Schema readSchema(Database& database);
