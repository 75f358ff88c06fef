#pragma once

#include <QString>

class Dataset;

// The incremental search of an SQL window's result. In a CHAR or VARCHAR column a value matches
// when, both upper-cased by the locale's rules, it begins with the text; in any other column the
// value's text must equal the text exactly (a blob's content, a date as the locale shows it).
// NULL never matches. Rows not fetched yet are fetched on the way.
class ResultSearch {
public:
    // The place in the result (0 for its first row) of the first matching row, or -1. The views
    // are on hold meanwhile; the current row moves along, so that the rows far behind may go to
    // keep within the memory budget, and the caller moves to the place it wants
    // (Dataset::moveToPlace).
    static qint64 firstMatch(Dataset& dataset, int column, const QString& text);
};
