/*
 * Turns a column's raw bytes into text and typed text back into bytes, according to the column's
 * kind. The constructor derives the kind from the server's description, and takeCatalogueType()
 * may refine it for types that arrive as text; this has to happen before values are read or
 * parsed. From then on the conversions branch on that kind, while the SQL type still tells how
 * many bytes a number takes. valueText() writes for the user's locale, exactText() keeps full
 * precision for export, and parse() throws DatabaseError on text it cannot convert.
 */
#include "db/Field.h"

#include "db/DatabaseError.h"
#include "db/DateTimeText.h"
#include "db/ValueFormat.h"
#include "text/TextCodec.h"

#include <QDateTime>
#include <QRegularExpression>

#include <charconv>
#include <cstring>
#include <limits>
#include <optional>

namespace {

// Days between the server's date origin (17 November 1858) and the Julian day count's.
constexpr qint64 julianDayOfDateOrigin = 2400001;
// The server counts a time of day in ten-thousandths of a second.
constexpr int timeUnitsPerMillisecond = 10;

// Copies the bytes instead of casting the pointer, so the buffer needs no alignment. A buffer
// shorter than T leaves the remaining bytes zero, and a longer one is read only as far as T goes.
template <typename T>
T load(QByteArrayView raw) {
    T value{};
    std::memcpy(&value, raw.data(), std::min<size_t>(sizeof value, raw.size()));
    return value;
}

template <typename T>
QByteArray store(T value) {
    return QByteArray(reinterpret_cast<const char*>(&value), sizeof value);
}

// Most bytes one character can take in the character set with this number; a set not listed counts
// as single-byte.
int bytesPerCharacter(int characterSet) {
    switch (characterSet) {
    case 3: // UNICODE_FSS
        return 3;
    case 4:  // UTF8
    case 69: // GB18030
        return 4;
    case 5:  // SJIS_0208
    case 6:  // EUCJ_0208
    case 44: // KSC_5601
    case 56: // BIG_5
    case 57: // GB_2312
    case 67: // GBK
    case 68: // CP943C
        return 2;
    default:
        return 1;
    }
}

qint64 integerOf(const Field& field, QByteArrayView raw) {
    switch (field.sqlType()) {
    case SQL_SHORT:
        return load<ISC_SHORT>(raw);
    case SQL_LONG:
        return load<ISC_LONG>(raw);
    default:
        return load<ISC_INT64>(raw);
    }
}

// Writes the value in the column's own width, and throws where a narrowing cast would silently
// change it: 40000 does not fit SQL_SHORT. The text serves only the error message.
QByteArray integerBytes(const Field& field, qint64 value, const QString& text) {
    const auto outOfRange = [&](qint64 low, qint64 high) { return value < low || value > high; };
    switch (field.sqlType()) {
    case SQL_SHORT:
        if (outOfRange(std::numeric_limits<ISC_SHORT>::min(),
                       std::numeric_limits<ISC_SHORT>::max())) {
            break;
        }
        return store(static_cast<ISC_SHORT>(value));
    case SQL_LONG:
        if (outOfRange(std::numeric_limits<ISC_LONG>::min(),
                       std::numeric_limits<ISC_LONG>::max())) {
            break;
        }
        return store(static_cast<ISC_LONG>(value));
    default:
        return store(static_cast<ISC_INT64>(value));
    }
    throw DatabaseError(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

// A scaled integer as an exact decimal, without trailing zeros in the fraction.
QString scaledText(qint64 value, int digits, const QString& decimalPoint) {
    const bool negative = value < 0;
    // Negated as unsigned, since the lowest 64-bit value has no positive counterpart in qint64.
    const quint64 magnitude = negative ? 0 - static_cast<quint64>(value) : value;
    // Padding to one more than the decimals guarantees a digit before the separator: 5 with two
    // decimals becomes 005, split into 0 and 05, shown as 0.05.
    QString text = QString::number(magnitude).rightJustified(digits + 1, QLatin1Char('0'));
    QString fraction = text.right(digits);
    text.chop(digits);
    // 1250 with two decimals shows as 12.5, and 1200 as 12 without a separator.
    while (fraction.endsWith(QLatin1Char('0'))) {
        fraction.chop(1);
    }
    if (!fraction.isEmpty()) {
        text += decimalPoint + fraction;
    }
    return negative ? QLatin1Char('-') + text : text;
}

// A decimal text as an integer scaled by 10^digits, rounded half away from zero.
std::optional<qint64> parseScaled(QString text, int digits, const QString& decimalPoint) {
    text = text.trimmed();
    // Replaces the locale's separator only, so with a decimal comma both 1,5 and 1.5 are
    // understood.
    text.replace(decimalPoint, QStringLiteral("."));
    bool negative = false;
    if (text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+'))) {
        negative = text.front() == QLatin1Char('-');
        text.remove(0, 1);
    }
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    QString whole = point < 0 ? text : text.left(point);
    QString fraction = point < 0 ? QString() : text.mid(point + 1);
    if ((whole.isEmpty() && fraction.isEmpty()) || fraction.contains(QLatin1Char('.'))) {
        return std::nullopt;
    }
    // The first digit beyond the scale decides the rounding. 1.235 at two decimals keeps 123 and
    // rounds up to 124. The sign is applied last, so -1.235 gives -124, away from zero.
    const bool roundUp = fraction.size() > digits && fraction.at(digits) >= QLatin1Char('5');
    fraction = fraction.left(digits).leftJustified(digits, QLatin1Char('0'));
    const QString all = whole + fraction;
    for (QChar c : all) {
        if (!c.isDigit()) {
            return std::nullopt;
        }
    }
    bool ok = true;
    // With no decimals in the column, .5 leaves no digits at all. That counts as zero, where
    // toLongLong() would fail, and the rounding then makes it 1.
    qint64 value = all.isEmpty() ? 0 : all.toLongLong(&ok);
    // Adding one to the largest value would overflow, so that case is refused before the addition.
    if (!ok || (roundUp && value == std::numeric_limits<qint64>::max())) {
        return std::nullopt;
    }
    value += roundUp ? 1 : 0;
    return negative ? -value : value;
}

QDate dateOf(ISC_DATE date) {
    return QDate::fromJulianDay(date + julianDayOfDateOrigin);
}

// Whole milliseconds are all QTime holds, so the last of the server's four decimals is dropped
// here; exactText() therefore formats the raw time itself.
QTime timeOf(ISC_TIME time) {
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(time / timeUnitsPerMillisecond));
}

ISC_DATE iscDate(QDate date) {
    return static_cast<ISC_DATE>(date.toJulianDay() - julianDayOfDateOrigin);
}

ISC_TIME iscTime(QTime time) {
    return static_cast<ISC_TIME>(time.msecsSinceStartOfDay()) * timeUnitsPerMillisecond;
}

// The first form that gives a valid date wins. The user's own pattern goes first, so it settles
// the order of day and month where the text could be read both ways.
QDate parseDate(const QString& text, const ValueFormat& format) {
    QDate date = QDate::fromString(text, format.dateFormat);
    if (!date.isValid()) {
        date = format.locale.toDate(text, QLocale::ShortFormat);
    }
    if (!date.isValid()) {
        date = QDate::fromString(text, Qt::ISODate);
    }
    return date;
}

// The seconds and their fraction may be left out even when the user's pattern has them. No match
// gives an invalid time, which the callers test for.
QTime parseTime(const QString& text, const ValueFormat& format) {
    for (const QString& pattern : {format.timeFormat, QStringLiteral("H:mm:ss"),
                                   QStringLiteral("H:mm:ss.zzz"), QStringLiteral("H:mm")}) {
        const QTime time = QTime::fromString(text, pattern);
        if (time.isValid()) {
            return time;
        }
    }
    return {};
}

// RDB$FIELDS.RDB$FIELD_TYPE of the types a Firebird 4.0 or later server sends as text.
constexpr int catalogueDecFloat16 = 24;
constexpr int catalogueDecFloat34 = 25;
constexpr int catalogueInt128 = 26;
constexpr int catalogueTimeWithZone = 28;
constexpr int catalogueTimestampWithZone = 29;
// The largest 128-bit integer has 39 digits; used when the catalogue gives no precision.
constexpr int int128Digits = 39;

// The server writes a full stop; the user reads and types the locale's decimal separator.
// Writes `value` as `width` digits, leading zeros included, and returns where they end.
char* appendDigits(char* at, unsigned value, int width) {
    // Filled from the right, so a short value gets its zeros and one wider than the field would
    // lose its leading digits. No terminator is written: callers measure the text by the returned
    // pointer.
    for (int i = width - 1; i >= 0; --i) {
        at[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return at + width;
}

// A time of day to the ten-thousandth of a second the server keeps: hh:mm:ss.ffff.
char* appendExactTime(char* at, ISC_TIME time) {
    // 452967890 is 45296 seconds and 7890 ten-thousandths, which gives 12:34:56.7890.
    const unsigned seconds = time / 10000;
    at = appendDigits(at, seconds / 3600, 2);
    *at++ = ':';
    at = appendDigits(at, seconds / 60 % 60, 2);
    *at++ = ':';
    at = appendDigits(at, seconds % 60, 2);
    *at++ = '.';
    return appendDigits(at, time % 10000, 4);
}

// A date in ISO form, yyyy-mm-dd (the server's years are 1 to 9999).
char* appendIsoDate(char* at, QDate date) {
    int year = 0;
    int month = 0;
    int day = 0;
    date.getDate(&year, &month, &day);
    at = appendDigits(at, static_cast<unsigned>(year), 4);
    *at++ = '-';
    at = appendDigits(at, static_cast<unsigned>(month), 2);
    *at++ = '-';
    return appendDigits(at, static_cast<unsigned>(day), 2);
}

QString withDecimalPoint(QString text, const QString& decimalPoint) {
    return text.replace(QLatin1Char('.'), decimalPoint);
}

// A long exact number as the server writes it, without trailing zeros in the fraction, as the
// other scaled numbers show.
QString longNumberText(QString text, const QString& decimalPoint) {
    // Zeros may go only after a point: 12.500 becomes 12.5 and 12.000 becomes 12, but 100 has to
    // stay 100.
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0'))) {
            text.chop(1);
        }
        if (text.endsWith(QLatin1Char('.'))) {
            text.chop(1);
        }
    }
    return withDecimalPoint(text, decimalPoint);
}

// A typed number in the form the server reads, or nothing when it is none: `pattern` matches it
// once the locale's separator is a full stop.
std::optional<QString> numberForServer(const QString& text, const QString& decimalPoint,
                                       const QRegularExpression& pattern) {
    // Trims and normalises before matching, so the pattern is written for the full stop alone and
    // the returned text is just what it matched.
    QString value = text.trimmed();
    value.replace(decimalPoint, QStringLiteral("."));
    if (!pattern.match(value).hasMatch()) {
        return std::nullopt;
    }
    return value;
}

} // namespace

// The lowest bit of sqltype only says whether the column is nullable. It is masked off, or no
// nullable column would match the SQL_ constants below.
Field::Field(const XSQLVAR& var, QString name, unsigned short dialect)
    : name_(std::move(name)), sqlType_(static_cast<short>(var.sqltype & ~1)),
      sqlSubType_(var.sqlsubtype), scale_(var.sqlscale), byteLength_(var.sqllen) {
    switch (sqlType_) {
    case SQL_TEXT:
    case SQL_VARYING:
        kind_ = Kind::Text;
        break;
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        // The server stores decimals as integers with a negative scale: 1234 with scale -2 is
        // 12.34.
        kind_ = scale_ < 0 ? Kind::Scaled : Kind::Integer;
        break;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        kind_ = Kind::Float;
        break;
    case SQL_TYPE_DATE:
        kind_ = Kind::Date;
        break;
    case SQL_TYPE_TIME:
        kind_ = Kind::Time;
        break;
    case SQL_TIMESTAMP:
        kind_ = Kind::Timestamp;
        break;
    case SQL_BLOB:
        kind_ = sqlSubType_ == 1 ? Kind::TextBlob : Kind::BinaryBlob;
        break;
    case SQL_BOOLEAN:
        kind_ = Kind::Boolean;
        break;
    default:
        kind_ = Kind::Other;
    }
    // Dialect 1 has no exact numerics: a scaled value arrives as a double, already scaled.
    if (dialect == 1 && kind_ == Kind::Float) {
        scale_ = 0;
    }
}

// Only a column described as text can change, since its values really do arrive as characters. The
// SQL type and byte length stay as they were, so the conversions go on using the codec for these
// kinds. A second call after a change does nothing.
void Field::takeCatalogueType(int fieldType, int scale, int precision) {
    if (kind_ != Kind::Text) {
        return;
    }
    switch (fieldType) {
    case catalogueInt128:
        kind_ = Kind::LongNumber;
        // The catalogue's scale is negative for decimals: -4 means four digits after the point.
        fractionDigits_ = -scale;
        precision_ = precision > 0 ? precision : int128Digits;
        break;
    case catalogueDecFloat16:
        kind_ = Kind::DecimalFloat;
        precision_ = 16;
        break;
    case catalogueDecFloat34:
        kind_ = Kind::DecimalFloat;
        precision_ = 34;
        break;
    case catalogueTimeWithZone:
        kind_ = Kind::TimeWithZone;
        break;
    case catalogueTimestampWithZone:
        kind_ = Kind::TimestampWithZone;
        break;
    default:
        break;
    }
}

int Field::characterLength() const {
    // The low byte of a text column's subtype is its character set, the next its collation. 40
    // bytes of UTF8 make 10 characters.
    return byteLength_ / bytesPerCharacter(sqlSubType_ & 0xFF);
}

// A CHAR in a multi-byte character set arrives padded to its byte length; it shows as the server
// stores it for its declared number of characters. Only blanks past that length go.
QString Field::withoutPaddingPastLength(QString text) const {
    const qsizetype length = characterLength();
    qsizetype end = text.size();
    // A CHAR(10) in UTF8 holding abc decodes to 40 characters and is cut back to 10. The loop
    // stops at the first character that is no blank, so text is never lost.
    while (end > length && text.at(end - 1) == QLatin1Char(' ')) {
        --end;
    }
    text.truncate(end);
    return text;
}

bool Field::isNumber() const {
    return kind_ == Kind::Integer || kind_ == Kind::Scaled || kind_ == Kind::Float ||
           kind_ == Kind::LongNumber || kind_ == Kind::DecimalFloat;
}

// Expects a value that is not null; displayText() deals with nulls before calling it.
QString Field::valueText(QByteArrayView raw, const TextCodec& codec,
                         const ValueFormat& format) const {
    switch (kind_) {
    case Kind::Text:
        return isVarying() ? codec.decode(raw) : withoutPaddingPastLength(codec.decode(raw));
    case Kind::Integer:
        return QString::number(integerOf(*this, raw));
    case Kind::Scaled:
        return scaledText(integerOf(*this, raw), -scale_, format.locale.decimalPoint());
    case Kind::Float:
        return format.floatText(sqlType_ == SQL_FLOAT ? load<float>(raw) : load<double>(raw));
    case Kind::Date:
        return dateText(dateOf(load<ISC_DATE>(raw)), format.dateFormat);
    case Kind::Time:
        return timeText(timeOf(load<ISC_TIME>(raw)), format.timeFormat);
    case Kind::Timestamp: {
        const auto stamp = load<ISC_TIMESTAMP>(raw);
        QString text = dateText(dateOf(stamp.timestamp_date), format.dateFormat);
        // Midnight shows as the date alone. parse() reads a lone date as midnight, so editing such
        // a text keeps the value.
        if (stamp.timestamp_time != 0) {
            text += QLatin1Char(' ') + timeText(timeOf(stamp.timestamp_time), format.timeFormat);
        }
        return text;
    }
    case Kind::Boolean:
        return load<FB_BOOLEAN>(raw) ? QStringLiteral("True") : QStringLiteral("False");
    case Kind::LongNumber:
        return longNumberText(codec.decode(raw).trimmed(), format.locale.decimalPoint());
    case Kind::DecimalFloat:
        return withDecimalPoint(codec.decode(raw).trimmed(), format.locale.decimalPoint());
    case Kind::TimeWithZone:
    case Kind::TimestampWithZone:
        return codec.decode(raw).trimmed();
    case Kind::TextBlob:
        return QStringLiteral("(WIDEMEMO)");
    case Kind::BinaryBlob:
        return QStringLiteral("(BLOB)");
    case Kind::Other:
        break;
    }
    return QStringLiteral("(unsupported)");
}

// Unlike valueText(), keeps trailing zeros, writes dates in ISO form and times to four decimals,
// whatever patterns the user has set. Only the decimal separator is the caller's choice.
QString Field::exactText(QByteArrayView raw, const TextCodec& codec,
                         const QString& decimalPoint) const {
    switch (kind_) {
    case Kind::Scaled: {
        // Written into a buffer and made text once: an export does this for every value.
        const qint64 value = integerOf(*this, raw);
        const int digits = -scale_;
        const bool negative = value < 0;
        const quint64 magnitude = negative ? 0 - static_cast<quint64>(value) : value;
        // The largest unsigned 64-bit number has 20 digits; sign, zeros and separator go straight
        // into the text, not in here.
        char number[24];
        const int length =
            static_cast<int>(std::to_chars(number, number + sizeof number, magnitude).ptr - number);
        // Enough places for the decimals and one whole digit. For -5 with two decimals, one digit
        // is padded to three places: a zero, the separator before index 1, another zero and the 5,
        // so -0.05.
        const int padded = std::max(length, digits + 1);
        QString text;
        text.reserve(padded + 1 + decimalPoint.size());
        if (negative) {
            text += QLatin1Char('-');
        }
        for (int i = 0; i < padded; ++i) {
            if (i == padded - digits) {
                text += decimalPoint;
            }
            // Position in the unpadded digits; below zero it is still a leading zero.
            const int from = i - (padded - length);
            text += from < 0 ? QLatin1Char('0') : QLatin1Char(number[from]);
        }
        return text;
    }
    case Kind::Float: {
        // The shortest text that reads back as the same value.
        char buffer[64];
        // A float is formatted as a float: widened to double first, 0.1 would come out with the
        // digits of its rounding error.
        const auto end = sqlType_ == SQL_FLOAT
                             ? std::to_chars(buffer, buffer + sizeof buffer, load<float>(raw)).ptr
                             : std::to_chars(buffer, buffer + sizeof buffer, load<double>(raw)).ptr;
        return withDecimalPoint(QString::fromLatin1(buffer, end - buffer), decimalPoint);
    }
    case Kind::Date: {
        char buffer[16];
        const char* end = appendIsoDate(buffer, dateOf(load<ISC_DATE>(raw)));
        return QString::fromLatin1(buffer, end - buffer);
    }
    case Kind::Time: {
        char buffer[16];
        const char* end = appendExactTime(buffer, load<ISC_TIME>(raw));
        return QString::fromLatin1(buffer, end - buffer);
    }
    case Kind::Timestamp: {
        const auto stamp = load<ISC_TIMESTAMP>(raw);
        char buffer[32];
        char* at = appendIsoDate(buffer, dateOf(stamp.timestamp_date));
        *at++ = ' ';
        at = appendExactTime(at, stamp.timestamp_time);
        return QString::fromLatin1(buffer, at - buffer);
    }
    case Kind::Integer:
        return QString::number(integerOf(*this, raw));
    case Kind::Text:
        return isVarying() ? codec.decode(raw) : withoutPaddingPastLength(codec.decode(raw));
    case Kind::Boolean:
        return load<FB_BOOLEAN>(raw) ? QStringLiteral("true") : QStringLiteral("false");
    case Kind::LongNumber:
    case Kind::DecimalFloat:
        return withDecimalPoint(codec.decode(raw).trimmed(), decimalPoint);
    default:
        // Blobs, unsupported types and values with a time zone get here, and their text does not
        // depend on the format passed.
        return valueText(raw, codec, ValueFormat::forLocale(QLocale::c()));
    }
}

QString Field::displayText(bool isNull, QByteArrayView raw, const TextCodec& codec,
                           const ValueFormat& format) const {
    if (isNull) {
        // A null blob differs from a filled one only by the letter case of its label; a null of
        // another kind is an empty text. The raw bytes are not looked at.
        switch (kind_) {
        case Kind::TextBlob:
            return QStringLiteral("(WideMemo)");
        case Kind::BinaryBlob:
            return QStringLiteral("(Blob)");
        default:
            return {};
        }
    }
    return valueText(raw, codec, format);
}

// The reverse of valueText(): the result has the layout load() reads, or encoded characters for
// the kinds sent as text. Null is not handled here, and an empty text is parsed like any other, so
// it fails for numbers and dates.
QByteArray Field::parse(const QString& text, const TextCodec& codec,
                        const ValueFormat& format) const {
    const QString trimmed = text.trimmed();
    switch (kind_) {
    case Kind::Text: {
        // Never cut here: a value too long for the column is refused by the server at post.
        QByteArray bytes = codec.encode(text);
        if (!isVarying()) {
            // CHAR is padded to its length in bytes, counted after encoding. leftJustified()
            // leaves a longer value whole. The untrimmed text is used, because blanks typed into a
            // text column belong to the value.
            bytes = bytes.leftJustified(byteLength_, ' ');
        }
        return bytes;
    }
    case Kind::Integer: {
        bool ok = false;
        const qint64 value = trimmed.toLongLong(&ok);
        if (!ok) {
            throw DatabaseError(QStringLiteral("'%1' is not a valid integer value").arg(text));
        }
        return integerBytes(*this, value, text);
    }
    case Kind::Scaled: {
        // More decimals than the column has are rounded, not refused; the result must still fit
        // the column's integer type.
        const auto value = parseScaled(text, -scale_, format.locale.decimalPoint());
        if (!value) {
            throw DatabaseError(
                QStringLiteral("'%1' is not a valid floating point value").arg(text));
        }
        return integerBytes(*this, *value, text);
    }
    case Kind::Float: {
        const std::optional<double> value = format.parseFloat(trimmed);
        if (!value) {
            throw DatabaseError(
                QStringLiteral("'%1' is not a valid floating point value").arg(text));
        }
        return sqlType_ == SQL_FLOAT ? store(static_cast<float>(*value)) : store(*value);
    }
    case Kind::Date: {
        const QDate date = parseDate(trimmed, format);
        if (!date.isValid()) {
            throw DatabaseError(QStringLiteral("'%1' is not a valid date").arg(text));
        }
        return store(iscDate(date));
    }
    case Kind::Time: {
        const QTime time = parseTime(trimmed, format);
        if (!time.isValid()) {
            throw DatabaseError(QStringLiteral("'%1' is not a valid time").arg(text));
        }
        return store(iscTime(time));
    }
    case Kind::Timestamp: {
        // Split at the first blank: the date before it, the time after it. Without a blank the
        // time is midnight, while a time that cannot be read fails the whole value.
        const qsizetype blank = trimmed.indexOf(QLatin1Char(' '));
        const QDate date = parseDate(blank < 0 ? trimmed : trimmed.left(blank), format);
        const QTime time = blank < 0 ? QTime(0, 0) : parseTime(trimmed.mid(blank + 1), format);
        if (!date.isValid() || !time.isValid()) {
            throw DatabaseError(QStringLiteral("'%1' is not a valid date and time").arg(text));
        }
        return store(ISC_TIMESTAMP{iscDate(date), iscTime(time)});
    }
    case Kind::Boolean: {
        // Accepts what valueText() and exactText() write, in either letter case, and also 1 and 0.
        const QString word = trimmed.toLower();
        if (word == QLatin1String("true") || word == QLatin1String("1")) {
            return store(FB_BOOLEAN(1));
        }
        if (word == QLatin1String("false") || word == QLatin1String("0")) {
            return store(FB_BOOLEAN(0));
        }
        throw DatabaseError(QStringLiteral("'%1' is not a valid boolean value").arg(text));
    }
    case Kind::LongNumber: {
        static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]{1,39}$"));
        // The lookahead asks for a digit first or right after the point, so 5. and .5 pass but a
        // lone point or sign does not.
        static const QRegularExpression decimal(
            QStringLiteral("^[+-]?(?=[0-9]|\\.[0-9])[0-9]{0,38}(\\.[0-9]*)?$"));
        // A column without decimals takes the stricter pattern, so 1.0 is refused there.
        const auto value = numberForServer(text, format.locale.decimalPoint(),
                                           fractionDigits_ > 0 ? decimal : integer);
        if (!value) {
            const QString message = fractionDigits_ > 0
                                        ? QStringLiteral("'%1' is not a valid floating point value")
                                        : QStringLiteral("'%1' is not a valid integer value");
            throw DatabaseError(message.arg(text));
        }
        return codec.encode(*value);
    }
    case Kind::DecimalFloat: {
        // Allows an exponent, as in 1.5E-3, and the special values for infinity and not-a-number,
        // in any letter case.
        static const QRegularExpression number(
            QStringLiteral(
                "^[+-]?(([0-9]+(\\.[0-9]*)?|\\.[0-9]+)(E[+-]?[0-9]+)?|INF|INFINITY|NAN|SNAN)$"),
            QRegularExpression::CaseInsensitiveOption);
        const auto value = numberForServer(text, format.locale.decimalPoint(), number);
        if (!value) {
            throw DatabaseError(
                QStringLiteral("'%1' is not a valid floating point value").arg(text));
        }
        return codec.encode(*value);
    }
    case Kind::TimeWithZone:
    case Kind::TimestampWithZone:
        // The server reads the zone, by name or by offset, and names what it cannot read.
        return codec.encode(trimmed);
    case Kind::TextBlob:
    case Kind::BinaryBlob:
    case Kind::Other:
        break;
    }
    // Blobs and unsupported types cannot be typed in as text, so every attempt ends here.
    throw DatabaseError(QStringLiteral("Field '%1' cannot be modified").arg(name_));
}
