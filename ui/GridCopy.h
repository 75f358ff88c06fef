#pragma once

#include <QObject>
#include <QString>

class DataGrid;
class QAction;

// Copying from a grid, as spreadsheets do: the selected cells (a rectangle, or the current cell
// when nothing is selected) as tab-separated text, every line ended with CR LF, rows in grid order
// and columns in their shown order, hidden columns left out. Each value is its display text; NULL
// is an empty field, a text blob its content and a binary blob "(BLOB)". A field holding a tab,
// a line break or a leading double quote is put in double quotes, with its quotes doubled, so
// that it pastes as one cell. Other control characters (NUL, which ends the text for many
// programs, escape and the like) are copied as their visible symbols (U+2400 and on), never raw.
// Copying reads the fetched rows only and never moves the current row or changes the dataset's
// state; when the selection reaches the last fetched row of a result the server has more of, a
// tip at the grid says how many rows were copied. A selection of more than `limit` characters
// (large blobs, many rows) is not copied: the user is told so, and no blob is read past the limit,
// so that a copy can never exhaust the memory.
class GridCopy : public QObject {
    Q_OBJECT

public:
    // Adds both actions to the grid, so that Ctrl+C works while it has the focus (its cell editor
    // keeps Ctrl+C for its own text).
    explicit GridCopy(DataGrid* grid);

    QAction* copyAction() const { return copy_; }
    QAction* copyWithNamesAction() const { return copyWithNames_; }

    static constexpr qsizetype limit = 64 * 1024 * 1024;

    struct Selection {
        QString text;
        int rows = 0;
        // The selection ends at the last fetched row and the server has more.
        bool moreRowsOnServer = false;
        // The selection holds more than `limit` characters; the text is empty.
        bool tooLarge = false;
    };

    // The selected cells, with a first line of column names when asked. Throws DatabaseError
    // when a text blob cannot be read.
    Selection selection(bool withColumnNames) const;

    static QString partCopiedText(int rows);
    static QString tooLargeText();

private:
    void copy(bool withColumnNames) const;

    DataGrid* grid_;
    QAction* copy_;
    QAction* copyWithNames_;
};
