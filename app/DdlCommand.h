#pragma once

#include <QString>

#include <cstdio>

// `Lumbra --ddl DATABASE`: connects as Firebird's own tools do (user and password from
// ISC_USER and ISC_PASSWORD, or the client library's own defaults where they are not set), on a
// UTF8 connection, and writes the whole database's DDL script in UTF-8 to `out`. Returns 0; on
// a failure writes the server's words to `err` and returns 1. Opens no window.
int runDdlCommand(const QString& databaseName, const QString& clientLibraryFileName, FILE* out,
                  FILE* err);
