#include "db/ValueFormat.h"

#include <QRegularExpression>

ValueFormat ValueFormat::forLocale(const QLocale& locale) {
    ValueFormat format{locale, locale.dateFormat(QLocale::ShortFormat),
                       locale.timeFormat(QLocale::LongFormat)};
    format.locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // The long time format with seconds, but without a time zone.
    static const QRegularExpression zone(QStringLiteral("\\s*t+\\s*"));
    format.timeFormat = format.timeFormat.remove(zone).trimmed();
    if (!format.timeFormat.contains(QLatin1Char('s'))) {
        format.timeFormat = locale.timeFormat(QLocale::ShortFormat) + QStringLiteral(":ss");
    }
    return format;
}
