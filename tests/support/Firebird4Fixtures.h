#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Tables that only a Firebird 4.0 server can hold, shared by the data-layer and window tests.

// 63 characters each, the longest names a Firebird 4.0 server allows; 75 and 77 bytes in UTF-8.
extern const QString longTable;
extern const QString longColumn;
// `name` in double quotes, as a statement names it.
QString quoted(const QString& name);

// T4: every type Firebird 4.0 added (ID, I INT128, N NUMERIC(38,4), D16 DECFLOAT(16),
// D34 DECFLOAT(34), TZ TIME WITH TIME ZONE, TSZ TIMESTAMP WITH TIME ZONE), at the ends of its
// range, in special values, and NULL.
extern const QStringList newTypes;
// The texts a Polish user sees, row by row, for I, N, D16, D34, TZ, TSZ.
extern const QList<QStringList> shownTexts;
