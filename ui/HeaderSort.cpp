#include "ui/HeaderSort.h"

#include "db/DatabaseError.h"
#include "ui/DataGrid.h"
#include "ui/DatasetModel.h"
#include "ui/ErrorDisplay.h"

#include <QElapsedTimer>
#include <QHeaderView>

HeaderSort::HeaderSort(DataGrid& grid) : QObject(&grid), grid_(grid) {
    QHeaderView* header = grid_.horizontalHeader();
    header->setSectionsClickable(true);
    // A title click sorts and does nothing else: the view's own column selection on a press
    // would first make the top visible row current, posting a row in edit (and reporting a
    // refusal) before the sort hands the row over itself.
    disconnect(header, SIGNAL(sectionPressed(int)), &grid_, SLOT(selectColumn(int)));
    disconnect(header, SIGNAL(sectionEntered(int)), &grid_, SLOT(_q_selectColumn(int)));
    connect(header, &QHeaderView::sectionClicked, this, &HeaderSort::columnClicked);
    connect(&dataset(), &Dataset::stateChanged, this, &HeaderSort::showOrder);
    showOrder();
}

Dataset& HeaderSort::dataset() const {
    return grid_.datasetModel()->dataset();
}

Dataset::ColumnOrder HeaderSort::next(const Dataset::ColumnOrder& current, int column) {
    if (current.column != column) {
        return {column, false};
    }
    if (!current.descending) {
        return {column, true};
    }
    return {};
}

void HeaderSort::columnClicked(int column) {
    // The header turns its arrow by itself on a click; the dataset's order is what it shows.
    showOrder();
    Dataset& rows = dataset();
    if (!rows.isOpen() || rows.isOnHold()) {
        return;
    }
    if (!rows.canOrderBy(column)) {
        emit refused(QStringLiteral("Kolumny \"%1\" nie można sortować (BLOB lub tablica).")
                         .arg(rows.fields()[column].name()));
        return;
    }
    if (!grid_.handOverCellEditor()) {
        return;
    }
    runHandler([&] {
        QElapsedTimer timer;
        timer.start();
        try {
            rows.orderBy(next(rows.columnOrder(), column));
        } catch (const DatabaseError& error) {
            showOrder();
            emit failed(error);
            return;
        }
        showOrder();
        emit ordered(timer.elapsed());
    });
}

void HeaderSort::showOrder() {
    const Dataset::ColumnOrder& order = dataset().columnOrder();
    QHeaderView* header = grid_.horizontalHeader();
    const bool ordered = dataset().isOpen() && order.column >= 0;
    header->setSortIndicatorShown(ordered);
    header->setSortIndicator(ordered ? order.column : -1,
                             order.descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}
