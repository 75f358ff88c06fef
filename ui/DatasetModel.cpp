/*
 * Translates a dataset's signals and row store into Qt's table model protocol. The model keeps no
 * rows of its own: counts, texts and flags are asked of the dataset at each call, and the
 * dataset's paired signals become the begin and end calls that views rely on. Edits go the other
 * way, through a move of the dataset's current row. Fetches start from a view's request, or from
 * the connection becoming idle when a request had to wait.
 */
#include "ui/DatasetModel.h"

#include "db/Database.h"
#include "db/Dataset.h"

#include <utility>

DatasetModel::DatasetModel(Dataset& dataset, QObject* parent)
    : QAbstractTableModel(parent), dataset_(dataset) {
    // Qt wants the begin call before the rows change and the end call after. Since rowCount()
    // reads the dataset live, the published count must not change before the first signal of a
    // pair is sent.
    connect(&dataset_, &Dataset::aboutToReset, this, [this] { beginResetModel(); });
    connect(&dataset_, &Dataset::wasReset, this, [this] { endResetModel(); });
    connect(&dataset_, &Dataset::aboutToInsertRows, this,
            [this](int first, int last) { beginInsertRows({}, first, last); });
    connect(&dataset_, &Dataset::rowsInserted, this, [this] { endInsertRows(); });
    connect(&dataset_, &Dataset::aboutToRemoveRows, this,
            [this](int first, int last) { beginRemoveRows({}, first, last); });
    connect(&dataset_, &Dataset::rowsRemoved, this, [this] { endRemoveRows(); });
    connect(&dataset_, &Dataset::rowChanged, this, &DatasetModel::refreshRow);
    // The row indicator follows the current row and its state.
    const auto moveIndicator = [this] {
        const int previous = indicatorRow_;
        indicatorRow_ = dataset_.currentRow();
        // Both rows are repainted: a move from row 4 to row 7 clears the mark at 4 and draws it at
        // 7. A mere state change repaints the same row twice. The previous row may be -1 or, after
        // a removal, past the end, hence the range check.
        for (int row : {previous, indicatorRow_}) {
            if (row >= 0 && row < rowCount()) {
                emit headerDataChanged(Qt::Vertical, row, row);
            }
        }
    };
    connect(&dataset_, &Dataset::currentRowChanged, this, moveIndicator);
    connect(&dataset_.database(), &Database::becameIdle, this, [this] {
        // The flag is cleared before the fetch, because fetchMore() asks canFetchMore() again,
        // which may set it anew if the connection is busy once more.
        if (std::exchange(fetchDeferred_, false)) {
            fetchMore({});
        }
    });
    connect(&dataset_, &Dataset::stateChanged, this, moveIndicator);
}

int DatasetModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells of a table have no children, so Qt expects 0 there.
    return parent.isValid() ? 0 : dataset_.publishedRowCount();
}

int DatasetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : dataset_.fieldCount();
}

QVariant DatasetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= dataset_.publishedRowCount()) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        return dataset_.displayText(index.row(), index.column());
    case Qt::EditRole:
        return dataset_.valueText(index.row(), index.column());
    case IsNullRole:
        return dataset_.isNull(index.row(), index.column());
    case Qt::TextAlignmentRole:
        return dataset_.fields()[index.column()].isNumber()
                   ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                   : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) {
        return {};
    }
    if (orientation == Qt::Horizontal) {
        return section < dataset_.fieldCount() ? dataset_.fields()[section].name() : QVariant();
    }
    // The indicator column marks the current row: browsing, editing or inserting.
    if (section != dataset_.currentRow()) {
        // An empty text replaces the row number that Qt's base model would give.
        return QString();
    }
    switch (dataset_.state()) {
    case Dataset::State::Edit:
        return QStringLiteral("I");
    case Dataset::State::Insert:
        return QStringLiteral("*");
    default:
        return QStringLiteral("\u25B6");
    }
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    const auto editable = [this](const Field& field) { return !field.isBlob() && !field.computed; };
    // While the server works for the connection (on a worker thread, which may be learning how
    // the rows are written), nothing is edited and that is not asked.
    if (index.isValid() && !dataset_.database().isBusy() && dataset_.canModify() &&
        editable(dataset_.fields()[index.column()])) {
        flags |= Qt::ItemIsEditable;
    }
    return flags;
}

bool DatasetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || (role != Qt::EditRole && role != TypedRole)) {
        return false;
    }
    // Leaving the editor without typing leaves the row as it was.
    const QString text = value.toString();
    // The comparison uses the edit text, not the display text, because that is what an editor was
    // given. A null cell left empty stays null, and a cell with the edit text "12" that gets "12"
    // back is not touched. With TypedRole the same "12" goes on to the assignment.
    if (role == Qt::EditRole && (dataset_.isNull(index.row(), index.column())
                                     ? text.isEmpty()
                                     : dataset_.valueText(index.row(), index.column()) == text)) {
        return false;
    }
    // setText() takes only a column and works on the current row, so the move must come first. If
    // the move throws, nothing is assigned.
    dataset_.moveTo(index.row());
    dataset_.setText(index.column(), value.toString());
    return true;
}

bool DatasetModel::canFetchMore(const QModelIndex& parent) const {
    // While a walk holds the views, a view fetching for itself would only get in its way.
    if (parent.isValid() || !dataset_.isOpen() || dataset_.allFetched() || dataset_.isOnHold()) {
        return false;
    }
    if (dataset_.database().isBusy()) {
        // The view is told there is nothing more for now, and the flag remembers that it asked. It
        // is mutable because Qt declares this method const.
        fetchDeferred_ = true;
        return false;
    }
    return true;
}

// Views call this from inside Qt, where no exception may pass: a failed fetch is reported.
void DatasetModel::fetchMore(const QModelIndex& parent) {
    // Checked again because the idle handler calls this directly, without asking first.
    if (!canFetchMore(parent)) {
        return;
    }
    try {
        dataset_.fetchMore(fetchStep_);
    } catch (const std::exception& error) {
        emit fetchFailed(QString::fromUtf8(error.what()));
    }
}

void DatasetModel::refreshRow(int row) {
    // A change reported for a row that is not published, or for -1, is dropped, since index()
    // would give views an invalid index for it.
    if (row >= 0 && row < rowCount()) {
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        emit headerDataChanged(Qt::Vertical, row, row);
    }
}
