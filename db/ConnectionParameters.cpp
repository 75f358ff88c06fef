/*
 * Turns "name=value" entries into the parameter block for attaching, and looks up single values in
 * the same list. Both paths split entries through splitEntry(), so they agree on what a name is.
 * The block builder then maps each name to an item code and appends the encoded value with its
 * length.
 */
#include "db/ConnectionParameters.h"

#include "db/DatabaseError.h"
#include "text/TextCodec.h"

#include <ibase.h>

#include <langinfo.h>

namespace {

struct Entry {
    QString name;
    QString value;
};

// Splits at the first equals sign, so a value may contain more of them. Only the name is trimmed
// and lowercased: " LC_CTYPE = WIN1250" gives "lc_ctype" and " WIN1250" with its space.
Entry splitEntry(const QString& entry) {
    const qsizetype equals = entry.indexOf(QLatin1Char('='));
    if (equals < 0) {
        return {entry.trimmed().toLower(), QString()};
    }
    return {entry.left(equals).trimmed().toLower(), entry.mid(equals + 1)};
}

char itemCode(const QString& name) {
    if (name == QLatin1String("user_name")) {
        return isc_dpb_user_name;
    }
    if (name == QLatin1String("password")) {
        return isc_dpb_password;
    }
    if (name == QLatin1String("lc_ctype")) {
        return isc_dpb_lc_ctype;
    }
    throw DatabaseError(QStringLiteral("DPB Constant (%1) is unknown").arg(name));
}

// The length goes into one byte, hence the limit, which counts encoded bytes and not characters:
// 200 letters of two bytes each in UTF-8 make 400 and are refused.
void appendItem(QByteArray& block, char code, const QString& name, const QByteArray& value) {
    if (value.size() > 255) {
        throw DatabaseError(
            QStringLiteral("Connection parameter %1 is longer than 255 bytes").arg(name));
    }
    block.append(code);
    block.append(static_cast<char>(value.size()));
    block.append(value);
}

} // namespace

// `name` must be given in lower case, since it is compared with names already lowercased.
std::optional<QString> parameterValue(const QStringList& parameters, const QString& name) {
    for (const QString& parameter : parameters) {
        const Entry entry = splitEntry(parameter);
        if (entry.name == name) {
            return entry.value;
        }
    }
    return std::nullopt;
}

// An entry "lc_ctype=" yields an empty string, not NONE, because the entry does exist.
QString characterSetOf(const QStringList& parameters) {
    return parameterValue(parameters, QStringLiteral("lc_ctype")).value_or(QStringLiteral("NONE"));
}

QByteArray connectionParameterBlock(const QStringList& parameters, const TextCodec& codec,
                                    const std::optional<LoginCredentials>& login) {
    QByteArray block(1, static_cast<char>(isc_dpb_version1));
    bool userGiven = false;
    bool passwordGiven = false;
    for (const QString& parameter : parameters) {
        Entry entry = splitEntry(parameter);
        const char code = itemCode(entry.name);
        if (login && code == isc_dpb_user_name) {
            entry.value = login->userName;
            userGiven = true;
        } else if (login && code == isc_dpb_password) {
            entry.value = login->password;
            passwordGiven = true;
        }
        appendItem(block, code, entry.name, codec.encode(entry.value));
    }
    // Credentials without an entry to replace are added after the list: with only lc_ctype in it,
    // the order is version, lc_ctype, user name, password.
    if (login && !userGiven) {
        appendItem(block, isc_dpb_user_name, QStringLiteral("user_name"),
                   codec.encode(login->userName));
    }
    if (login && !passwordGiven) {
        appendItem(block, isc_dpb_password, QStringLiteral("password"),
                   codec.encode(login->password));
    }
    if (codec == TextCodec::utf8()) {
        // This item is a bare flag; the zero byte is its length.
        block.append(static_cast<char>(isc_dpb_utf8_filename));
        block.append('\0');
    }
    return block;
}

bool clientReadsUtf8(const QByteArray& codeset) {
    const QByteArray name = codeset.toUpper();
    // ASCII is the C and POSIX locale's, also where a locale named in the environment could not
    // be set: file names are UTF-8 there as everywhere on Linux, and ASCII text is UTF-8 already.
    return name == "UTF-8" || name == "UTF8" || name == "ANSI_X3.4-1968" || name == "ASCII" ||
           name == "US-ASCII";
}

// The answer follows the locale in force at the call. Database asks once, in its constructor, so a
// later locale change does not reach an existing object.
bool clientReadsUtf8() {
    return clientReadsUtf8(QByteArray(nl_langinfo(CODESET)));
}
