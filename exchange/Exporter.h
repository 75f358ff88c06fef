#pragma once

#include "db/Progress.h"
#include "exchange/CsvOptions.h"
#include "exchange/InsertWriter.h"

#include "db/ValueFormat.h"

#include <QString>

#include <functional>
#include <optional>

class Dataset;

// What an export writes and how.
struct ExportOptions {
    enum class Format { Csv, SqlInsert, Json };
    Format format = Format::Csv;
    CsvOptions csv;
    // The text's encoding, an iconv name; UTF-8 unless the user chooses another.
    QString encoding = QStringLiteral("UTF-8");
    // A byte-order mark first, for spreadsheets that want one to read UTF-8.
    bool byteOrderMark = false;
    // What separates a number's fraction in CSV; JSON and SQL always have ".".
    QString decimalPoint = QStringLiteral(".");
    // Dates and times in CSV in the locale's forms instead of ISO.
    std::optional<ValueFormat> localDates;
    // For SQL INSERT: the table the statements name (the dialect is the connection's).
    InsertWriter::Options insert;
};

// Writes the rows of a window's result to a file for other programs. The rows come from a
// cursor of the exporter's own, on the same select as the result (its filter and order, in the
// shared transaction, so the user's changes not yet committed are there), and go to the file as
// they come: memory stays flat whatever the number of rows, and the window's own rows are not
// moved or fetched. Blob contents are read one at a time.
//
// The file is written beside its name and put in place only when complete: a stopped or failed
// export leaves the old file, or none. Throws WorkCancelled when the progress callback stops it,
// DatabaseError for the server, ExchangeError for a value the encoding cannot hold, FileError for
// the file.
class Exporter {
public:
    Exporter(Dataset& source, ExportOptions options);

    // Returns the rows written. `progress` is told the rows written so far.
    qint64 writeTo(const QString& path, const ProgressCallback& progress = {});

private:
    void requireUsableOptions() const;
    static void requireCsvText(const QString& text, const std::function<QString()>& where);

    Dataset& source_;
    ExportOptions options_;
};
