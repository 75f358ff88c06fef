#pragma once

#include <QString>
#include <QStringView>

class Database;

// Text on its way to the server in the connection's code page. The client library, like the
// code page's own table, would put '?' in the place of a character the code page lacks, and the
// user's text would be changed without a word; such text is refused before anything is sent,
// with a DatabaseError that names the character, its place and the code page. A connection
// without a character set (NONE) passes its text as it always has.

// A value typed or loaded for a column.
void requireRepresentableValue(const Database& database, QStringView text,
                               const QString& columnName);
// A statement's text, its place given as line and position.
void requireRepresentableStatement(const Database& database, QStringView sql);
