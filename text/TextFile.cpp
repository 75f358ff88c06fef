#include "text/TextFile.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {

const QByteArray utf8Mark("\xEF\xBB\xBF");
const QByteArray utf16LittleEndianMark("\xFF\xFE");
const QByteArray utf16BigEndianMark("\xFE\xFF");

QString decodeUtf16(QByteArrayView bytes, QStringConverter::Encoding encoding) {
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}

} // namespace

DecodedText decodeTextFile(QByteArrayView bytes, const TextCodec& eightBit) {
    if (bytes.startsWith(utf8Mark)) {
        return {QString::fromUtf8(bytes.sliced(utf8Mark.size())), TextEncoding::Utf8};
    }
    if (bytes.startsWith(utf16LittleEndianMark)) {
        return {decodeUtf16(bytes.sliced(2), QStringConverter::Utf16LE),
                TextEncoding::Utf16LittleEndian};
    }
    if (bytes.startsWith(utf16BigEndianMark)) {
        return {decodeUtf16(bytes.sliced(2), QStringConverter::Utf16BE),
                TextEncoding::Utf16BigEndian};
    }
    return {eightBit.decode(bytes), TextEncoding::EightBit};
}

QByteArray encodeTextFile(const QString& text, TextEncoding encoding, const TextCodec& eightBit) {
    switch (encoding) {
    case TextEncoding::Utf8:
        return utf8Mark + text.toUtf8();
    case TextEncoding::Utf16LittleEndian: {
        QStringEncoder encoder(QStringConverter::Utf16LE);
        return utf16LittleEndianMark + QByteArray(encoder.encode(text));
    }
    case TextEncoding::Utf16BigEndian: {
        QStringEncoder encoder(QStringConverter::Utf16BE);
        return utf16BigEndianMark + QByteArray(encoder.encode(text));
    }
    case TextEncoding::EightBit:
        break;
    }
    return eightBit.encode(text);
}

DecodedText readTextFile(const QString& path, const TextCodec& eightBit) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw FileError(QStringLiteral("Cannot open file \"%1\". %2")
                            .arg(QDir::toNativeSeparators(path), file.errorString())
                            .toStdString());
    }
    return decodeTextFile(file.readAll(), eightBit);
}

void writeTextFile(const QString& path, const QString& text, TextEncoding encoding,
                   const TextCodec& eightBit) {
    QFile file(path);
    const QByteArray bytes = encodeTextFile(text, encoding, eightBit);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size() || !file.flush()) {
        throw FileError(QStringLiteral("Cannot create file \"%1\". %2")
                            .arg(QDir::toNativeSeparators(path), file.errorString())
                            .toStdString());
    }
}

QString withLf(const QString& text) {
    QString result = text;
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return result;
}

QString withCrLf(const QString& text) {
    QString result = withLf(text);
    result.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return result;
}
