#pragma once

#include "exchange/RowFormat.h"

// A JSON array of objects, one a row, named by the columns: numbers as numbers, except those a
// double cannot hold exactly, which are strings so that no digit is lost; booleans as booleans;
// NULL as null; dates, times, texts and hexadecimal bytes as strings.
class JsonWriter : public RowFormat {
public:
    void appendStart(const QStringList& names, QString& out) override;
    void appendRow(const std::vector<ExportValue>& values, QString& out) override;
    void appendEnd(QString& out) override;

private:
    QStringList keys_;
    bool first_ = true;
};
