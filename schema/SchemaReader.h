#pragma once

#include "schema/SchemaObjects.h"

class Database;

// Reads the whole structure of the database from its system tables in one short read
// transaction of the connection, committed at once (Database::readMetadata), connecting first
// when the connection is closed. A few queries for each kind of object, whatever their number.
// Needs the catalogue of Firebird 3 or later.
// `withPrivilegesAndDependencies` false leaves those two out, the largest part of the
// catalogue, for a first view of the objects; completeSchema() reads them when they are needed.
Schema readSchema(Database& database, bool withPrivilegesAndDependencies = true);
void completeSchema(Database& database, Schema& schema);

// A sequence's value now (GEN_ID of 0), read in the metadata transaction.
qint64 readSequenceValue(Database& database, const QString& name);
