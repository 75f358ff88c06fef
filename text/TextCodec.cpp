/*
 * Converts between UTF-16 text and either UTF-8 or an 8-bit code page. Qt does the UTF-8 work; for
 * a code page, iconv is asked once about each of the 256 bytes, and the resulting table serves all
 * later calls. forName keeps the tables in a cache behind a mutex, and codecs share them as
 * constants.
 */
#include "text/TextCodec.h"

#include <QHash>
#include <QMutex>

#include <algorithm>
#include <array>
#include <iconv.h>
#include <stdexcept>

struct TextCodec::Table {
    QString name;
    bool isUtf8 = false;
    // Characters below 128 are their own bytes, as in every code page but a few Asian ones.
    bool asciiIsItself = false;
    std::array<char16_t, 256> toUnicode{};
    // A character missing here cannot be encoded and is written as '?'.
    QHash<char16_t, char> fromUnicode;
};

namespace {

// Asks iconv what one byte means; returns false when the code page leaves it undefined.
bool decodeByte(iconv_t cd, unsigned char byte, char16_t& out) {
    char in = static_cast<char>(byte);
    char* inPtr = &in;
    size_t inLeft = 1;
    unsigned char buffer[4];
    char* outPtr = reinterpret_cast<char*>(buffer);
    size_t outLeft = sizeof buffer;
    // Resets the converter, so that nothing from the previous byte affects this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // One UTF-16 unit takes 2 of the 4 buffer bytes. Any other remainder means no character or
    // more than one unit, which the table cannot hold.
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || outLeft != 2) {
        return false;
    }
    // The output is little-endian: byte A3 of Windows-1250 gives 41 01, which is 0x0141, "Ł".
    out = static_cast<char16_t>(buffer[0] | (buffer[1] << 8));
    return true;
}

} // namespace

// Codecs are immutable and shared; each code page is built once per process.
TextCodec TextCodec::forName(const QString& iconvName) {
    static QMutex mutex;
    static QHash<QString, std::shared_ptr<const Table>> cache;
    const QString key = iconvName.toUpper();
    QMutexLocker lock(&mutex);
    auto it = cache.find(key);
    if (it == cache.end()) {
        // Runs under the lock, so two threads cannot build the same page. If makeTable throws,
        // nothing is stored and the next call tries again.
        it = cache.insert(key, makeTable(key));
    }
    return TextCodec(*it);
}

TextCodec TextCodec::utf8() {
    return forName(QStringLiteral("UTF-8"));
}

std::shared_ptr<const TextCodec::Table> TextCodec::makeTable(const QString& name) {
    auto table = std::make_shared<TextCodec::Table>();
    table->name = name;
    if (name == QLatin1String("UTF-8") || name == QLatin1String("UTF8")) {
        table->isUtf8 = true;
        return table;
    }
    iconv_t cd = iconv_open("UTF-16LE", name.toLatin1().constData());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        throw std::invalid_argument("unknown code page " + name.toStdString());
    }
    bool definesHighBytes = false;
    std::array<bool, 256> defined{};
    for (int byte = 0; byte < 256; ++byte) {
        defined[byte] = decodeByte(cd, static_cast<unsigned char>(byte), table->toUnicode[byte]);
        if (defined[byte]) {
            // When two bytes mean the same character, the higher byte replaces the lower one here.
            table->fromUnicode.insert(table->toUnicode[byte], static_cast<char>(byte));
            definesHighBytes = definesHighBytes || byte >= 0x80;
        }
    }
    iconv_close(cd);
    // Turns away encodings in which a single byte is not a character, such as UTF-16.
    if (!defined['A'] || !defined['z']) {
        throw std::invalid_argument("not an 8-bit code page: " + name.toStdString());
    }
    table->asciiIsItself = true;
    for (int byte = 0; byte < 0x80; ++byte) {
        table->asciiIsItself = table->asciiIsItself && defined[byte] &&
                               table->toUnicode[byte] == static_cast<char16_t>(byte);
    }
    for (int byte = 0; byte < 256; ++byte) {
        if (defined[byte]) {
            continue;
        }
        // An undefined byte becomes the character of the same number, so decoding never fails and
        // keeps one character per byte.
        table->toUnicode[byte] = static_cast<char16_t>(byte);
        // A 7-bit code page has no byte for a character above 127, so those become '?'.
        if (definesHighBytes) {
            table->fromUnicode.insert(static_cast<char16_t>(byte), static_cast<char>(byte));
        }
    }
    return table;
}

QString TextCodec::decode(QByteArrayView bytes) const {
    if (table_->isUtf8) {
        return QString::fromUtf8(bytes);
    }
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (char byte : bytes) {
        *out++ = QChar(table_->toUnicode[static_cast<unsigned char>(byte)]);
    }
    return text;
}

// Lets a caller decode a stream in pieces: the bytes past the returned length wait for the next
// piece. For "z" followed by C5, the lead byte needs 2 bytes and has 1, so the answer is 1.
qsizetype TextCodec::wholeCharacterLength(QByteArrayView bytes) const {
    if (!table_->isUtf8) {
        return bytes.size();
    }
    // The last lead byte within a character's reach of the end, and how long its character is.
    for (qsizetype back = 1; back <= std::min<qsizetype>(4, bytes.size()); ++back) {
        const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
        if ((byte & 0xC0) == 0x80) {
            continue;
        }
        const qsizetype length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? bytes.size() - back : bytes.size();
    }
    // Reached for empty input or when only continuation bytes were found. Holding malformed bytes
    // back would gain nothing, so all are released.
    return bytes.size();
}

QByteArray TextCodec::encode(QStringView text) const {
    QByteArray bytes;
    encodeAppend(text, bytes);
    return bytes;
}

void TextCodec::encodeAppend(QStringView text, QByteArray& out) const {
    if (table_->isUtf8) {
        out += text.toUtf8();
        return;
    }
    const qsizetype start = out.size();
    out.resize(start + text.size());
    char* next = out.data() + start;
    const bool asciiIsItself = table_->asciiIsItself;
    for (QChar ch : text) {
        const char16_t code = ch.unicode();
        *next++ = asciiIsItself && code < 0x80 ? static_cast<char>(code)
                                               : table_->fromUnicode.value(code, '?');
    }
}

// Uses the same test as encodeAppend, so the index, counted in UTF-16 units, is that of the first
// unit which would be replaced by '?'.
std::optional<qsizetype> TextCodec::firstUnencodable(QStringView text) const {
    if (table_->isUtf8) {
        return std::nullopt;
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t code = text[i].unicode();
        if (!(table_->asciiIsItself && code < 0x80) && !table_->fromUnicode.contains(code)) {
            return i;
        }
    }
    return std::nullopt;
}

// The name in capitals, as forName looked it up.
QString TextCodec::name() const {
    return table_->name;
}
