#include "exchange/CsvWriter.h"

CsvWriter::CsvWriter(CsvOptions options)
    : options_(std::move(options)), singleSeparator_(options_.separator.size() == 1),
      separatorCharacter_(singleSeparator_ ? options_.separator.front() : QChar()) {}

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
            if (c == QLatin1Char('\\') || c == QLatin1Char('"') || isSeparatorCharacter(c) ||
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
    bool needsQuotes = options_.quoting == Quoting::Always || text.isEmpty() ||
                       text == options_.nullText || text.front().isSpace() || text.back().isSpace();
    const QChar* const characters = text.constData();
    for (qsizetype i = 0; i < text.size() && !needsQuotes; ++i) {
        const QChar c = characters[i];
        needsQuotes = c == QLatin1Char('"') || c == QLatin1Char('\n') || c == QLatin1Char('\r') ||
                      isSeparatorCharacter(c);
    }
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
