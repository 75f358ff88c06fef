#include "db/DatabaseError.h"

#include "db/ClientLibrary.h"
#include "text/TextCodec.h"

#include <QStringDecoder>
#include <QStringList>

#include <algorithm>

DatabaseError::DatabaseError(const QString& message, int sqlCode,
                             std::vector<ISC_STATUS> engineCodes)
    : std::runtime_error(message.toStdString()), message_(message), sqlCode_(sqlCode),
      engineCodes_(std::move(engineCodes)) {}

bool DatabaseError::hasEngineCode(ISC_STATUS code) const {
    return std::find(engineCodes_.begin(), engineCodes_.end(), code) != engineCodes_.end();
}

namespace {

QString messageLine(QByteArrayView line, const TextCodec& codec, bool utf8) {
    if (utf8) {
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        const QString text = decoder(line);
        if (!decoder.hasError()) {
            return text;
        }
    }
    return codec.decode(line);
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
    while (library.fb_interpret(buffer, sizeof buffer, &cursor) > 0) {
        lines << messageLine(QByteArrayView(buffer, qstrlen(buffer)), codec, utf8);
    }
    return DatabaseError(lines.join(QLatin1Char('\n')), sqlCode, std::move(codes));
}

void checkStatus(const ClientLibrary& library, const ISC_STATUS* status, const TextCodec& codec,
                 bool utf8) {
    if (status[0] == 1 && status[1] != 0) {
        throw DatabaseError::fromStatus(library, status, codec, utf8);
    }
}
