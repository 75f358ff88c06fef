#pragma once

#include "db/Progress.h"
#include "exchange/CsvReader.h"

#include <QStringList>

#include <vector>

class Table;

// How a CSV file goes into a table.
struct ImportOptions {
    CsvReadOptions read;
    // The first record names the columns.
    bool header = true;
    // For each column of the file, the table's column it fills; empty to skip it. Empty as a
    // whole: by the header's names when there is a header, else by position.
    QStringList columns;
    // What separates a number's fraction in the file.
    QString decimalPoint = QStringLiteral(".");
    enum class OnRefusal {
        // The import stops, and what it wrote is taken back.
        Stop,
        // The row is skipped and its reason listed.
        Skip,
    };
    OnRefusal onRefusal = OnRefusal::Stop;
    // UPDATE OR INSERT matching the primary key, for a table that has one.
    bool updateOrInsert = false;
};

struct ImportSummary {
    qint64 read = 0;
    qint64 written = 0;
    qint64 skipped = 0;
    // The first reasons rows were skipped, each with its line.
    QStringList reasons;
};

// Puts the records of a CSV file into a table with one prepared statement and parameters, never
// values pasted into SQL, in the shared transaction. Every value goes as text that the server
// converts to the column's type exactly as a literal of it (numbers of any size, dates and times
// in ISO form, booleans); a text blob gets the text, a binary blob the bytes of its hexadecimal
// digits. The caller marks the whole import as one change (a TransactionControl::Step) and takes
// it back when the import fails or is stopped.
//
// Throws ExchangeError for the file (with its line), DatabaseError for a row the server refuses
// when the import stops at refusals (with the line in front of the server's words), WorkCancelled
// when the progress callback stops it, FileError when the file cannot be read.
class Importer {
public:
    Importer(Table& target, ImportOptions options);

    ImportSummary run(const QString& path, const ProgressCallback& progress = {});
    // Rows written so far, also after a stop.
    const ImportSummary& summary() const { return summary_; }

    // The first records of a file as they will be read, for a preview.
    static std::vector<CsvReader::Record> preview(const QString& path,
                                                  const CsvReadOptions& options, int records);

private:
    Table& target_;
    ImportOptions options_;
    ImportSummary summary_;
};
