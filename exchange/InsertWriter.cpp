#include "exchange/InsertWriter.h"

#include "db/Identifier.h"

#include <charconv>
#include <cmath>

namespace {

// A string literal is at most 65,535 bytes and a statement a few megabytes; a long text goes as
// pieces of it joined to a blob, each piece well within the literal's limit in any encoding.
constexpr qsizetype pieceCharacters = 8000;

void appendQuotedPiece(QStringView text, QString& out) {
    out += QLatin1Char('\'');
    for (const QChar c : text) {
        if (c == QLatin1Char('\'')) {
            out += QLatin1Char('\'');
        }
        out += c;
    }
    out += QLatin1Char('\'');
}

// `blobType` names the blob a long value becomes ("BLOB SUB_TYPE TEXT"); a short one is one
// literal. `piece` writes one piece of the value.
template <typename Piece>
void appendPieces(qsizetype length, qsizetype pieceLength, const QString& blobType, Piece piece,
                  QString& out) {
    if (length <= pieceLength) {
        piece(0, length, out);
        return;
    }
    for (qsizetype at = 0; at < length; at += pieceLength) {
        const qsizetype size = std::min(pieceLength, length - at);
        if (at == 0) {
            out += QStringLiteral("CAST(");
            piece(at, size, out);
            out += QStringLiteral(" AS ") + blobType + QLatin1Char(')');
        } else {
            out += QStringLiteral(" || ");
            piece(at, size, out);
        }
    }
}

void appendQuoted(const QString& text, QString& out) {
    appendPieces(
        text.size(), pieceCharacters, QStringLiteral("BLOB SUB_TYPE TEXT"),
        [&text](qsizetype at, qsizetype size, QString& to) {
            appendQuotedPiece(QStringView(text).mid(at, size), to);
        },
        out);
}

void appendBytes(const QString& hex, QString& out) {
    appendPieces(
        hex.size(), 2 * pieceCharacters, QStringLiteral("BLOB SUB_TYPE BINARY"),
        [&hex](qsizetype at, qsizetype size, QString& to) {
            to += QStringLiteral("x'");
            to += QStringView(hex).mid(at, size);
            to += QLatin1Char('\'');
        },
        out);
}

// A binary floating value exactly: the server reads a decimal literal with its own rounding, so
// a value that is no whole number goes as an integer times a power of two, both exact.
void appendFloating(const QString& text, QString& out) {
    const QByteArray latin = text.toLatin1();
    double value = 0;
    const auto [end, error] = std::from_chars(latin.data(), latin.data() + latin.size(), value);
    if (error != std::errc() || end != latin.data() + latin.size() || !std::isfinite(value)) {
        appendQuotedPiece(text, out);
        return;
    }
    constexpr double wholeLimit = 9007199254740992.0;
    if (value == std::trunc(value) && std::fabs(value) < wholeLimit) {
        out += QString::number(static_cast<qint64>(value));
        return;
    }
    int exponent = 0;
    const double fraction = std::frexp(value, &exponent);
    auto mantissa = static_cast<qint64>(std::ldexp(fraction, 53));
    exponent -= 53;
    while (mantissa % 2 == 0) {
        mantissa /= 2;
        ++exponent;
    }
    // Below the smallest normal power, the power is made of two that are each exact.
    constexpr int smallestNormal = -1022;
    if (exponent >= smallestNormal) {
        out += QStringLiteral("%1 * POWER(2e0, %2)").arg(mantissa).arg(exponent);
    } else {
        out += QStringLiteral("%1 * POWER(2e0, %2) * POWER(2e0, %3)")
                   .arg(mantissa)
                   .arg(smallestNormal)
                   .arg(exponent - smallestNormal);
    }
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
            if (value.floating) {
                appendFloating(value.text, out);
            } else if (value.beyondDouble ||
                       (!value.text.front().isDigit() && value.text.front() != QLatin1Char('-'))) {
                appendQuoted(value.text, out);
            } else {
                out += value.text;
            }
            break;
        case ExportValue::Kind::Binary:
            appendBytes(value.text, out);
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
