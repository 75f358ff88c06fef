/*
 * GoogleTest finds these overloads by argument-dependent lookup when it prints the values of a
 * failed assertion.
 */
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <ostream>

// Readable failure messages for Qt's text types.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

// An empty list prints as { "" }, just like a list holding one empty string.
inline void PrintTo(const QStringList& list, std::ostream* out) {
    *out << "{ \"" << list.join("\", \"").toStdString() << "\" }";
}

// Hex keeps NUL and unprintable bytes visible: bytes 1 and 2 print as 0x0102, an empty array as
// 0x.
inline void PrintTo(const QByteArray& bytes, std::ostream* out) {
    *out << "0x" << bytes.toHex().toStdString();
}
