#include "exchange/InsertWriter.h"

#include "db/Identifier.h"

namespace {

void appendQuoted(const QString& text, QString& out) {
    out += QLatin1Char('\'');
    for (const QChar c : text) {
        if (c == QLatin1Char('\'')) {
            out += QLatin1Char('\'');
        }
        out += c;
    }
    out += QLatin1Char('\'');
}

} // namespace

void InsertWriter::appendStart(const QStringList& names, QString& out) {
    Q_UNUSED(out);
    QStringList columns;
    for (const QString& name : names) {
        columns << quoteIdentifier(name, options_.dialect);
    }
    const QString verb = options_.updateOrInsert ? QStringLiteral("UPDATE OR INSERT INTO ")
                                                 : QStringLiteral("INSERT INTO ");
    head_ = verb + quoteIdentifier(options_.table, options_.dialect) + QStringLiteral(" (") +
            columns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (");
    tail_ = QStringLiteral(")");
    if (options_.updateOrInsert && !options_.matching.isEmpty()) {
        QStringList keys;
        for (const QString& key : options_.matching) {
            keys << quoteIdentifier(key, options_.dialect);
        }
        tail_ += QStringLiteral(" MATCHING (") + keys.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    tail_ += QStringLiteral(";\n");
}

void InsertWriter::appendRow(const std::vector<ExportValue>& values, QString& out) {
    out += head_;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0) {
            out += QStringLiteral(", ");
        }
        const ExportValue& value = values[i];
        switch (value.kind) {
        case ExportValue::Kind::Null:
            out += QStringLiteral("NULL");
            break;
        case ExportValue::Kind::Boolean:
            out += value.text.toUpper();
            break;
        case ExportValue::Kind::Number:
            if (value.beyondDouble ||
                (!value.text.front().isDigit() && value.text.front() != QLatin1Char('-'))) {
                appendQuoted(value.text, out);
            } else {
                out += value.text;
            }
            break;
        case ExportValue::Kind::Binary:
            out += QStringLiteral("x'") + value.text + QLatin1Char('\'');
            break;
        default:
            appendQuoted(value.text, out);
        }
    }
    out += tail_;
    ++rows_;
    if (options_.commitEvery > 0 && rows_ % options_.commitEvery == 0) {
        out += QStringLiteral("COMMIT;\n");
    }
}

void InsertWriter::appendEnd(QString& out) {
    if (options_.commitEvery > 0 && rows_ % options_.commitEvery != 0) {
        out += QStringLiteral("COMMIT;\n");
    }
}
