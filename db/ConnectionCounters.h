#pragma once

#include <QtGlobal>

class Database;

// The connection's own work counters as the server keeps them: pages read from disk and written
// to it, pages fetched from the cache and pages marked as changed. The difference of two readings
// is what the statements in between cost.
struct ConnectionCounters {
    qint64 reads = 0;
    qint64 writes = 0;
    qint64 fetches = 0;
    qint64 marks = 0;

    // Reads the counters of an open connection.
    static ConnectionCounters read(Database& database);

    ConnectionCounters operator-(const ConnectionCounters& earlier) const {
        return {reads - earlier.reads, writes - earlier.writes, fetches - earlier.fetches,
                marks - earlier.marks};
    }
};
