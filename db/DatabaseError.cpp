/*
 * Turns a Firebird status vector into an exception that callers can test by code. checkStatus
 * decides whether the vector holds an error and, if so, throws what fromStatus builds. fromStatus
 * walks the vector twice: once for the engine codes, once through the client library for the
 * readable lines. The codes stay with the exception, so isConnectionLost works from them and not
 * from the message text.
 */
#include "db/DatabaseError.h"

#include "db/ClientLibrary.h"
#include "text/TextCodec.h"

#include <QStringDecoder>
#include <QStringList>

#include <algorithm>

// The text is held twice: as UTF-8 for what(), and as a QString for message().
DatabaseError::DatabaseError(const QString& message, int sqlCode,
                             std::vector<ISC_STATUS> engineCodes)
    : std::runtime_error(message.toStdString()), message_(message), sqlCode_(sqlCode),
      engineCodes_(std::move(engineCodes)) {}

bool DatabaseError::hasEngineCode(ISC_STATUS code) const {
    return std::find(engineCodes_.begin(), engineCodes_.end(), code) != engineCodes_.end();
}

bool DatabaseError::isConnectionLost() const {
    constexpr ISC_STATUS lost[] = {isc_network_error,      isc_net_read_err, isc_net_write_err,
                                   isc_lost_db_connection, isc_att_shutdown, isc_shutdown};
    // A match anywhere in the list counts, so a network error reported behind a more general first
    // code is still found.
    return std::any_of(std::begin(lost), std::end(lost),
                       [this](ISC_STATUS code) { return hasEngineCode(code); });
}

namespace {

QString messageLine(QByteArrayView line, const TextCodec& codec, bool utf8) {
    if (utf8) {
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        // The decoder converts only when its result becomes a QString, so this must happen before
        // hasError() is asked.
        const QString text = decoder(line);
        if (!decoder.hasError()) {
            return text;
        }
    }
    return codec.decode(line);
}

// The string and number arguments of the status items from `first` up to `end`.
QStringList argumentsOf(const ISC_STATUS* first, const ISC_STATUS* end, const TextCodec& codec,
                        bool utf8) {
    QStringList arguments;
    for (const ISC_STATUS* item = first; item < end && *item != isc_arg_end;) {
        switch (item[0]) {
        case isc_arg_string:
        case isc_arg_interpreted:
        case isc_arg_sql_state: {
            const auto* text = reinterpret_cast<const char*>(item[1]);
            // The SQL state is a code, not words for the reader, so it is stepped over.
            if (item[0] != isc_arg_sql_state) {
                arguments << messageLine(QByteArrayView(text, qstrlen(text)), codec, utf8);
            }
            break;
        }
        case isc_arg_cstring:
            arguments << messageLine(
                QByteArrayView(reinterpret_cast<const char*>(item[2]), item[1]), codec, utf8);
            break;
        case isc_arg_number:
            arguments << QString::number(item[1]);
            break;
        default:
            break;
        }
        item += item[0] == isc_arg_cstring ? 3 : 2;
    }
    return arguments;
}

} // namespace

DatabaseError DatabaseError::fromStatus(const ClientLibrary& library, const ISC_STATUS* status,
                                        const TextCodec& codec, bool utf8) {
    std::vector<ISC_STATUS> codes;
    for (const ISC_STATUS* item = status; *item != isc_arg_end;) {
        const ISC_STATUS kind = item[0];
        if (kind == isc_arg_gds) {
            codes.push_back(item[1]);
        }
        // A cstring argument takes a length and a pointer; every other kind takes one value.
        item += kind == isc_arg_cstring ? 3 : 2;
    }
    const int sqlCode = static_cast<int>(library.isc_sqlcode(status));

    QStringList lines;
    const ISC_STATUS* cursor = status;
    char buffer[1024];
    static const QLatin1String unknown("unknown ISC error ");
    // fb_interpret moves the cursor past the items it has put into words, so `start` up to
    // `cursor` is what this one line came from.
    for (const ISC_STATUS* start = cursor; library.fb_interpret(buffer, sizeof buffer, &cursor) > 0;
         start = cursor) {
        QString line = messageLine(QByteArrayView(buffer, qstrlen(buffer)), codec, utf8);
        // A code newer than the library's message file: the server's own words are its
        // arguments, and the number tells which error it is.
        if (line.startsWith(unknown)) {
            // The first two items are the error's kind and code; its arguments follow.
            const QStringList arguments = argumentsOf(start + 2, cursor, codec, utf8);
            if (!arguments.isEmpty()) {
                // Arguments "A" and "B" with "unknown ISC error 123" give "A B (error 123)";
                // without arguments the library's line stays.
                line = arguments.join(QLatin1Char(' ')) + QStringLiteral(" (error ") +
                       line.mid(unknown.size()) + QLatin1Char(')');
            }
        }
        lines << line;
    }
    return DatabaseError(lines.join(QLatin1Char('\n')), sqlCode, std::move(codes));
}

void checkStatus(const ClientLibrary& library, const ISC_STATUS* status, const TextCodec& codec,
                 bool utf8) {
    // A zero code means success, even when warnings follow it in the vector.
    if (status[0] == 1 && status[1] != 0) {
        throw DatabaseError::fromStatus(library, status, codec, utf8);
    }
}
