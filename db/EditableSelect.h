#pragma once

#include <QString>

#include <vector>

// What a SELECT says of the rows it reads, for editing them in place: a select from one table (or
// a view), without joins, grouping, DISTINCT, UNION, aggregates or a limit on its rows, can carry
// the rows' identifier, by which every write addresses its row. Read from the text alone, outside
// strings, quoted names, comments and parentheses; whether the table can be written is the
// catalogue's to say.
struct EditableSelect {
    // What an item of the select list is: a column of the table as it stands (`NAME`,
    // `T.NAME`, with or without an alias), all of them (`*`, `T.*`), or anything else, which
    // stays read-only even where the server names a column of the table as its source (a
    // subquery on the same table).
    enum class Item { Column, AllColumns, Expression };
    std::vector<Item> items;

    // Why the rows cannot be edited, as the status line says it after "Tylko do odczytu: ";
    // empty when they can.
    QString readOnlyReason;
    // The table as the statement names it, as the catalogue stores that name.
    QString table;
    // The select with the row identifier of the table as its last column, LUMBRA_DB_KEY.
    QString withRowIdentifier;
    // The same columns of the one row whose identifier is the select's one parameter; the
    // caller checks that the server sees that one parameter and the same columns.
    QString oneRow;
};

EditableSelect readEditableSelect(const QString& sql, unsigned short dialect);
