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
        return precision + 1 + (-field.scale() == precision ? 1 : 0);
    }
    case Field::Kind::Timestamp:
        return 18;
    case Field::Kind::Boolean:
        return 5;
    default:
        return 10;
    }
}
