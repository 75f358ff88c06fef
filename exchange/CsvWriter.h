#pragma once

#include "exchange/CsvOptions.h"
#include "exchange/RowFormat.h"

// Lines of a CSV file, as CsvOptions say: the header line of column names when the options want
// one, then a line a row.
class CsvWriter : public RowFormat {
public:
    explicit CsvWriter(CsvOptions options);

    void appendStart(const QStringList& names, QString& out) override;
    void appendRow(const std::vector<ExportValue>& values, QString& out) override;
    void appendEnd(QString& out) override { Q_UNUSED(out); }

private:
    void appendField(const QString& text, bool isNull, QString& out) const;
    bool isSeparatorCharacter(QChar c) const {
        return singleSeparator_ ? c == separatorCharacter_ : options_.separator.contains(c);
    }

    CsvOptions options_;
    // The separator is one character almost always: compared, not searched for.
    bool singleSeparator_;
    QChar separatorCharacter_;
};
