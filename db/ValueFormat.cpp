/*
 * Derives one locale's date and time formats and converts floating values to text and back by way
 * of the C locale, swapping just the decimal separator and sign characters around it.
 */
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

QString ValueFormat::floatText(double value) const {
    // In a locale with a decimal comma, 1234567.5 gives "1234567.5" here and leaves as
    // "1234567,5"; fifteen digits also turn 0.1 + 0.2 into 0.3.
    QString text = QLocale::c().toString(value, 'g', 15);
    const QString point = locale.decimalPoint();
    if (point != QLatin1String(".")) {
        text.replace(QLatin1Char('.'), point);
    }
    return text;
}

std::optional<double> ValueFormat::parseFloat(const QString& text) const {
    QString plain = text.trimmed();
    plain.replace(locale.decimalPoint(), QStringLiteral("."));
    plain.replace(locale.negativeSign(), QStringLiteral("-"));
    // Some locales write the exponent as "×10^", which Qt does not read back itself.
    plain.replace(locale.exponential(), QStringLiteral("e"));
    plain.replace(QChar(0x2212), QLatin1Char('-'));
    bool ok = false;
    const double value = QLocale::c().toDouble(plain, &ok);
    if (ok) {
        return value;
    }
    // Reached when the C reading fails, as with group separators: in a German locale "1.234,5" has
    // become "1.234.5", so the untouched text is read as 1234.5. A lone "1.234" never gets here
    // and stays 1.234.
    const double localValue = locale.toDouble(text.trimmed(), &ok);
    return ok ? std::optional<double>(localValue) : std::nullopt;
}
