#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

// Converts text between QString and the bytes of one code page.
//
// An 8-bit code page is turned into a 256-entry table once, from the C library's iconv, so that
// decoding a cell is a table walk. Bytes that the code page leaves undefined decode to the
// control or Latin-1 character of the same number and encode back to that byte, so 8-bit data
// survives a round trip. Characters the code page cannot represent encode as '?'.
class TextCodec {
public:
    // The codec for an iconv encoding name ("WINDOWS-1250", "CP852", "ASCII", "UTF-8").
    // Throws std::invalid_argument for a name iconv does not know or a multi-byte encoding
    // other than UTF-8.
    static TextCodec forName(const QString& iconvName);
    static TextCodec utf8();

    QString decode(QByteArrayView bytes) const;
    // How many of `bytes` make whole characters: all of them but a multi-byte character cut off
    // at the end, for bytes that arrive in pieces and are decoded as they come.
    qsizetype wholeCharacterLength(QByteArrayView bytes) const;
    QByteArray encode(QStringView text) const;
    // Where the first character of `text` that this code page cannot represent starts (the
    // first of a surrogate pair's units); none when every character can be.
    std::optional<qsizetype> firstUnencodable(QStringView text) const;
    // Appends the encoded text to `out`, without a temporary.
    void encodeAppend(QStringView text, QByteArray& out) const;

    // The iconv name this codec was made from.
    QString name() const;

    bool operator==(const TextCodec& other) const { return table_ == other.table_; }

private:
    struct Table;
    static std::shared_ptr<const Table> makeTable(const QString& name);
    explicit TextCodec(std::shared_ptr<const Table> table) : table_(std::move(table)) {}

    std::shared_ptr<const Table> table_;
};
