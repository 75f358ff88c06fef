#pragma once

#include "exchange/ExportValue.h"

#include <QStringList>

#include <vector>

// The text of an export file in one format, appended piece by piece so that no more than a row
// is ever held: what comes before the rows, each row, and what comes after them.
class RowFormat {
public:
    virtual ~RowFormat() = default;
    virtual void appendStart(const QStringList& names, QString& out) = 0;
    virtual void appendRow(const std::vector<ExportValue>& values, QString& out) = 0;
    virtual void appendEnd(QString& out) = 0;
};
