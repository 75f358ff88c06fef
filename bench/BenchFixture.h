#pragma once

#include "db/Database.h"
#include "db/Transaction.h"
#include "text/SystemCodePage.h"

#include "../tests/support/TestDatabase.h"

#include <QString>

#include <map>
#include <string>

// The benchmarks' table: integer key, VARCHAR(40), NUMERIC(12,2), DATE, TIMESTAMP, and a text
// blob (a short memo) in one row of ten; and the block that fills it with `rows` rows, keys from 0.
QString benchTableDefinition(const QString& table);
QString benchRowGenerator(const QString& table, int rows);

// Two tables of the same shape in a fresh embedded database: MALA with 1,000 rows and DUZA with
// 1,000,000 (integer key, VARCHAR(40), NUMERIC(12,2), DATE, TIMESTAMP, and a text blob in one
// row of ten), and the benchmarks' own connection to it.
struct Fixture {
    TestDatabase db;
    Database database{testLibrary(), systemCodec(QLocale(QLocale::Polish))};
    Transaction shared{database, Transaction::sharedParameterBlock()};

    Fixture();
};

extern Fixture* fixture;

// Rows a grid shows on its first screen.
constexpr int screenRows = 9;

// The select that the listing benchmarks write.
inline const QString listingSelect = QStringLiteral("SELECT * FROM DUZA");
