/*
 * Reads the four work counters of an attachment with a single isc_database_info call and sorts the
 * answer's items into the struct by item code.
 */
#include "db/ConnectionCounters.h"

#include "db/Database.h"
#include "db/InformationAnswer.h"

#include <ibase.h>

ConnectionCounters ConnectionCounters::read(Database& database) {
    const char items[] = {isc_info_reads, isc_info_writes, isc_info_fetches, isc_info_marks,
                          isc_info_end};
    // Each item takes a code byte, two length bytes and its value, so even eight-byte values need
    // only 4 × 11 = 44 bytes before the end item.
    char buffer[128] = {};
    ISC_STATUS_ARRAY status;
    database.library().isc_database_info(status, database.handle(), sizeof items, items,
                                         sizeof buffer, buffer);
    database.check(status);

    // A counter the answer does not contain stays 0.
    ConnectionCounters counters;
    const InformationAnswer answer(QByteArrayView(buffer, sizeof buffer));
    for (const InformationAnswer::Item& item : answer.items()) {
        const qint64 value = item.integer();
        switch (item.code) {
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
    }
    return counters;
}
