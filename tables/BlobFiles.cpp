/*
 * Streams a blob between a dataset's row and a file under a progress window. Saving writes to a
 * QSaveFile, whose commit puts the new content in place; loading gives the dataset a way to open
 * the file afresh for each write, then posts the row.
 */
#include "tables/BlobFiles.h"

#include "db/Dataset.h"
#include "text/TextFile.h"
#include "ui/LongWork.h"

#include <QDir>
#include <QSaveFile>

#include <memory>

namespace {

FileError fileFailure(const QString& path, const QFileDevice& file) {
    return FileError(QStringLiteral("Cannot write file \"%1\". %2")
                         .arg(QDir::toNativeSeparators(path), file.errorString())
                         .toStdString());
}

// The file's bytes from the start, each time the blob is written.
Dataset::BlobContent fileContent(const QString& path) {
    // Opened once just for the size; each later call of the opener starts a new reader at the
    // first byte.
    const qint64 size = openRegularFile(path)->size();
    auto open = [path]() -> BlobSource {
        const std::shared_ptr<QFile> file = openRegularFile(path);
        // The shared pointer in the capture keeps the file open for as long as this reader exists.
        return [path, file](char* buffer, qsizetype capacity) -> qsizetype {
            const qint64 length = file->read(buffer, capacity);
            if (length < 0) {
                throw FileError(QStringLiteral("Cannot read file \"%1\". %2")
                                    .arg(QDir::toNativeSeparators(path), file->errorString())
                                    .toStdString());
            }
            return static_cast<qsizetype>(length);
        };
    };
    return {std::move(open), size};
}

} // namespace

void saveBlobToFile(Dataset& dataset, int row, int column, const QString& path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw fileFailure(path, file);
    }
    {
        LongWork work(nullptr, QStringLiteral("Zapis pola do pliku"), QStringLiteral("Bajty"));
        dataset.readBlob(
            row, column,
            [&](QByteArrayView segment) {
                // A short write counts as a failure. The throw passes through readBlob() and skips
                // the commit, so the old file stays.
                if (file.write(segment.data(), segment.size()) != segment.size()) {
                    throw fileFailure(path, file);
                }
            },
            work.callback());
    }
    if (!file.commit()) {
        throw fileFailure(path, file);
    }
}

void loadBlobFromFile(Dataset& dataset, int column, const QString& path) {
    Dataset::BlobContent content = fileContent(path);
    {
        LongWork work(nullptr, QStringLiteral("Wczytywanie pola z pliku"), QStringLiteral("Bajty"));
        dataset.setBlob(column, std::move(content), work.callback());
    }
    // Reached only when setBlob() has returned, with the progress window already gone.
    dataset.post();
}
