#pragma once

#include "text/TextCodec.h"

#include <QString>

// Plain-text files as the program reads and writes them: a byte-order mark chooses UTF-8 or
// UTF-16; without one the text is in the system's 8-bit code page.
enum class TextEncoding { EightBit, Utf8, Utf16LittleEndian, Utf16BigEndian };

struct DecodedText {
    QString text;
    TextEncoding encoding = TextEncoding::EightBit;
};

// Decodes a whole file; the mark is not part of the text.
DecodedText decodeTextFile(QByteArrayView bytes, const TextCodec& eightBit);
// Encodes a text with the encoding's mark (none for 8-bit text).
QByteArray encodeTextFile(const QString& text, TextEncoding encoding, const TextCodec& eightBit);

// The text with every line break (CR LF, lone CR, lone LF) written as CR LF.
QString withCrLf(const QString& text);
// The text with every line break written as LF.
QString withLf(const QString& text);
