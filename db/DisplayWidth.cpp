/*
 * Picks a column's width from its type alone, never from a value. The dialect rule comes first,
 * because it overrides the width the kind would give. After that the kind selects a constant, the
 * declared length or a digit count with room for punctuation.
 */
#include "db/DisplayWidth.h"

#include "db/Field.h"

bool countsAsFloating(const Field& field, unsigned short dialect) {
    return dialect == 1 && field.kind() == Field::Kind::Scaled && field.sqlType() == SQL_LONG &&
           -field.scale() > 4;
}

int displayWidth(const Field& field, unsigned short dialect) {
    if (countsAsFloating(field, dialect)) {
        return 10;
    }
    switch (field.kind()) {
    case Field::Kind::Text:
        return field.characterLength();
    case Field::Kind::Integer:
        return field.sqlType() == SQL_INT64 ? 15 : 10;
    case Field::Kind::Scaled: {
        const int precision = field.sqlType() == SQL_SHORT  ? 4
                              : field.sqlType() == SQL_LONG ? 9
                                                            : 18;
        // One place for the separator, one more for the leading zero when every digit is a
        // decimal: SQL_SHORT with scale -4 gives 6, as 0.1234 needs.
        return precision + 1 + (-field.scale() == precision ? 1 : 0);
    }
    case Field::Kind::Timestamp:
        return 18;
    case Field::Kind::Boolean:
        return 5;
    case Field::Kind::LongNumber:
        return field.precision() + 1 + (field.fractionDigits() > 0 ? 1 : 0);
    case Field::Kind::DecimalFloat:
        // Sign, digits, decimal separator and the exponent: "E+384" or "E+6144".
        return field.precision() + 2 + (field.precision() > 16 ? 6 : 5);
    case Field::Kind::TimeWithZone:
    case Field::Kind::TimestampWithZone:
        // As long as the longest the server writes, zone names included.
        return field.characterLength();
    default:
        return 10;
    }
}
