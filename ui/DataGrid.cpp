#include "ui/DataGrid.h"

#include "db/Dataset.h"
#include "ui/CellDelegate.h"
#include "ui/ColumnWidths.h"
#include "ui/DatasetModel.h"
#include "ui/DialogService.h"
#include "ui/ErrorDisplay.h"
#include "ui/GridCopy.h"
#include "ui/LongWork.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>

#include <utility>

DataGrid::DataGrid(QWidget* parent)
    : QTableView(parent), delegate_(new CellDelegate(this)), corner_(new QToolButton(this)),
      copy_(new GridCopy(this)) {
    setItemDelegate(delegate_);
    // A rectangle of cells can be selected for copying.
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    setTabKeyNavigation(true);
    setShowGrid(true);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    verticalHeader()->viewport()->installEventFilter(this);
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (model_ != nullptr && index == currentIndex() &&
            index.row() == model_->dataset().currentRow()) {
            emit currentCellClicked(index);
        }
    });

    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(rowHeight);
    verticalHeader()->setDefaultSectionSize(rowHeight);
    verticalHeader()->setFixedWidth(14);
    horizontalHeader()->setFixedHeight(rowHeight);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);

    corner_->setArrowType(Qt::DownArrow);
    corner_->setAutoRaise(true);
    corner_->setFocusPolicy(Qt::NoFocus);
    corner_->setAccessibleName(QStringLiteral("Wybierz kolumny"));
    connect(corner_, &QToolButton::clicked, this, &DataGrid::chooseColumns);
    // The scroll bar's arrow or page step at its top reads the rows above, as the keys do.
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this](int action) {
        if (model_ != nullptr && model_->dataset().hasRowsBefore() &&
            (action == QAbstractSlider::SliderSingleStepSub ||
             action == QAbstractSlider::SliderPageStepSub) &&
            verticalScrollBar()->value() == verticalScrollBar()->minimum()) {
            readRowsAbove();
        }
    });
}

void DataGrid::setDatasetModel(DatasetModel* model) {
    model_ = model;
    // While rows come and go the view moves its current cell by itself; the dataset's current
    // row is the one that counts. These connections come before the view's own, so the grid
    // ignores the view's moves until the change is done, and then follows the dataset.
    const auto changing = [this] { following_ = true; };
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, changing);
    connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, changing);
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, changing);
    setModel(model);
    keepStartingColumnWidths(*this, model->dataset());
    const auto changed = [this] {
        following_ = false;
        followDataset();
    };
    connect(model, &QAbstractItemModel::modelReset, this, changed);
    connect(model, &QAbstractItemModel::rowsInserted, this, changed);
    connect(model, &QAbstractItemModel::rowsRemoved, this, changed);

    Dataset& dataset = model->dataset();
    connect(&dataset, &Dataset::currentRowChanged, this, &DataGrid::followDataset);
    connect(&dataset, &Dataset::focusFieldRequested, this, [this](int column) {
        moveCurrentCell(model_->index(model_->dataset().currentRow(), column));
    });
    connect(model, &DatasetModel::fetchFailed, this, &showDefaultError);
    // A commit (or the end of the session) takes what is typed in an open cell editor first.
    dataset.setPendingInputTaker(this, [this] { commitCellEditor(); });
}

int DataGrid::currentColumn() const {
    const QModelIndex index = currentIndex();
    if (index.isValid()) {
        return index.column();
    }
    // Without rows the grid still has a selected column, as the user left it.
    return model_ != nullptr && chosenColumn_ < model_->columnCount() &&
                   !isColumnHidden(chosenColumn_)
               ? chosenColumn_
               : -1;
}

void DataGrid::dropCellEditor() {
    if (state() == QAbstractItemView::EditingState) {
        if (QWidget* editor = indexWidget(currentIndex())) {
            closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }
}

void DataGrid::commitCellEditor() {
    if (state() != QAbstractItemView::EditingState || model_ == nullptr) {
        return;
    }
    QWidget* editor = indexWidget(currentIndex());
    if (editor == nullptr) {
        return;
    }
    delegate_->writeModelData(editor, model_, currentIndex());
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

namespace {

bool leavesCell(const QKeyEvent& event) {
    switch (event.key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Insert:
        return true;
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Delete:
        return event.modifiers() == Qt::ControlModifier;
    default:
        return false;
    }
}

} // namespace

bool DataGrid::handOverCellEditor() {
    bool taken = true;
    runHandler([&] {
        taken = false;
        commitCellEditor();
        taken = true;
    });
    return taken;
}

// Esc in a cell editor undoes the cell; a row that typing put into editing and that holds no
// other change goes back to browsing.
void DataGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    QTableView::closeEditor(editor, hint);
    if (hint == QAbstractItemDelegate::RevertModelCache && model_ != nullptr) {
        Dataset& dataset = model_->dataset();
        if (dataset.state() == Dataset::State::Edit && !dataset.isModified()) {
            runHandler([&] { dataset.cancel(); });
        }
    }
}

void DataGrid::followDataset() {
    if (model_ == nullptr) {
        return;
    }
    const int row = model_->dataset().currentRow();
    const int column = std::max(currentColumn(), 0);
    if (row >= 0 && column < model_->columnCount()) {
        moveCurrentCell(model_->index(row, column));
        scrollTo(currentIndex());
    } else {
        moveCurrentCell({});
    }
}

// A move the program makes selects the new current cell alone, as a click does, whatever keys
// are held meanwhile: copying takes what the user sees.
void DataGrid::moveCurrentCell(const QModelIndex& index) {
    const QScopedValueRollback following(following_, true);
    selectionModel()->setCurrentIndex(index, index.isValid() ? QItemSelectionModel::ClearAndSelect
                                                             : QItemSelectionModel::Clear);
}

void DataGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (current.isValid()) {
        chosenColumn_ = current.column();
    }
    if (following_ || model_ == nullptr || !current.isValid()) {
        return;
    }
    Dataset& dataset = model_->dataset();
    if (current.row() != dataset.currentRow()) {
        runHandler([&] { dataset.moveTo(current.row()); });
        // A row that could not be left (its post failed) stays current.
        if (dataset.currentRow() != current.row()) {
            followDataset();
            moveRefused_ = true;
        }
    }
}

// The view selects the cell a key or a click moved to after it told of the move, so a move the
// dataset refused is followed once more when the input is done: the row that stayed current has
// the selection, not the cell the user asked for.
void DataGrid::followRefusedMove() {
    if (std::exchange(moveRefused_, false)) {
        followDataset();
    }
}

// A click on a row's indicator leaves the cell being edited as a click on a cell does: text the
// row refuses keeps the editor open, and the click goes nowhere.
bool DataGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == verticalHeader()->viewport() && event->type() == QEvent::MouseButtonPress &&
        !handOverCellEditor()) {
        return true;
    }
    return QTableView::eventFilter(watched, event);
}

bool DataGrid::event(QEvent* event) {
    const bool handled = QTableView::event(event);
    followRefusedMove();
    return handled;
}

bool DataGrid::viewportEvent(QEvent* event) {
    const bool handled = QTableView::viewportEvent(event);
    followRefusedMove();
    return handled;
}

void DataGrid::keyPressEvent(QKeyEvent* event) {
    if (model_ == nullptr || !model_->dataset().isOpen()) {
        QTableView::keyPressEvent(event);
        return;
    }
    // Keys that move to another cell or act on the row leave the cell being edited: the
    // editor's text goes to the row before the key acts.
    if (leavesCell(*event) && !handOverCellEditor()) {
        return;
    }
    Dataset& dataset = model_->dataset();
    const bool modifiable = dataset.canModify();
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::ControlModifier) {
        if (modifiable) {
            deleteCurrentRow();
        }
        return;
    }
    if (event->key() == Qt::Key_Insert && event->modifiers() == Qt::NoModifier) {
        if (modifiable) {
            runHandler([&] { dataset.insert(); });
        }
        return;
    }
    // Ctrl+End goes to the dataset's last row, as the navigator's last button does (reading the
    // rest under the progress window, "Przerwij" stopping it), not to the last row read so far;
    // Ctrl+Home to the first. The current column stays.
    if ((event->key() == Qt::Key_End || event->key() == Qt::Key_Home) &&
        event->modifiers() == Qt::ControlModifier) {
        runHandler([&] {
            if (event->key() == Qt::Key_End) {
                const LongWork work(&dataset, QStringLiteral("Pobieranie wierszy"),
                                    QStringLiteral("Wiersze"));
                dataset.last();
            } else {
                dataset.first();
            }
        });
        return;
    }
    if ((event->key() == Qt::Key_Up || event->key() == Qt::Key_PageUp) && dataset.hasRowsBefore() &&
        dataset.currentRow() <= 0 && !readRowsAbove()) {
        return;
    }
    if (event->key() == Qt::Key_Escape && state() != QAbstractItemView::EditingState) {
        runHandler([&] { dataset.cancel(); });
        return;
    }
    if (event->key() == Qt::Key_Down && event->modifiers() == Qt::NoModifier && modifiable &&
        dataset.isLast() && !(dataset.state() == Dataset::State::Insert && !dataset.isModified())) {
        runHandler([&] { dataset.append(); });
        return;
    }
    QTableView::keyPressEvent(event);
}

void DataGrid::wheelEvent(QWheelEvent* event) {
    if (model_ != nullptr && model_->dataset().hasRowsBefore() && event->angleDelta().y() > 0 &&
        verticalScrollBar()->value() == verticalScrollBar()->minimum()) {
        readRowsAbove();
    }
    QTableView::wheelEvent(event);
}

bool DataGrid::readRowsAbove() {
    Dataset& dataset = model_->dataset();
    const int top = std::max(rowAt(0), 0);
    int count = 0;
    runHandler([&] {
        const LongWork work(&dataset, QStringLiteral("Pobieranie wierszy"),
                            QStringLiteral("Wiersze"));
        count = dataset.fetchRowsBefore();
    });
    if (count > 0 && top + count < model_->rowCount()) {
        scrollTo(model_->index(top + count, std::max(currentColumn(), 0)),
                 QAbstractItemView::PositionAtTop);
    }
    return count > 0;
}

// A right button press opens the context menu only: its actions apply to the current cell, so
// the press must not move it (nor post the row being left).
void DataGrid::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    // A click on another cell leaves the one being edited.
    if (indexAt(event->position().toPoint()) != currentIndex() && !handOverCellEditor()) {
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

void DataGrid::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTableView::mouseReleaseEvent(event);
}

void DataGrid::deleteCurrentRow() {
    if (dialogs().confirm(QStringLiteral("Confirm"), QStringLiteral("Delete record?"))) {
        runHandler([this] { model_->dataset().deleteRow(); });
    }
}

void DataGrid::chooseColumns() {
    if (model_ == nullptr || model_->columnCount() == 0) {
        return;
    }
    ColumnChoice choice;
    for (int column = 0; column < model_->columnCount(); ++column) {
        choice.titles << model_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        choice.visible.push_back(!isColumnHidden(column));
    }
    choice.position = corner_->mapToGlobal(QPoint(0, corner_->height()));
    if (const auto visible = dialogs().chooseColumns(choice)) {
        for (int column = 0; column < static_cast<int>(visible->size()); ++column) {
            setColumnHidden(column, !(*visible)[column]);
        }
        moveOffHiddenColumn();
    }
}

// The current cell is always a visible one: what the user sees selected is what Set NULL and
// typing change.
void DataGrid::moveOffHiddenColumn() {
    const int column = currentIndex().isValid() ? currentIndex().column() : chosenColumn_;
    if (!isColumnHidden(column)) {
        return;
    }
    const QHeaderView* header = horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int candidate = header->logicalIndex(visual);
        if (!isColumnHidden(candidate)) {
            chosenColumn_ = candidate;
            if (currentIndex().isValid()) {
                moveCurrentCell(model_->index(currentIndex().row(), candidate));
            }
            return;
        }
    }
}

void DataGrid::updateGeometries() {
    QTableView::updateGeometries();
    corner_->setGeometry(frameWidth(), frameWidth(), verticalHeader()->width(),
                         horizontalHeader()->height());
    corner_->raise();
}

void DataGrid::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    // A fetch asks for about a screenful of rows.
    if (model_ != nullptr) {
        model_->setFetchStep(viewport()->height() / rowHeight + 1);
    }
}
