#pragma once

#include <ibase.h>

#include "db/Progress.h"

#include <QByteArray>

#include <functional>

class Database;
class Transaction;

// Blob contents, read and written in a transaction of the connection. The server converts text
// blobs to and from the connection's character set.
// `progress` hears the bytes done now and then.

// Takes a blob's bytes a segment at a time, in order.
using BlobSink = std::function<void(QByteArrayView segment)>;
// Gives the bytes of a blob to write: fills `buffer` with up to `capacity` bytes and returns
// how many it gave, 0 at the end.
using BlobSource = std::function<qsizetype(char* buffer, qsizetype capacity)>;

// Hears a blob's length before its first byte is read, and may stop the read by throwing.
using BlobLengthCheck = std::function<void(qint64 length)>;

// Streams the blob to `sink` segment by segment, in constant memory; `lengthCheck` is asked on
// the same open blob first.
void readBlob(Database& database, Transaction& transaction, const ISC_QUAD& id,
              const BlobSink& sink, const ProgressCallback& progress = {},
              const BlobLengthCheck& lengthCheck = {});
QByteArray readBlob(Database& database, Transaction& transaction, const ISC_QUAD& id,
                    const ProgressCallback& progress = {});

// Writes a new blob from `source`, in constant memory. A write that fails or is stopped leaves
// no blob behind.
ISC_QUAD writeBlob(Database& database, Transaction& transaction, const BlobSource& source,
                   const ProgressCallback& progress = {});
ISC_QUAD writeBlob(Database& database, Transaction& transaction, QByteArrayView content,
                   const ProgressCallback& progress = {});
// A source over bytes in memory.
BlobSource bytesSource(QByteArrayView content);
