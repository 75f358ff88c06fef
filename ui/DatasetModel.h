#pragma once

#include <QAbstractTableModel>

class Dataset;

// A table model over a dataset for the grids: one column per field, one row per known row.
// data() reads the dataset's row store in constant time and never calls the server; rows are
// fetched when a view asks for more, a step at a time, and never while the connection is busy:
// then the fetch waits until it is idle. setData() lets the dataset's errors pass:
// the view that edits decides how they are shown.
class DatasetModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Role {
        IsNullRole = Qt::UserRole + 1,
        // setData() with this role assigns the text the user typed even when it equals the value
        // shown: the row as this view fetched it may be stale, and the user means this value.
        // With Qt::EditRole, a text equal to the shown value assigns nothing.
        TypedRole,
    };

    explicit DatasetModel(Dataset& dataset, QObject* parent = nullptr);

    Dataset& dataset() const { return dataset_; }
    // How many rows one fetchMore() asks for; the grid sets it to a screenful.
    void setFetchStep(int rows) { fetchStep_ = std::max(1, rows); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

signals:
    // A fetch that a view asked for failed with this message.
    void fetchFailed(const QString& message);

private:
    void refreshRow(int row);

    Dataset& dataset_;
    int fetchStep_ = 32;
    // A view asked for rows while the connection was busy; they are fetched when it is idle.
    mutable bool fetchDeferred_ = false;
    int indicatorRow_ = -1;
};
