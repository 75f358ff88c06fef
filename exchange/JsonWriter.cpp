/*
 * Writes rows as one JSON array holding an object for each row. appendStart must come first, as it
 * prepares the quoted keys that appendRow pairs with values by index; appendEnd closes the array.
 * first_ carries over between rows to place the commas.
 */
#include "exchange/JsonWriter.h"

namespace {

void appendString(const QString& text, QString& out) {
    out += QLatin1Char('"');
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"':
            out += QStringLiteral("\\\"");
            break;
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        default:
            if (c.unicode() < 0x20) {
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            } else {
                out += c;
            }
        }
    }
    out += QLatin1Char('"');
}

// The number as JSON writes it: no "+" in an exponent is needed, but one is allowed; infinities
// and NaN have no JSON form and are written as strings.
bool isJsonNumber(const QString& text) {
    // The first character alone would let "-inf" through, hence the search for the words.
    return !text.isEmpty() && (text.front().isDigit() || text.front() == QLatin1Char('-')) &&
           !text.contains(QLatin1String("inf")) && !text.contains(QLatin1String("nan"));
}

} // namespace

void JsonWriter::appendStart(const QStringList& names, QString& out) {
    keys_.clear();
    for (const QString& name : names) {
        QString key;
        appendString(name, key);
        keys_ << key + QLatin1Char(':');
    }
    out += QLatin1Char('[');
}

void JsonWriter::appendRow(const std::vector<ExportValue>& values, QString& out) {
    // The comma goes before each later row, so none is left hanging before the closing bracket.
    out += first_ ? QStringLiteral("\n{") : QStringLiteral(",\n{");
    first_ = false;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0) {
            out += QLatin1Char(',');
        }
        out += keys_[static_cast<qsizetype>(i)];
        const ExportValue& value = values[i];
        switch (value.kind) {
        case ExportValue::Kind::Null:
            out += QStringLiteral("null");
            break;
        case ExportValue::Kind::Boolean:
            // Goes out as it stands, so the text must already be JSON's lowercase true or false.
            out += value.text;
            break;
        case ExportValue::Kind::Number:
            // Readers that parse numbers into a double would round long ones, as 9007199254740993
            // to 9007199254740992; a string keeps the digits.
            if (!value.beyondDouble && isJsonNumber(value.text)) {
                out += value.text;
            } else {
                appendString(value.text, out);
            }
            break;
        default:
            appendString(value.text, out);
        }
    }
    out += QLatin1Char('}');
}

void JsonWriter::appendEnd(QString& out) {
    // With no rows this directly follows the opening bracket, which still makes a valid empty
    // array.
    out += QStringLiteral("\n]\n");
}
