/*
 * Checks the parsing of Firebird's information answers, which are runs of clumps: a code byte, a
 * two-byte length with the low byte first, then that many bytes of data. Buffers are built byte by
 * byte, parsed, and compared by code, integer value and the truncated flag, first for flat answers
 * and then for a clump whose data is itself such a list.
 */
#include "db/InformationAnswer.h"

#include <ibase.h>

#include <gtest/gtest.h>

namespace {

// Takes ints so that values above 127, such as 0xFF, can be listed without a narrowing error; each
// is cast to char.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray result;
    for (const int value : values) {
        result.append(static_cast<char>(value));
    }
    return result;
}

} // namespace

// Answers as servers send them, and damaged ones: nothing is read past the buffer.
TEST(InformationAnswer, ReadsClumpsUpToTheEndAndNeverPastTheBuffer) {
    struct Case {
        const char* what;
        QByteArray buffer;
        std::vector<std::pair<char, qint64>> items;
        bool truncated;
    };
    // The low byte comes first: 0x10, 0x27 is 0x2710, or 10000, and 0x40 as the fifth of eight
    // bytes is 0x40 shifted by 32 bits. A buffer that stops after a whole clump, or is empty, is
    // not truncated; one that stops inside a clump is.
    const Case cases[] = {
        {"one item",
         bytes({isc_info_db_sql_dialect, 1, 0, 3, isc_info_end}),
         {{isc_info_db_sql_dialect, 3}},
         false},
        {"two items, then garbage after the end",
         bytes({isc_info_reads, 4, 0, 0x10, 0x27, 0, 0, isc_info_writes, 2, 0, 0xFF, 0x7F,
                isc_info_end, 0x55, 0x55}),
         {{isc_info_reads, 10000}, {isc_info_writes, 32767}},
         false},
        {"eight bytes",
         bytes({isc_info_blob_total_length, 8, 0, 0, 0, 0, 0, 0x40, 0, 0, 0}),
         {{isc_info_blob_total_length, 0x4000000000}},
         false},
        {"the server's truncation mark", bytes({isc_info_truncated, isc_info_end}), {}, true},
        {"a length past the buffer",
         bytes({isc_info_sql_get_plan, 0xFF, 0x7F, 'P', 'L'}),
         {},
         true},
        {"a length cut short", bytes({isc_info_sql_stmt_type, 4}), {}, true},
        {"nothing", QByteArray(), {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const InformationAnswer answer(c.buffer);
        std::vector<std::pair<char, qint64>> read;
        for (const InformationAnswer::Item& item : answer.items()) {
            read.emplace_back(item.code, item.integer());
        }
        EXPECT_EQ(read, c.items);
        EXPECT_EQ(answer.truncated(), c.truncated);
    }
}

TEST(InformationAnswer, ItemsHoldListsOfTheirOwn) {
    // The list is 11 bytes: 7 for the update counter and 4 for the select counter, which announces
    // four bytes of data but has one.
    const QByteArray records =
        bytes({isc_info_sql_records, 11, 0, isc_info_req_update_count, 4, 0, 7, 0, 0, 0,
               isc_info_req_select_count, 4, 0, 2, isc_info_end});
    // The answer is a temporary and gone after this statement, while the item is used further on,
    // so an item must not depend on the answer it was found in.
    const std::optional<InformationAnswer::Item> item =
        InformationAnswer(records).find(isc_info_sql_records);
    ASSERT_TRUE(item.has_value());
    const InformationAnswer counters = item->items();
    ASSERT_EQ(counters.items().size(), 1u);
    EXPECT_EQ(counters.items()[0].code, isc_info_req_update_count);
    EXPECT_EQ(counters.items()[0].integer(), 7);
    // The select counter's clump runs past the list: it is not read.
    EXPECT_TRUE(counters.truncated());
    EXPECT_FALSE(InformationAnswer(records).find(isc_info_sql_stmt_type).has_value());
}
