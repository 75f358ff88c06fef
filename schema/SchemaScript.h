#pragma once

#include "schema/SchemaObjects.h"

// The whole database's DDL as one isql script in dependency order, with SET TERM around PSQL
// bodies, that `isql -i` applies to an empty database of the same default character set:
// sequences, exceptions, domains and roles first, tables with computed columns as stubs, then
// routine stubs and package headers, computed columns, views in dependency order, indices, keys
// and checks, the routines' and packages' real bodies, triggers, comments and grants. Objects of
// the system are left out.
QString databaseScript(const Schema& schema);

// One object's DDL as a script of its own: a table with its keys, checks, indices and triggers,
// a package with its body, each with its comments and grants. Procedures, functions, triggers,
// views, packages and exceptions as CREATE OR ALTER, so that running it changes the object in
// place; a script of one PSQL statement has no SET TERM, so that it runs as one statement. A
// routine of a package gets its package's script.
QString objectScript(const Schema& schema, const ObjectRef& object);
