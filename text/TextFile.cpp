#include "text/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

namespace {

QString systemReason(int error) {
    return QString::fromStdString(std::generic_category().message(error));
}

} // namespace

namespace {

FileError cannotOpen(const QString& path, const QString& reason) {
    return FileError(QStringLiteral("Cannot open file \"%1\". %2")
                         .arg(QDir::toNativeSeparators(path), reason)
                         .toStdString());
}

} // namespace

std::unique_ptr<QFile> openRegularFile(const QString& path) {
    // Opened without waiting and checked on the opened descriptor: opening a pipe for reading
    // would wait for a writer, and reading it for data.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        throw cannotOpen(path, systemReason(errno));
    }
    auto file = std::make_unique<QFile>(path);
    file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        throw cannotOpen(path, systemReason(errno));
    }
    if (S_ISDIR(status.st_mode)) {
        throw cannotOpen(path, systemReason(EISDIR));
    }
    if (!S_ISREG(status.st_mode)) {
        throw cannotOpen(path, QStringLiteral("It is not a regular file"));
    }
    return file;
}

QByteArray readRegularFile(const QString& path) {
    const std::unique_ptr<QFile> file = openRegularFile(path);
    QByteArray bytes = file->readAll();
    if (file->error() != QFileDevice::NoError) {
        throw cannotOpen(path, file->errorString());
    }
    return bytes;
}

DecodedText readTextFile(const QString& path, const TextCodec& eightBit) {
    return decodeTextFile(readRegularFile(path), eightBit);
}

namespace {

// Why a file cannot be opened for writing, in the system's words where it has them.
QString openFailure(const QString& path, const QSaveFile& file) {
    if (QFileInfo(path).isDir()) {
        return systemReason(EISDIR);
    }
    const QByteArray native = QFile::encodeName(path);
    if (::faccessat(AT_FDCWD, native.constData(), F_OK, AT_EACCESS) == 0 &&
        ::faccessat(AT_FDCWD, native.constData(), W_OK, AT_EACCESS) != 0) {
        return systemReason(errno);
    }
    return file.errorString();
}

// The new file takes the old one's owner where the system allows it (the permissions are copied
// by QSaveFile); writing in place keeps both anyway.
void keepOwner(const QString& path, int handle) {
    struct stat old {};
    struct stat written {};
    if (::stat(QFile::encodeName(path).constData(), &old) == 0 && ::fstat(handle, &written) == 0 &&
        (old.st_uid != written.st_uid || old.st_gid != written.st_gid)) {
        [[maybe_unused]] const int ignored = ::fchown(handle, old.st_uid, old.st_gid);
    }
}

// A short write leaves no error behind; writing the rest makes the system say why it stopped.
bool writeAll(QSaveFile& file, const QByteArray& bytes) {
    qint64 written = 0;
    while (written < bytes.size()) {
        const qint64 step = file.write(bytes.constData() + written, bytes.size() - written);
        if (step <= 0) {
            return false;
        }
        written += step;
    }
    return true;
}

} // namespace

void writeTextFile(const QString& path, const QString& text, TextEncoding encoding,
                   const TextCodec& eightBit) {
    const QByteArray bytes = encodeTextFile(text, encoding, eightBit);
    const auto fail = [&](const QString& reason) {
        throw FileError(QStringLiteral("Cannot create file \"%1\". %2")
                            .arg(QDir::toNativeSeparators(path), reason)
                            .toStdString());
    };
    // Written beside the old file and renamed over it once complete, so the old file stays whole
    // when anything fails. In a folder the user may not write to, a file they may write to is
    // written in place, without that guarantee.
    QSaveFile file(path);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        fail(openFailure(path, file));
    }
    keepOwner(path, file.handle());
    if (!writeAll(file, bytes)) {
        fail(file.errorString());
    }
    // A full disk or a failing device may only show when the data reaches it.
    if (::fsync(file.handle()) != 0 && errno != EINVAL) {
        fail(systemReason(errno));
    }
    if (!file.commit()) {
        fail(file.errorString());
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
