#pragma once

#include "db/Dataset.h"

#include <QObject>

class DataGrid;
class DatabaseError;

// Sorting a grid's rows by a click on a column title: the first click orders them ascending, the
// second descending, the third gives back the select's own order. The server sorts, and rows are
// still fetched as the grid needs them. The title of the ordered column shows the sort arrow and
// the others none; the arrow follows the dataset, so a dataset closed or opened anew shows none.
// The grid must have its model.
class HeaderSort : public QObject {
    Q_OBJECT

public:
    explicit HeaderSort(DataGrid& grid);

    // The order a click on `column` leads to from `current`.
    static Dataset::ColumnOrder next(const Dataset::ColumnOrder& current, int column);

signals:
    // The rows were ordered anew, the server's work taking this long.
    void ordered(qint64 milliseconds);
    // A click on a column the rows cannot be ordered by (a blob); nothing changed. The reason
    // names the column.
    void refused(const QString& reason);
    // The server refused the ordered select, or the row being edited could not be posted; the
    // rows stay as they were.
    void failed(const DatabaseError& error);

private:
    void columnClicked(int column);
    void showOrder();
    Dataset& dataset() const;

    DataGrid& grid_;
};
