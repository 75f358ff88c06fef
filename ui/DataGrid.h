#pragma once

#include <QTableView>

class CellDelegate;
class DatasetModel;
class GridCopy;
class QToolButton;

// The data grid over a dataset model: a title row and data rows 17 pixels high, an indicator
// column, column and row lines, resizable and movable columns, Tab between cells, in-place
// editing (never of blob columns), and a corner arrow that opens the column chooser. The grid's
// current row is the dataset's current row, both ways.
//
// Keys on a modifiable dataset: Ctrl+Delete deletes the row after a question, Insert starts a
// new row, Esc cancels the row's changes once no cell editor is open, and moving down past the
// last row appends one. Going above the first row held (a key, the wheel, the scroll bar) reads
// the rows before it when the select ran again from a row further down.
class DataGrid : public QTableView {
    Q_OBJECT

public:
    static constexpr int rowHeight = 17;

    explicit DataGrid(QWidget* parent = nullptr);

    void setDatasetModel(DatasetModel* model);
    DatasetModel* datasetModel() const { return model_; }
    CellDelegate* cellDelegate() const { return delegate_; }
    QToolButton* cornerButton() const { return corner_; }
    // Ctrl+C and the copy actions a window puts into the grid's context menu.
    GridCopy* gridCopy() const { return copy_; }
    // The column of the current cell; without rows the column last chosen; -1 without columns
    // or when that column is hidden.
    int currentColumn() const;
    // Closes an open cell editor without taking its text.
    void dropCellEditor();
    // Hands an open cell editor's text to the row and closes the editor. A refused text throws
    // and leaves the editor open.
    void commitCellEditor();
    // commitCellEditor() with a refusal shown by the default error display; false when refused.
    bool handOverCellEditor();
    // Shows the column chooser and applies its choice.
    void chooseColumns();

signals:
    // A click on a cell that is now the current one: not sent when the dataset refused to move
    // to the clicked row (the row being left could not be posted), so that nothing acts on a row
    // the user did not reach.
    void currentCellClicked(const QModelIndex& index);

protected slots:
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void updateGeometries() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void followDataset();
    void followRefusedMove();
    void moveCurrentCell(const QModelIndex& index);
    void deleteCurrentRow();
    void moveOffHiddenColumn();
    // Reads the rows before the first one held when the user goes above it, the rows in sight
    // staying where they are; false when there are none to read or the user stopped it.
    bool readRowsAbove();

    DatasetModel* model_ = nullptr;
    // The dataset refused a move the user asked for during the input being handled. Set before
    // the children below are made, whose events already reach event().
    bool moveRefused_ = false;
    CellDelegate* delegate_;
    QToolButton* corner_;
    GridCopy* copy_;
    bool following_ = false;
    int chosenColumn_ = 0;
};
