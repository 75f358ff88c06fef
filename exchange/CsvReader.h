#pragma once

#include "exchange/CsvOptions.h"

#include <QString>
#include <QStringDecoder>

#include <optional>
#include <vector>

class QIODevice;

// How a CSV file is read: the writer's options (the NULL text, the separator, quoting "never"
// meaning fields escaped with a backslash), the encoding (a byte-order mark decides where there
// is one; else UTF-8 or the code page named), and lines to skip before the first record.
struct CsvReadOptions {
    CsvOptions csv;
    // An iconv name; empty: UTF-8. A byte-order mark at the start overrides it.
    QString encoding;
    int skipLines = 0;
};

// The records of a CSV file (RFC 4180), one at a time, read and decoded in pieces so that memory
// holds a record, not the file. A field quoted is a text, even when empty; an unquoted field equal
// to the NULL text (empty by default) is NULL. Records end at CR LF, LF or CR outside quotes.
//
// What no CSV file may hold stops the reading with an ExchangeError naming the line: a quote left
// open at the end, text after a closing quote, a NUL character, a byte-order mark after the
// start, bytes that are no text in the encoding.
class CsvReader {
public:
    using Record = std::vector<std::optional<QString>>;

    CsvReader(QIODevice& device, CsvReadOptions options);
    ~CsvReader();
    CsvReader(const CsvReader&) = delete;
    CsvReader& operator=(const CsvReader&) = delete;

    // The next record; nothing at the end of the file.
    std::optional<Record> next();
    // The line the record last returned starts on, counting from 1.
    qint64 line() const { return recordLine_; }
    // Bytes read from the device so far.
    qint64 bytesRead() const { return bytesRead_; }
    // The encoding the file is read in, as decided.
    const QString& encoding() const { return encoding_; }

private:
    // More decoded text into buffer_; false at the end of the file.
    bool fill();
    [[noreturn]] void fail(const QString& what, qint64 line) const;

    QIODevice& device_;
    CsvReadOptions options_;
    QString encoding_;
    std::optional<QStringDecoder> decoder_;
    // An 8-bit code page's decoder, when the encoding is one.
    struct EightBit;
    std::unique_ptr<EightBit> eightBit_;
    QString buffer_;
    qsizetype position_ = 0;
    bool started_ = false;
    bool ended_ = false;
    qint64 lineNumber_ = 1;
    qint64 recordLine_ = 0;
    qint64 bytesRead_ = 0;
};
