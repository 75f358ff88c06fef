#pragma once

#include <QStringList>

class Database;

// The names of the database's user tables (no views, no system tables), sorted by the server,
// trailing blanks removed. A metadata read: it connects when the connection is closed.
QStringList readTableNames(Database& database);
