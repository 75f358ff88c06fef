#include "db/Dataset.h"

#include "db/Blob.h"
#include "db/Database.h"
#include "db/Transaction.h"

#include <cstring>
#include <utility>

// The blobs a refused statement was sent may be freed, and their numbers given to the next blob
// written: the row gets new ones with the contents the user gave.
void Dataset::rewriteKeptBlobs() {
    if (!keptBlobsFreed_) {
        return;
    }
    for (const auto& [column, content] : keptBlobs_) {
        const ISC_QUAD id = writeBlob(database_, *database_.defaultTransaction(), content.open());
        buffer_[column] = QByteArray(reinterpret_cast<const char*>(&id), sizeof id);
    }
    keptBlobsFreed_ = false;
}

void Dataset::dropKeptBlobs() {
    keptBlobs_.clear();
    keptBlobsFreed_ = false;
}

// A blob this connection wrote and then replaced is freed at once and its number reused, so a
// row the connection posted must never keep its old blob identifiers in another dataset: every
// dataset holding the same row takes its blob identifiers as stored, column by column of the
// table, whichever of them it shows. Its other values stay as they were read until that dataset
// reads the rows again.
void Dataset::shareStoredRow(int row) {
    const std::optional<QByteArray> identity = rowIdentity(row);
    const QString table = rowTable();
    if (!identity || identity->isEmpty() || table.isEmpty()) {
        return;
    }
    const RowValues stored = rows_->values(row);
    std::map<QString, std::optional<QByteArray>> blobs;
    for (int column = 0; column < fieldCount(); ++column) {
        if (const QString name = tableColumn(column); fields_[column].isBlob() && !name.isEmpty()) {
            blobs[name] = stored[column];
        }
    }
    if (blobs.empty()) {
        return;
    }
    for (Dataset* other : database_.datasets_) {
        if (other != this && other->isOpen() && other->rowTable() == table) {
            try {
                other->takeStoredBlobs(*identity, blobs);
            } catch (const std::exception&) {
                // The row is posted; a dataset that could not take its blob identifiers reads
                // them again before it reads a blob (refreshBlobIds).
            }
        }
    }
}

void Dataset::takeStoredBlobs(const QByteArray& identity,
                              const std::map<QString, std::optional<QByteArray>>& blobs) {
    for (int row = 0; row < rowCount(); ++row) {
        if ((state_ == State::Insert && row == current_) || rowIdentity(row) != identity) {
            continue;
        }
        RowValues values = rows_->values(row);
        const bool edited = isEditing() && row == current_;
        bool changed = false;
        for (int column = 0; column < fieldCount(); ++column) {
            const auto stored = blobs.find(tableColumn(column));
            if (!fields_[column].isBlob() || stored == blobs.end()) {
                continue;
            }
            values[column] = stored->second;
            changed = true;
            // An edit of the row keeps a blob it gave a new value.
            if (edited && !assigned_[column]) {
                buffer_[column] = stored->second;
            }
        }
        if (!changed) {
            return;
        }
        rows_->replace(row, values);
        if (row < published_) {
            emit rowChanged(row);
        }
        return;
    }
}

void Dataset::refreshBlobIds(int row) {
    if (database_.writeCount() == selectWrites_ || (state_ == State::Insert && row == current_)) {
        return;
    }
    const std::optional<QByteArray> identity = rowIdentity(row);
    if (!identity || identity->isEmpty() ||
        (identity == blobIdsReadFor_ && database_.writeCount() == blobIdsReadAt_)) {
        return;
    }
    database_.prepareForWork();
    const std::optional<RowValues> stored = readStoredRow(*identity);
    if (!stored) {
        return;
    }
    RowValues values = rows_->values(row);
    const bool edited = isEditing() && row == current_;
    for (int column = 0; column < fieldCount(); ++column) {
        if (fields_[column].isBlob()) {
            values[column] = (*stored)[column];
            if (edited && !assigned_[column]) {
                buffer_[column] = (*stored)[column];
            }
        }
    }
    rows_->replace(row, values);
    blobIdsReadFor_ = identity;
    blobIdsReadAt_ = database_.writeCount();
    if (row < published_) {
        emit rowChanged(row);
    }
}

QByteArray Dataset::readBlob(int row, int column, const ProgressCallback& progress) {
    QByteArray content;
    readBlob(
        row, column, [&content](QByteArrayView segment) { content.append(segment); }, progress);
    return content;
}

const Dataset::BlobContent* Dataset::keptBlob(int row, int column) const {
    if (isEditing() && row == current_) {
        if (const auto kept = keptBlobs_.find(column); kept != keptBlobs_.end()) {
            return &kept->second;
        }
    }
    return nullptr;
}

ISC_QUAD Dataset::blobId(int row, int column) const {
    ISC_QUAD id;
    std::memcpy(&id, rawValue(row, column).data(), sizeof id);
    return id;
}

void Dataset::readBlob(int row, int column, const BlobSink& sink, const ProgressCallback& progress,
                       const BlobLengthCheck& lengthCheck) {
    if (!keptBlob(row, column)) {
        refreshBlobIds(row);
    }
    if (isNull(row, column)) {
        if (lengthCheck) {
            lengthCheck(0);
        }
        return;
    }
    // What this edit wrote is known without the server, whose copy a refusal may have freed.
    if (const BlobContent* kept = keptBlob(row, column)) {
        if (lengthCheck) {
            lengthCheck(kept->size);
        }
        const BlobSource source = kept->open();
        char buffer[32768];
        qint64 done = 0;
        while (const qsizetype length = source(buffer, sizeof buffer)) {
            sink(QByteArrayView(buffer, length));
            done += length;
            if (progress) {
                progress(done);
            }
        }
        return;
    }
    database_.prepareForWork();
    ::readBlob(database_, *database_.defaultTransaction(), blobId(row, column), sink, progress,
               lengthCheck);
}

std::optional<QByteArray> Dataset::readBlobUpTo(int row, int column, qsizetype limit) {
    struct TooLong {};
    QByteArray content;
    try {
        readBlob(row, column, [&](QByteArrayView segment) {
            if (content.size() + segment.size() > limit) {
                throw TooLong();
            }
            content.append(segment);
        });
    } catch (const TooLong&) {
        return std::nullopt;
    }
    return content;
}

void Dataset::setBlob(int column, const QByteArray& content, const ProgressCallback& progress) {
    setBlob(column, BlobContent{[content] { return bytesSource(content); }, content.size()},
            progress);
}

void Dataset::setBlob(int column, BlobContent content, const ProgressCallback& progress) {
    requireModifiable();
    // Refused before anything is written to the server.
    if (fields_[column].computed) {
        throw DatabaseError(
            QStringLiteral("Field '%1' cannot be modified").arg(fields_[column].name()));
    }
    if (!isEditing() && !isEmpty()) {
        requireCurrentRow();
    }
    database_.prepareForWork();
    const ISC_QUAD id =
        writeBlob(database_, *database_.defaultTransaction(), content.open(), progress);
    setRaw(column, QByteArray(reinterpret_cast<const char*>(&id), sizeof id));
    keptBlobs_[column] = std::move(content);
}
