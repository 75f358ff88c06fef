#pragma once

#include <ibase.h>

#include <QByteArray>

class Database;
class Transaction;

// Blob contents, read and written in a transaction of the connection. The server converts text
// blobs to and from the connection's character set.
QByteArray readBlob(Database& database, Transaction& transaction, const ISC_QUAD& id);
ISC_QUAD writeBlob(Database& database, Transaction& transaction, QByteArrayView content);
