#pragma once

#include <QString>

// How a CSV file is written. The defaults give the standard file for programs (RFC 4180): ","
// between fields, a header line of column names, quotes only where a field needs them, CR LF line
// ends, NULL as an empty unquoted field and an empty text as "".
struct CsvOptions {
    enum class Quoting {
        WhenNeeded,
        Always,
        // Never quoted: the separator, a quote, a backslash and line breaks inside a field are
        // written after a backslash.
        Never
    };
    QString separator = QStringLiteral(",");
    Quoting quoting = Quoting::WhenNeeded;
    bool header = true;
    QString nullText;
    QString lineEnd = QStringLiteral("\r\n");
};
