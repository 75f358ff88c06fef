/*
 * Streams blobs between the database and callers in segments, so a large blob need not be held in
 * memory whole. The reading loop hands each segment to a sink, and the writing loop pulls bytes
 * from a source until it returns 0; the QByteArray and view overloads are thin adapters over these
 * two. Both loops keep their handle in a guard that must be closed explicitly on success, because
 * its destructor cancels instead.
 */
#include "db/Blob.h"

#include "db/Database.h"
#include "db/InformationAnswer.h"
#include "db/Transaction.h"

#include <algorithm>

namespace {

// Must fit the unsigned short lengths of the segment calls, so at most 65535.
constexpr unsigned short segmentSize = 32768;
// Progress is told once a megabyte or so.
constexpr qint64 progressStep = 32 * segmentSize;

// Closes the blob handle on every way out, ignoring errors once another one is on its way.
class BlobHandle {
public:
    explicit BlobHandle(Database& database) : database_(database) {}
    ~BlobHandle() {
        if (handle != 0) {
            ISC_STATUS_ARRAY status;
            // Cancelling a blob still being written discards it; the status is dropped because a
            // destructor must not throw.
            database_.library().isc_cancel_blob(status, &handle);
        }
    }
    BlobHandle(const BlobHandle&) = delete;
    BlobHandle& operator=(const BlobHandle&) = delete;

    void open(Transaction& transaction, const ISC_QUAD& id) {
        ISC_QUAD blobId = id;
        ISC_STATUS_ARRAY status;
        database_.library().isc_open_blob2(status, database_.handle(), transaction.handle(),
                                           &handle, &blobId, 0, nullptr);
        database_.check(status);
    }
    void close() {
        ISC_STATUS_ARRAY status;
        database_.library().isc_close_blob(status, &handle);
        database_.check(status);
        // Cleared only after the check, so that if it throws, the destructor still sees whatever
        // handle the failed close left.
        handle = 0;
    }
    isc_blob_handle handle = 0;

private:
    Database& database_;
};

// Tells progress about once per step of bytes.
void report(const ProgressCallback& progress, qint64 done, qint64 length) {
    // True when the last segment reached or crossed a multiple of progressStep (1048576). With
    // full segments, done = 1048576 gives 0 < 32768 and reports; the next, 1081344, gives 32768
    // and stays quiet.
    if (progress && done % progressStep < length) {
        progress(done);
    }
}

qint64 lengthOf(Database& database, BlobHandle& blob) {
    const char item = isc_info_blob_total_length;
    char buffer[32];
    ISC_STATUS_ARRAY status;
    database.library().isc_blob_info(status, &blob.handle, 1, &item, sizeof buffer, buffer);
    database.check(status);
    const std::optional<InformationAnswer::Item> length =
        InformationAnswer(QByteArrayView(buffer, sizeof buffer)).find(isc_info_blob_total_length);
    // An answer without the length item counts as 0, the same as an empty blob.
    return length ? length->integer() : 0;
}

} // namespace

void readBlob(Database& database, Transaction& transaction, const ISC_QUAD& id,
              const BlobSink& sink, const ProgressCallback& progress,
              const BlobLengthCheck& lengthCheck) {
    ClientLibrary& lib = database.library();
    BlobHandle blob(database);
    blob.open(transaction, id);
    if (lengthCheck) {
        // Runs before the first segment is fetched, so a check that throws stops the read before
        // sink gets anything.
        lengthCheck(lengthOf(database, blob));
    }
    ISC_STATUS_ARRAY status;
    char buffer[segmentSize];
    qint64 done = 0;
    for (;;) {
        unsigned short length = 0;
        const ISC_STATUS result =
            lib.isc_get_segment(status, &blob.handle, &length, sizeof buffer, buffer);
        if (result == isc_segstr_eof) {
            break;
        }
        // isc_segment means the segment was longer than the buffer: this part is valid, and the
        // next call continues with the rest.
        if (result != 0 && result != isc_segment) {
            database.check(status);
        }
        sink(QByteArrayView(buffer, length));
        done += length;
        report(progress, done, length);
    }
    blob.close();
}

QByteArray readBlob(Database& database, Transaction& transaction, const ISC_QUAD& id,
                    const ProgressCallback& progress) {
    QByteArray content;
    readBlob(
        database, transaction, id, [&content](QByteArrayView segment) { content.append(segment); },
        progress);
    return content;
}

ISC_QUAD writeBlob(Database& database, Transaction& transaction, const BlobSource& source,
                   const ProgressCallback& progress) {
    ClientLibrary& lib = database.library();
    BlobHandle blob(database);
    ISC_QUAD id{};
    ISC_STATUS_ARRAY status;
    lib.isc_create_blob2(status, database.handle(), transaction.handle(), &blob.handle, &id, 0,
                         nullptr);
    database.check(status);
    char buffer[segmentSize];
    qint64 done = 0;
    // The source must return between 0 and the capacity, since the length is narrowed to unsigned
    // short. An immediate 0 creates an empty blob.
    while (const qsizetype length = source(buffer, sizeof buffer)) {
        lib.isc_put_segment(status, &blob.handle, static_cast<unsigned short>(length), buffer);
        database.check(status);
        done += length;
        report(progress, done, length);
    }
    blob.close();
    return id;
}

BlobSource bytesSource(QByteArrayView content) {
    // Holds a view, not a copy, so the bytes must outlive the source. For 70000 bytes and a
    // capacity of 32768, successive calls return 32768, 32768, 4464 and then 0.
    return [content, offset = qsizetype(0)](char* buffer, qsizetype capacity) mutable {
        const qsizetype length = std::min(capacity, content.size() - offset);
        std::copy_n(content.data() + offset, length, buffer);
        offset += length;
        return length;
    };
}

ISC_QUAD writeBlob(Database& database, Transaction& transaction, QByteArrayView content,
                   const ProgressCallback& progress) {
    return writeBlob(database, transaction, bytesSource(content), progress);
}
