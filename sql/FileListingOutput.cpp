/*
 * Collects encoded text in memory and passes it to the file in large blocks. Both write methods
 * append first and flush once the buffer reaches its limit, so a block may exceed it. The
 * remainder goes out only in close, which callers must call to see a late write error.
 */
#include "sql/FileListingOutput.h"

namespace {

constexpr qsizetype bufferSize = 256 * 1024;

} // namespace

FileListingOutput::FileListingOutput(const QString& path, TextCodec codec)
    : file_(path), codec_(std::move(codec)) {
    buffer_.reserve(bufferSize);
}

std::unique_ptr<FileListingOutput> FileListingOutput::create(const QString& path, TextCodec codec) {
    std::unique_ptr<FileListingOutput> output(new FileListingOutput(path, std::move(codec)));
    if (!output->file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        return nullptr;
    }
    return output;
}

void FileListingOutput::write(const QString& piece) {
    codec_.encodeAppend(piece, buffer_);
    if (buffer_.size() >= bufferSize) {
        flush();
    }
}

// The padding character is plain ASCII, the same byte in every 8-bit code page.
void FileListingOutput::writePadded(const QString& piece, QChar padding, int width) {
    codec_.encodeAppend(piece, buffer_);
    if (piece.size() < width) {
        buffer_.append(width - piece.size(), static_cast<char>(padding.unicode()));
    }
    if (buffer_.size() >= bufferSize) {
        flush();
    }
}

void FileListingOutput::flush() {
    // The buffer is emptied before writing, so after a failure the same bytes are not sent again
    // by a later flush.
    const QByteArray bytes = std::exchange(buffer_, QByteArray());
    buffer_.reserve(bufferSize);
    // A short write sets no error on the file; writing the rest gives the system's reason.
    for (qsizetype written = 0; written < bytes.size();) {
        const qint64 count = file_.write(bytes.constData() + written, bytes.size() - written);
        if (count <= 0) {
            throw ListingError(
                QStringLiteral("I/O error: %1").arg(file_.errorString()).toStdString());
        }
        written += count;
    }
}

void FileListingOutput::close() {
    if (!file_.isOpen()) {
        return;
    }
    // The file is closed even when the last flush throws, and a repeated close then returns at the
    // check above.
    try {
        flush();
    } catch (...) {
        file_.close();
        throw;
    }
    file_.close();
}
