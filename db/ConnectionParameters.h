#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

class TextCodec;

// The user name and password typed into the login dialog.
struct LoginCredentials {
    QString userName;
    QString password;
};

// The value of the first entry named `name` ("user_name", "lc_ctype") of a parameter list of
// "name=value" entries, or nothing when the list has no such entry.
std::optional<QString> parameterValue(const QStringList& parameters, const QString& name);

// The connection character set of a parameter list: its lc_ctype value exactly as written, or
// NONE when the list has none.
QString characterSetOf(const QStringList& parameters);

// The connection parameter block for a parameter list: the version item, then one item per
// entry in list order, each as item code, one length byte and the value in `codec`, the encoding
// the client library reads (see clientReadsUtf8). When that is UTF-8 the block ends with
// isc_dpb_utf8_filename, so the database path, sent in UTF-8 too, is read so as well.
// Credentials from the login dialog take the place of the list's user name and password.
// Throws DatabaseError for an entry it does not know or a value over 255 bytes.
QByteArray connectionParameterBlock(const QStringList& parameters, const TextCodec& codec,
                                    const std::optional<LoginCredentials>& login = std::nullopt);

// Whether the client library reads and writes its strings (parameter block, database path,
// messages) in UTF-8: where the locale's character set, `codeset` as nl_langinfo(CODESET) names
// it, is UTF-8, or the ASCII of the C and POSIX locale. Only a locale whose character set is an
// 8-bit one (pl_PL.ISO-8859-2) makes it take the system's 8-bit code page.
bool clientReadsUtf8(const QByteArray& codeset);
// The same for the locale this process runs in.
bool clientReadsUtf8();
