#pragma once

#include <QDateTime>
#include <QString>

#include <functional>
#include <vector>

class Dataset;
class Field;
class ListingOutput;

// The four check boxes of an SQL window that shape a listing.
struct ListingOptions {
    bool noPad = false;          // "No PAD": cells trimmed, not padded
    bool noNumbers = false;      // "No Numer": no "lk" cell and no row numbers
    bool fieldSeparator = false; // "</> field separator": "</>" between trimmed cells
    bool clean = false;          // "No banner,summary": no banner and no closing line
};

// The plain-text listing of an open result: the banner, the header line, one line per row and
// the closing line, every line ended with CR LF. It walks the result with its own cursor, so the
// last row is current afterwards.
class ListingWriter {
public:
    // The most columns a listing covers, and the widest cell.
    static constexpr int maximumColumns = 256;
    static constexpr int maximumWidth = 255;

    // `clock` gives the time of the closing line when that line is written.
    ListingWriter(Dataset& result, const ListingOptions& options, std::function<QDateTime()> clock);

    // Writes the whole listing. A range error stops it during the header line; any error while
    // the rows are walked still lets the closing line be written and the output closed, and is
    // passed on afterwards.
    void write(ListingOutput& output);

    // Write one header cell or one value cell of the current row, with its separator.
    void HeaderCellText(int index);
    void ValueCellText(int index);

private:
    void EndLine();
    int columnCount() const;
    int cellWidth(int index) const;
    void writeCell(const QString& text, QChar padding, int width);
    QString valueText(int index) const;
    QString closingLine() const;

    Dataset& result_;
    ListingOptions options_;
    std::function<QDateTime()> clock_;
    QString separator_;
    // Cell widths, found when the header cells are made and the same for every row.
    std::vector<int> widths_;
    ListingOutput* output_ = nullptr;
};
