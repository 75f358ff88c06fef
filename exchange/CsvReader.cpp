/*
 * Splits a CSV stream into records by pulling characters through a sliding window of decoded text.
 * next() looks at the character at position_ and calls fill() whenever the window runs out; fill()
 * drops what was consumed, then decodes and checks another chunk. The first fill() settles the
 * encoding, so encoding() is empty until next() has been called. Errors leave as exceptions from
 * either method, with a line taken from lineNumber_, which next() advances as it consumes line
 * ends.
 */
#include "exchange/CsvReader.h"

#include "exchange/ExchangeError.h"
#include "text/TextCodec.h"

#include <QIODevice>

namespace {

constexpr qint64 chunkSize = 256 * 1024;
constexpr char16_t byteOrderMark = 0xFEFF;
constexpr char16_t replacement = 0xFFFD;

} // namespace

struct CsvReader::EightBit {
    TextCodec codec;
};

CsvReader::CsvReader(QIODevice& device, CsvReadOptions options)
    : device_(device), options_(std::move(options)) {}

// Defined here because unique_ptr needs the complete EightBit to delete it, and the header only
// declares that type.
CsvReader::~CsvReader() = default;

void CsvReader::fail(const QString& what, qint64 line) const {
    throw ExchangeError(QStringLiteral("%1 (wiersz %2 pliku).").arg(what).arg(line).toStdString());
}

bool CsvReader::fill() {
    if (ended_) {
        return false;
    }
    QByteArray bytes = device_.read(chunkSize);
    // Only the first chunk can carry a byte-order mark. It is cut off before decoding, since the
    // scan below refuses U+FEFF, but still counted so that bytesRead_ matches what the device
    // delivered.
    if (!started_) {
        started_ = true;
        if (bytes.startsWith("\xEF\xBB\xBF")) {
            bytes.remove(0, 3);
            bytesRead_ += 3;
            encoding_ = QStringLiteral("UTF-8");
        } else if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
            const bool little = bytes.startsWith("\xFF\xFE");
            bytes.remove(0, 2);
            bytesRead_ += 2;
            encoding_ = little ? QStringLiteral("UTF-16LE") : QStringLiteral("UTF-16BE");
        } else {
            encoding_ = options_.encoding.isEmpty() ? QStringLiteral("UTF-8") : options_.encoding;
        }
        // From here on either decoder_ or eightBit_ is set, and the decoding below relies on that.
        // QStringDecoder keeps its state between calls, so a character split across two chunks is
        // completed by the next one.
        if (encoding_.compare(QStringLiteral("UTF-8"), Qt::CaseInsensitive) == 0 ||
            encoding_.compare(QStringLiteral("UTF8"), Qt::CaseInsensitive) == 0) {
            decoder_.emplace(QStringDecoder::Utf8);
        } else if (encoding_ == QStringLiteral("UTF-16LE")) {
            decoder_.emplace(QStringDecoder::Utf16LE);
        } else if (encoding_ == QStringLiteral("UTF-16BE")) {
            decoder_.emplace(QStringDecoder::Utf16BE);
        } else {
            eightBit_ = std::make_unique<EightBit>(EightBit{TextCodec::forName(encoding_)});
        }
    }
    bytesRead_ += bytes.size();
    if (bytes.isEmpty()) {
        ended_ = true;
    }
    const QString text = decoder_ ? decoder_->decode(bytes) : eightBit_->codec.decode(bytes);
    // Every fill shifts the window, so an absolute index into buffer_ is stale afterwards; callers
    // must start again from position_. Text from position_ on is kept, which lets a look-ahead
    // span chunks.
    buffer_.remove(0, position_);
    position_ = 0;
    const qsizetype before = buffer_.size();
    buffer_ += text;
    for (qsizetype i = before; i < buffer_.size(); ++i) {
        const char16_t c = buffer_[i].unicode();
        // U+FFFD may be genuine text in the file, so it counts as a decoding failure only once the
        // decoder reports an error.
        if (c == 0 || c == byteOrderMark ||
            (c == replacement && decoder_ && decoder_->hasError())) {
            // The line of the character: the lines before it in the text not yet read.
            qint64 line = lineNumber_;
            for (qsizetype j = 0; j < i; ++j) {
                line += buffer_[j] == QLatin1Char('\n') ? 1 : 0;
            }
            fail(c == 0 ? QStringLiteral("Znak NUL w pliku")
                 : c == byteOrderMark
                     ? QStringLiteral("Znacznik kolejności bajtów w środku pliku")
                     : QStringLiteral("Bajty, które nie są tekstem w kodowaniu ") + encoding_,
                 line);
        }
    }
    if (ended_ && decoder_ && decoder_->hasError()) {
        fail(QStringLiteral("Bajty, które nie są tekstem w kodowaniu ") + encoding_, lineNumber_);
    }
    // A chunk may decode to no text, for example when it holds just the first byte of a longer
    // character. That is not the end, so the result stays true and callers loop until text arrives
    // or a read comes back empty.
    return !text.isEmpty() || !ended_;
}

std::optional<CsvReader::Record> CsvReader::next() {
    const QString& separator = options_.csv.separator;
    const bool escaped = options_.csv.quoting == CsvOptions::Quoting::Never;
    // The next character, filling the buffer as needed; 0 past the end (a NUL in the text is
    // refused when it is read).
    const auto peek = [this]() -> QChar {
        while (position_ >= buffer_.size()) {
            if (!fill()) {
                return QChar();
            }
        }
        return buffer_[position_];
    };
    const auto atEnd = [&] { return peek().isNull(); };
    const auto takeLineEnd = [&] {
        const QChar c = peek();
        if (c == QLatin1Char('\r')) {
            ++position_;
            if (peek() == QLatin1Char('\n')) {
                ++position_;
            }
            ++lineNumber_;
            return true;
        }
        if (c == QLatin1Char('\n')) {
            ++position_;
            ++lineNumber_;
            return true;
        }
        return false;
    };
    // Looks ahead without consuming, so the caller advances position_ itself. With the separator
    // "||" and one "|" left in the window, the inner loop fetches more before comparing the
    // second; if the file ends there, the "|" is ordinary text.
    const auto atSeparator = [&] {
        for (qsizetype i = 0; i < separator.size(); ++i) {
            while (position_ + i >= buffer_.size()) {
                if (!fill()) {
                    return false;
                }
            }
            if (buffer_[position_ + i] != separator[i]) {
                return false;
            }
        }
        return true;
    };

    while (options_.skipLines > 0 && !atEnd()) {
        while (!atEnd() && !takeLineEnd()) {
            ++position_;
        }
        --options_.skipLines;
    }
    if (atEnd()) {
        return std::nullopt;
    }
    recordLine_ = lineNumber_;
    Record record;
    while (true) {
        QString field;
        bool quoted = false;
        if (!escaped && peek() == QLatin1Char('"')) {
            quoted = true;
            ++position_;
            const qint64 opened = lineNumber_;
            while (true) {
                const QChar c = peek();
                // The line of the opening quote is reported, because lineNumber_ has by now moved
                // on through the line breaks taken into the field.
                if (c.isNull()) {
                    fail(QStringLiteral("Niezamknięty cudzysłów"), opened);
                }
                ++position_;
                if (c == QLatin1Char('"')) {
                    if (peek() == QLatin1Char('"')) {
                        field += c;
                        ++position_;
                        continue;
                    }
                    break;
                }
                // CR LF inside quotes counts as one line: the CR is passed over here and the LF
                // counted on the next turn. Both characters stay in the field.
                if (c == QLatin1Char('\n') ||
                    (c == QLatin1Char('\r') && peek() != QLatin1Char('\n'))) {
                    ++lineNumber_;
                }
                field += c;
            }
        } else {
            QString raw;
            while (!atEnd() && !atSeparator()) {
                const QChar c = peek();
                if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
                    break;
                }
                ++position_;
                if (escaped) {
                    raw += c;
                }
                // The pair is consumed together, so the loop condition never sees an escaped
                // separator: a\,b gives the field "a,b". A backslash that ends the file is kept as
                // itself.
                if (escaped && c == QLatin1Char('\\') && !atEnd()) {
                    const QChar next = peek();
                    ++position_;
                    raw += next;
                    field += next == QLatin1Char('n')   ? QChar(u'\n')
                             : next == QLatin1Char('r') ? QChar(u'\r')
                                                        : next;
                    continue;
                }
                field += c;
            }
            // Escaped fields are compared as written, before unescaping. With the NULL text \N, a
            // field \N is NULL, while \\N is the two-character text \N; comparing the unescaped
            // field would confuse them. With the default empty NULL text, a blank line gives a
            // record of one NULL.
            if ((escaped ? raw : field) == options_.csv.nullText) {
                record.emplace_back(std::nullopt);
            } else {
                record.emplace_back(std::move(field));
            }
        }
        if (quoted) {
            record.emplace_back(std::move(field));
        }
        // After a separator another field always follows, even an empty one: "a," at the end of
        // the file gives "a" and then an empty unquoted field.
        if (atSeparator()) {
            position_ += separator.size();
            continue;
        }
        if (atEnd() || takeLineEnd()) {
            return record;
        }
        // Only a quoted field can get here, as in "a"b, because an unquoted one stops just at a
        // separator, a line end or the end of the file. A blank between the closing quote and the
        // separator is refused too.
        fail(QStringLiteral("Tekst po zamykającym cudzysłowie"), lineNumber_);
    }
}
