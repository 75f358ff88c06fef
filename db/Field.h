#pragma once

#include <ibase.h>

#include <QByteArray>
#include <QString>

class TextCodec;
struct ValueFormat;

// One column of a result or table: its SQL type as the server describes it, what the catalogue
// says of it (for tables), and the conversions between its stored bytes and text that the grids,
// the listing and in-place editing share.
//
// A value's "raw" bytes are its bytes as the client library delivers them: the integer, date or
// blob identifier in the machine's byte order, the full bytes of a CHAR, the bytes of a VARCHAR
// without its length word.
class Field {
public:
    enum class Kind {
        Text,
        Integer,
        Scaled,
        Float,
        Date,
        Time,
        Timestamp,
        TextBlob,
        BinaryBlob,
        Boolean,
        // Types of Firebird 4.0 and later that the server sends as text (see ServerVersion.h):
        // INT128 and NUMERIC or DECIMAL beyond 18 digits; DECFLOAT; times with their zone.
        LongNumber,
        DecimalFloat,
        TimeWithZone,
        TimestampWithZone,
        Other
    };

    // `name` is the column's whole name: the descriptor's own buffer may hold only its start.
    Field(const XSQLVAR& var, QString name, unsigned short dialect);

    const QString& name() const { return name_; }
    Kind kind() const { return kind_; }
    short sqlType() const { return sqlType_; }
    short sqlSubType() const { return sqlSubType_; }
    short scale() const { return scale_; }
    // The declared size of the value in bytes; for text in the connection's character set.
    short byteLength() const { return byteLength_; }
    bool isVarying() const { return sqlType_ == SQL_VARYING; }
    // Declared length in characters of CHAR and VARCHAR columns.
    int characterLength() const;
    bool isBlob() const { return kind_ == Kind::TextBlob || kind_ == Kind::BinaryBlob; }
    // CHAR or VARCHAR of the character set OCTETS: bytes, not text.
    bool isOctets() const { return kind_ == Kind::Text && (sqlSubType_ & 0xFF) == 1; }
    bool isNumber() const;

    // A column the server sends as text takes its real type from the catalogue: `fieldType` is
    // RDB$FIELDS.RDB$FIELD_TYPE, `scale` and `precision` its RDB$FIELD_SCALE and
    // RDB$FIELD_PRECISION. Other columns keep their kind.
    void takeCatalogueType(int fieldType, int scale, int precision);
    // Digits of a LongNumber column, and of its fraction.
    int precision() const { return precision_; }
    int fractionDigits() const { return fractionDigits_; }

    // What the catalogue tells of a table's column.
    bool computed = false;
    bool hasDefault = false;
    bool notNull = false;
    // A NOT NULL column without default must be given a value.
    bool isRequired() const { return notNull && !hasDefault && !computed; }

    // The value as text, without display formatting; a NULL value is empty. Blob contents are
    // not part of a row, so a blob gives its kind: "(WIDEMEMO)" or "(BLOB)".
    QString valueText(QByteArrayView raw, const TextCodec& codec, const ValueFormat& format) const;
    // The grid's text: the value text, or for a blob its kind in parentheses, upper-cased when
    // it holds a value.
    QString displayText(bool isNull, QByteArrayView raw, const TextCodec& codec,
                        const ValueFormat& format) const;
    // The value exactly, in the form other programs read: every digit of a scaled number's
    // scale, floating values in the shortest text that reads back the same, dates and times in
    // ISO form to the ten-thousandth of a second, booleans "true" and "false", the newer types as
    // the server writes them; `decimalPoint` separates a fraction. Blobs give their kind.
    QString exactText(QByteArrayView raw, const TextCodec& codec,
                      const QString& decimalPoint) const;
    // The raw bytes of a typed text. Throws DatabaseError when the text is no value of the type.
    QByteArray parse(const QString& text, const TextCodec& codec, const ValueFormat& format) const;

private:
    QString withoutPaddingPastLength(QString text) const;

    QString name_;
    Kind kind_ = Kind::Other;
    short sqlType_;
    short sqlSubType_;
    short scale_;
    short byteLength_;
    int precision_ = 0;
    int fractionDigits_ = 0;
};
