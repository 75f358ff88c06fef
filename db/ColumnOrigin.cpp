/*
 * Asks the server to describe a prepared statement's result columns and collects their names by
 * column position. One answer may not hold them all, so the request is repeated from the first
 * unfinished column until every column is described or an answer completes none. Names arrive as
 * bytes and are decoded with the connection's codec.
 */
#include "db/ColumnOrigin.h"

#include "db/Database.h"
#include "db/Statement.h"
#include "text/TextCodec.h"

#include <array>

namespace {

// The answer is read in pieces: a piece ends early with isc_info_truncated, and the next one
// starts at the first column the last piece did not finish.
constexpr short answerSize = 0x7FF0;

} // namespace

std::vector<ColumnOrigin> readColumnOrigins(Statement& statement) {
    ClientLibrary& lib = statement.database().library();
    const auto integer = [&](const char* bytes, int length) {
        return static_cast<int>(lib.isc_vax_integer(bytes, static_cast<short>(length)));
    };
    const int count = statement.columns().count();
    std::vector<ColumnOrigin> origins(count);
    QByteArray answer(answerSize, '\0');
    int next = 1;
    while (next <= count) {
        // The start item carries its own length, 2, and then the 1-based column number with the
        // low byte first: column 300 (0x012C) goes as 0x2C, 0x01.
        const std::array<char, 12> request{isc_info_sql_sqlda_start,
                                           2,
                                           static_cast<char>(next & 0xFF),
                                           static_cast<char>(next >> 8),
                                           isc_info_sql_select,
                                           isc_info_sql_describe_vars,
                                           isc_info_sql_sqlda_seq,
                                           isc_info_sql_relation,
                                           isc_info_sql_field,
                                           isc_info_sql_alias,
                                           isc_info_sql_describe_end,
                                           isc_info_end};
        statement.readInfo(request.data(), static_cast<short>(request.size()), answer.data(),
                           answerSize);
        const int first = next;
        int sequence = 0;
        bool finished = false;
        for (qsizetype at = 0; at < answer.size() && !finished;) {
            const char item = answer.at(at++);
            switch (item) {
            case isc_info_sql_select:
            case isc_info_sql_describe_vars:
                // isc_info_sql_select stands alone, but isc_info_sql_describe_vars brings a
                // two-byte length and a value. Both are stepped over, so a four-byte value moves
                // the position by 6.
                if (item == isc_info_sql_describe_vars) {
                    at += 2 + integer(answer.constData() + at, 2);
                }
                break;
            case isc_info_sql_describe_end:
                // A column counts as done only at its end item. If an answer finishes column 40
                // and breaks off inside 41, next becomes 41, and the following request reads 41
                // again from its start, overwriting names already stored for it.
                if (sequence >= next) {
                    next = sequence + 1;
                }
                break;
            case isc_info_sql_sqlda_seq:
            case isc_info_sql_relation:
            case isc_info_sql_field:
            case isc_info_sql_alias: {
                const int length = integer(answer.constData() + at, 2);
                const QByteArrayView value(answer.constData() + at + 2, length);
                at += 2 + length;
                if (item == isc_info_sql_sqlda_seq) {
                    sequence = integer(value.data(), length);
                } else if (sequence >= 1 && sequence <= count) {
                    // The server counts columns from 1 and the vector from 0. The range check
                    // drops a name that comes before any sequence number or belongs to a column
                    // beyond count.
                    QString& name = item == isc_info_sql_relation ? origins[sequence - 1].relation
                                    : item == isc_info_sql_field  ? origins[sequence - 1].field
                                                                  : origins[sequence - 1].alias;
                    name = statement.database().codec().decode(value);
                }
                break;
            }
            default:
                // isc_info_truncated, isc_info_end or anything unexpected ends this piece.
                finished = true;
            }
        }
        // No column was completed, so the same request would bring the same answer forever. The
        // columns left over keep whatever names they have, possibly empty.
        if (next == first) {
            break;
        }
    }
    return origins;
}
