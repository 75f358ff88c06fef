#pragma once

#include <QString>

#include <vector>

class Statement;

// Where a result column comes from, with names whole: the client library's descriptor holds 31
// bytes of each name, but a server may allow longer ones (63 characters from Firebird 4 on).
// Relation and field are empty for a column that is an expression.
struct ColumnOrigin {
    QString alias;
    QString relation;
    QString field;
};

// Asks the server for the names of every result column of a prepared statement, in column order.
std::vector<ColumnOrigin> readColumnOrigins(Statement& statement);
