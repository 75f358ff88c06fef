#pragma once

#include <QLocale>
#include <QString>

#include <optional>

// The locale's formats that value texts use: decimal separator, short date, long time, and the
// upper-casing rules of searches. Injected, so that tests fix them; the program uses the system's.
struct ValueFormat {
    QLocale locale;
    QString dateFormat;
    QString timeFormat;

    static ValueFormat forLocale(const QLocale& locale);

    // A floating value with up to 15 significant digits, the locale's decimal separator, and
    // always the ASCII minus and a plain "e" exponent: listings are 8-bit text, and searches
    // compare the text the user types.
    QString floatText(double value) const;
    // A typed floating value, with the locale's decimal separator or a full stop.
    std::optional<double> parseFloat(const QString& text) const;
    static ValueFormat system() { return forLocale(QLocale::system()); }
};
