#pragma once

#include <QString>

class Dataset;

// The incremental search of an SQL window's result. In a CHAR or VARCHAR column a value matches
// when, both upper-cased by the locale's rules, it begins with the text; in any other column the
// value's text must equal the text exactly (a blob's content, a date as the locale shows it).
// NULL never matches. Rows not fetched yet are fetched on the way.
class ResultSearch {
public:
    // The first matching row, or -1. The current row does not move.
    static int firstMatch(Dataset& dataset, int column, const QString& text);
};
