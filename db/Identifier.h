#pragma once

#include <QString>

// A table or column name written into SQL text: between double quotes with every double quote
// inside doubled, so it matches the stored name exactly; in dialect 1, which has no delimited
// names, trimmed and upper-cased instead. Every identifier in generated SQL goes through here.
QString quoteIdentifier(const QString& name, unsigned short dialect);

// The name as the system tables store it: in dialect 1 trimmed and upper-cased, else unchanged.
QString catalogueName(const QString& name, unsigned short dialect);
