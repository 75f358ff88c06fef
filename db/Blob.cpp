#include "db/Blob.h"

#include "db/Database.h"
#include "db/Transaction.h"

#include <algorithm>

namespace {

constexpr unsigned short segmentSize = 32768;
// Progress is told once a megabyte or so.
constexpr qsizetype progressStep = 32 * segmentSize;

// Closes the blob handle on every way out, ignoring errors once another one is on its way.
class BlobHandle {
public:
    explicit BlobHandle(Database& database) : database_(database) {}
    ~BlobHandle() {
        if (handle != 0) {
            ISC_STATUS_ARRAY status;
            database_.library().isc_cancel_blob(status, &handle);
        }
    }
    void close() {
        ISC_STATUS_ARRAY status;
        database_.library().isc_close_blob(status, &handle);
        database_.check(status);
        handle = 0;
    }
    isc_blob_handle handle = 0;

private:
    Database& database_;
};

} // namespace

QByteArray readBlob(Database& database, Transaction& transaction, const ISC_QUAD& id,
                    const ProgressCallback& progress) {
    ClientLibrary& lib = database.library();
    BlobHandle blob(database);
    ISC_QUAD blobId = id;
    ISC_STATUS_ARRAY status;
    lib.isc_open_blob2(status, database.handle(), transaction.handle(), &blob.handle, &blobId, 0,
                       nullptr);
    database.check(status);
    QByteArray content;
    char buffer[segmentSize];
    for (;;) {
        unsigned short length = 0;
        const ISC_STATUS result =
            lib.isc_get_segment(status, &blob.handle, &length, sizeof buffer, buffer);
        if (result == isc_segstr_eof) {
            break;
        }
        if (result != 0 && result != isc_segment) {
            database.check(status);
        }
        content.append(buffer, length);
        if (progress && content.size() % progressStep < length) {
            progress(content.size());
        }
    }
    blob.close();
    return content;
}

ISC_QUAD writeBlob(Database& database, Transaction& transaction, QByteArrayView content,
                   const ProgressCallback& progress) {
    ClientLibrary& lib = database.library();
    BlobHandle blob(database);
    ISC_QUAD id{};
    ISC_STATUS_ARRAY status;
    lib.isc_create_blob2(status, database.handle(), transaction.handle(), &blob.handle, &id, 0,
                         nullptr);
    database.check(status);
    for (qsizetype offset = 0; offset < content.size(); offset += segmentSize) {
        const auto length =
            static_cast<unsigned short>(std::min<qsizetype>(segmentSize, content.size() - offset));
        lib.isc_put_segment(status, &blob.handle, length, content.data() + offset);
        database.check(status);
        if (progress && (offset + length) % progressStep < length) {
            progress(offset + length);
        }
    }
    blob.close();
    return id;
}
