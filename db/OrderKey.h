#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// Where one row stands in a select's order: for each column that orders the rows, in order, its
// value in that row, with the type the value was read as, so that the select can compare with it
// whatever the table became meanwhile.
struct OrderKeyPart {
    // The table's column, as stored in the catalogue.
    QString column;
    bool descending = false;
    short sqlType = 0;
    short subType = 0;
    short scale = 0;
    std::optional<QByteArray> value;

    bool sameColumn(const OrderKeyPart& other) const {
        return column == other.column && descending == other.descending;
    }
};
using OrderKey = std::vector<OrderKeyPart>;

// A condition on the ordered columns that keeps the rows from the key's row on (that row
// included), or with `before` the rows before it: the order is Firebird's, NULL before every
// value when ascending and after every value when descending. `parameters` names, for each
// parameter marker in `sql`, the key part whose value it takes.
struct KeyCondition {
    QString sql;
    std::vector<int> parameters;
};
KeyCondition keyCondition(const OrderKey& key, bool before,
                          const std::function<QString(const QString&)>& quote);
