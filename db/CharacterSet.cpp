#include "db/CharacterSet.h"

#include <QRegularExpression>

#include <stdexcept>

namespace {

// The iconv name of a Firebird character set, or an empty string for one without a code page.
QString iconvNameOf(const QString& characterSet) {
    // The three names the main window offers are matched exactly, as the server spells them.
    if (characterSet == QLatin1String("WIN1250")) {
        return QStringLiteral("WINDOWS-1250");
    }
    if (characterSet == QLatin1String("DOS852")) {
        return QStringLiteral("CP852");
    }
    if (characterSet == QLatin1String("ASCII")) {
        return QStringLiteral("ASCII");
    }
    // Any other typed name is matched the way the server matches it: without regard to case.
    const QString name = characterSet.toUpper();
    static const QRegularExpression windows(QStringLiteral("^WIN(125[0-8])$"));
    static const QRegularExpression dos(QStringLiteral("^DOS(\\d{3})$"));
    static const QRegularExpression iso(QStringLiteral("^ISO8859_(\\d{1,2})$"));
    if (auto m = windows.match(name); m.hasMatch()) {
        return QStringLiteral("WINDOWS-") + m.captured(1);
    }
    if (auto m = dos.match(name); m.hasMatch()) {
        return QStringLiteral("CP") + m.captured(1);
    }
    if (auto m = iso.match(name); m.hasMatch()) {
        return QStringLiteral("ISO-8859-") + m.captured(1);
    }
    if (name == QLatin1String("UTF8") || name == QLatin1String("UNICODE_FSS")) {
        return QStringLiteral("UTF-8");
    }
    if (name == QLatin1String("KOI8R") || name == QLatin1String("KOI8U")) {
        return QStringLiteral("KOI8-") + name.back();
    }
    if (name == QLatin1String("TIS620")) {
        return QStringLiteral("TIS-620");
    }
    if (name == QLatin1String("ASCII")) {
        return QStringLiteral("ASCII");
    }
    return {};
}

} // namespace

TextCodec codecForCharacterSet(const QString& characterSet, const TextCodec& systemCodec) {
    const QString iconvName = iconvNameOf(characterSet);
    if (iconvName.isEmpty()) {
        return systemCodec;
    }
    try {
        return TextCodec::forName(iconvName);
    } catch (const std::invalid_argument&) {
        return systemCodec;
    }
}
