#pragma once

#include <QDate>
#include <QString>
#include <QTime>

// Date and time texts in a Qt format pattern, compiled once per pattern: a cell's text is then a
// few digit appends instead of a parse of the pattern. Patterns with month or day names, AM/PM or
// a time zone are left to Qt.
QString dateText(QDate date, const QString& pattern);
QString timeText(QTime time, const QString& pattern);
