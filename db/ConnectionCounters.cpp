#include "db/ConnectionCounters.h"

#include "db/Database.h"

#include <ibase.h>

namespace {

// The server's little-endian integer of `length` bytes.
qint64 littleEndian(const unsigned char* bytes, int length) {
    quint64 value = 0;
    for (int i = length - 1; i >= 0; --i) {
        value = (value << 8) | bytes[i];
    }
    return static_cast<qint64>(value);
}

} // namespace

ConnectionCounters ConnectionCounters::read(Database& database) {
    const char items[] = {isc_info_reads, isc_info_writes, isc_info_fetches, isc_info_marks,
                          isc_info_end};
    unsigned char buffer[128] = {};
    ISC_STATUS_ARRAY status;
    database.library().isc_database_info(status, database.handle(), sizeof items, items,
                                         sizeof buffer, reinterpret_cast<char*>(buffer));
    database.check(status);

    ConnectionCounters counters;
    const unsigned char* entry = buffer;
    const unsigned char* const end = buffer + sizeof buffer;
    while (entry + 3 <= end && *entry != isc_info_end) {
        const int length = static_cast<int>(littleEndian(entry + 1, 2));
        if (length > 8 || entry + 3 + length > end) {
            break;
        }
        const qint64 value = littleEndian(entry + 3, length);
        switch (*entry) {
        case isc_info_reads:
            counters.reads = value;
            break;
        case isc_info_writes:
            counters.writes = value;
            break;
        case isc_info_fetches:
            counters.fetches = value;
            break;
        case isc_info_marks:
            counters.marks = value;
            break;
        default:
            break;
        }
        entry += 3 + length;
    }
    return counters;
}
