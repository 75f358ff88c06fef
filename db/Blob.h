#pragma once

#include <ibase.h>

#include "db/Progress.h"

#include <QByteArray>

class Database;
class Transaction;

// Blob contents, read and written in a transaction of the connection. The server converts text
// blobs to and from the connection's character set.
// `progress` hears the bytes done now and then.
QByteArray readBlob(Database& database, Transaction& transaction, const ISC_QUAD& id,
                    const ProgressCallback& progress = {});
ISC_QUAD writeBlob(Database& database, Transaction& transaction, QByteArrayView content,
                   const ProgressCallback& progress = {});
