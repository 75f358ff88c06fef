#pragma once

#include <QString>

// A name as DDL writes it: bare where Firebird reads it back unchanged (upper-case letters,
// digits, "_" and "$", starting with a letter, and no reserved word of Firebird 3, 4 or 5), else
// between double quotes with every double quote inside doubled. In dialect 1, which has no
// delimited names, always bare.
QString sqlName(const QString& name, int dialect = 3);

// Text as an SQL string literal: between single quotes with every single quote doubled.
QString sqlString(const QString& text);
