#pragma once

#include "exchange/CsvOptions.h"
#include "exchange/ExportValue.h"

#include <QStringList>

#include <vector>

// Lines of a CSV file, as CsvOptions say.
class CsvWriter {
public:
    explicit CsvWriter(CsvOptions options) : options_(std::move(options)) {}

    // Appends the header line of column names to `out`, when the options want one.
    void appendHeader(const QStringList& names, QString& out) const;
    // Appends one row's line to `out`.
    void appendRow(const std::vector<ExportValue>& values, QString& out) const;

private:
    void appendField(const QString& text, bool isNull, QString& out) const;

    CsvOptions options_;
};
