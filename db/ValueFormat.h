#pragma once

#include <QLocale>
#include <QString>

// The locale's formats that value texts use: decimal separator, short date, long time, and the
// upper-casing rules of searches. Injected, so that tests fix them; the program uses the system's.
struct ValueFormat {
    QLocale locale;
    QString dateFormat;
    QString timeFormat;

    static ValueFormat forLocale(const QLocale& locale);
    static ValueFormat system() { return forLocale(QLocale::system()); }
};
