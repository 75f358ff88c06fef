#pragma once

#include "text/TextCodec.h"

#include <QFile>
#include <QString>

#include <memory>
#include <stdexcept>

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

// A file that cannot be read or written; the message names it and the system's reason.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A regular file opened for reading. Anything else under the name (a pipe, a device, a folder)
// is refused at once, never waited on. Throws FileError: "Cannot open file "%s". %s".
std::unique_ptr<QFile> openRegularFile(const QString& path);
// The bytes of a regular file, as openRegularFile.
QByteArray readRegularFile(const QString& path);
// Reads and decodes a whole regular file, as readRegularFile.
DecodedText readTextFile(const QString& path, const TextCodec& eightBit);
// Creates or replaces a file with the encoded text, whole or not at all: the old file keeps its
// content when the write fails, and its permissions and owner when it succeeds. The one exception
// is a file the user may write in a folder they may not: it is written in place. Throws
// FileError: "Cannot create file "%s". %s" with the system's reason.
void writeTextFile(const QString& path, const QString& text, TextEncoding encoding,
                   const TextCodec& eightBit);

// The text with every line break (CR LF, lone CR, lone LF) written as CR LF.
QString withCrLf(const QString& text);
// The text with every line break written as LF.
QString withLf(const QString& text);
