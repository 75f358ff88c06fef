#pragma once

#include "db/Field.h"

#include <QString>
#include <QStringList>

// What a filter box's text asks of its column, as a condition with one parameter marker for each
// value; the values are never part of the SQL text.
//
//   text       CONTAINING for text and text blobs, equality for other types
//   =x <>x <x >x <=x >=x   comparisons
//   a..b       BETWEEN a AND b
//   ^x         STARTING WITH
//   NULL !NULL IS NULL, IS NOT NULL (in any case)
//   \...       the text after the backslash, taken as it stands
struct BoxCondition {
    QString sql;
    QStringList values;
    // The values go to the server as text (every value of a text column, and STARTING WITH on
    // any column); otherwise each is a value of the column's own type.
    bool valuesAreText = false;
};

// The longest text a box compares as text.
constexpr int longestFilterText = 8191;

// `quotedColumn` is the column's name as it stands in SQL; `columnName` names it in errors.
// Throws FilterError when the text says nothing the column can be compared with.
BoxCondition readFilterBox(const QString& text, const QString& columnName,
                           const QString& quotedColumn, Field::Kind kind);

// The user's own condition stands inside parentheses of the select's WHERE: it may not close
// them, nor carry parameters, which only the boxes' values fill. Throws FilterError otherwise.
void requireSelfContainedCondition(const QString& condition);
