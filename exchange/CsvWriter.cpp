#include "exchange/CsvWriter.h"

namespace {

// A separator of several characters: a field holding any of them is quoted, so that no reader
// can take a part of the field and the next for the separator.
bool containsAnyOf(const QString& text, const QString& characters) {
    for (const QChar c : characters) {
        if (text.contains(c)) {
            return true;
        }
    }
    return false;
}

} // namespace

void CsvWriter::appendStart(const QStringList& names, QString& out) {
    if (!options_.header) {
        return;
    }
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (i > 0) {
            out += options_.separator;
        }
        appendField(names[i], false, out);
    }
    out += options_.lineEnd;
}

void CsvWriter::appendRow(const std::vector<ExportValue>& values, QString& out) {
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0) {
            out += options_.separator;
        }
        const ExportValue& value = values[i];
        const bool isNull = value.kind == ExportValue::Kind::Null;
        appendField(isNull ? options_.nullText : value.text, isNull, out);
    }
    out += options_.lineEnd;
}

// A NULL is its text unquoted, so that an empty text ("") and NULL stay apart; any other field
// is quoted when it holds the separator, a quote, a line break or blanks at its ends, or when
// it could be read as NULL.
void CsvWriter::appendField(const QString& text, bool isNull, QString& out) const {
    using Quoting = CsvOptions::Quoting;
    if (isNull) {
        out += text;
        return;
    }
    if (options_.quoting == Quoting::Never) {
        // A text that reads as the NULL text is written with its first character escaped.
        const bool looksNull = !text.isEmpty() && text == options_.nullText;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (c == QLatin1Char('\\') || c == QLatin1Char('"') || options_.separator.contains(c) ||
                (looksNull && i == 0)) {
                out += QLatin1Char('\\');
                out += c;
            } else if (c == QLatin1Char('\n')) {
                out += QStringLiteral("\\n");
            } else if (c == QLatin1Char('\r')) {
                out += QStringLiteral("\\r");
            } else {
                out += c;
            }
        }
        return;
    }
    const bool needsQuotes = options_.quoting == Quoting::Always || text.isEmpty() ||
                             text == options_.nullText || containsAnyOf(text, options_.separator) ||
                             text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\n')) ||
                             text.contains(QLatin1Char('\r')) || text.front().isSpace() ||
                             text.back().isSpace();
    if (!needsQuotes) {
        out += text;
        return;
    }
    out += QLatin1Char('"');
    for (const QChar c : text) {
        if (c == QLatin1Char('"')) {
            out += QLatin1Char('"');
        }
        out += c;
    }
    out += QLatin1Char('"');
}
