/*
 * Maps a locale's language to the name of an 8-bit code page, then has TextCodec build or reuse
 * the codec of that name. The territory plays no part, and the script matters for Serbian alone.
 */
#include "text/SystemCodePage.h"

QString systemCodePageName(const QLocale& locale) {
    switch (locale.language()) {
    case QLocale::Polish:
    case QLocale::Czech:
    case QLocale::Slovak:
    case QLocale::Hungarian:
    case QLocale::Croatian:
    case QLocale::Slovenian:
    case QLocale::Romanian:
    case QLocale::Albanian:
    case QLocale::Bosnian:
        return QStringLiteral("WINDOWS-1250");
    case QLocale::Russian:
    case QLocale::Ukrainian:
    case QLocale::Belarusian:
    case QLocale::Bulgarian:
    case QLocale::Macedonian:
        return QStringLiteral("WINDOWS-1251");
    // Serbian is written in two alphabets: Latin script gets 1250, anything else the Cyrillic
    // 1251.
    case QLocale::Serbian:
        return locale.script() == QLocale::LatinScript ? QStringLiteral("WINDOWS-1250")
                                                       : QStringLiteral("WINDOWS-1251");
    case QLocale::Greek:
        return QStringLiteral("WINDOWS-1253");
    case QLocale::Turkish:
    case QLocale::Azerbaijani:
        return QStringLiteral("WINDOWS-1254");
    case QLocale::Hebrew:
        return QStringLiteral("WINDOWS-1255");
    case QLocale::Arabic:
    case QLocale::Persian:
    case QLocale::Urdu:
        return QStringLiteral("WINDOWS-1256");
    case QLocale::Estonian:
    case QLocale::Latvian:
    case QLocale::Lithuanian:
        return QStringLiteral("WINDOWS-1257");
    case QLocale::Vietnamese:
        return QStringLiteral("WINDOWS-1258");
    case QLocale::Thai:
        return QStringLiteral("CP874");
    // Every language not listed, English for one, ends here, so the name is never empty.
    default:
        return QStringLiteral("WINDOWS-1252");
    }
}

// Throws std::invalid_argument, from forName, if iconv does not know the page.
TextCodec systemCodec(const QLocale& locale) {
    return TextCodec::forName(systemCodePageName(locale));
}
