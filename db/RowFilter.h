#pragma once

#include "db/DatabaseError.h"

#include <QString>

#include <vector>

// The rows a user keeps of a table: what is typed in the boxes of its columns, each box a
// condition on its column, and a condition of the user's own SQL; all of them must hold.
struct RowFilter {
    struct Box {
        QString column;
        QString text;
        bool operator==(const Box&) const = default;
    };
    // Boxes with text only, in the columns' order.
    std::vector<Box> boxes;
    QString condition;

    bool isEmpty() const { return boxes.empty() && condition.trimmed().isEmpty(); }
    bool operator==(const RowFilter&) const = default;
};

// A box's text or the condition that cannot become part of the select; nothing ran. `column`
// names the box, and is empty for the condition.
class FilterError : public DatabaseError {
public:
    FilterError(QString column, const QString& message)
        : DatabaseError(message), column_(std::move(column)) {}
    const QString& column() const { return column_; }

private:
    QString column_;
};
