/*
 * Builds the connection parameter that has newer types sent as text, and reads the major version
 * out of the server's answer.
 */
#include "db/ServerVersion.h"

#include <ibase.h>

#include <QRegularExpression>
#include <QString>

#include <algorithm>

namespace {

// Not in the 3.0 client's header.
constexpr char isc_dpb_set_bind = 93;

} // namespace

QByteArray newTypesAsTextItem() {
    const QByteArray binding("int128 to varchar; decfloat to varchar; time zone to varchar");
    QByteArray item;
    item += isc_dpb_set_bind;
    // The length takes a single byte, so the binding text must stay below 256 bytes.
    item += static_cast<char>(binding.size());
    item += binding;
    return item;
}

int majorVersionOf(QByteArrayView answer) {
    // Item, length (2 bytes), number of strings, then each string after its length byte.
    if (answer.size() < 5 || answer[0] != isc_info_firebird_version) {
        return 0;
    }
    // Unsigned, so that a length above 127 does not turn negative; the minimum below keeps a
    // cut-off answer within its bytes.
    const auto length = static_cast<unsigned char>(answer[4]);
    const QString first =
        QString::fromLatin1(answer.sliced(5, std::min<qsizetype>(length, answer.size() - 5)));
    static const QRegularExpression version(QStringLiteral("-[A-Z](\\d+)\\."));
    const QRegularExpressionMatch match = version.match(first);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}
