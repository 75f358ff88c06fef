#pragma once

#include <QString>

// One value of a row on its way to a file, in the exact text of its type (Field::exactText), and
// what kind of value it is, for formats that write kinds differently (a JSON number, an SQL
// literal).
struct ExportValue {
    enum class Kind {
        Null,
        // An exact number; `beyondDouble` when a double could not hold it exactly.
        Number,
        Boolean,
        Text,
        // A date, time or timestamp in ISO form, with a zone where the type has one.
        Temporal,
        // Bytes, as hexadecimal digits.
        Binary
    };
    Kind kind = Kind::Null;
    QString text;
    bool beyondDouble = false;
    // A binary floating value (FLOAT, DOUBLE PRECISION), in its shortest exact text.
    bool floating = false;
};
