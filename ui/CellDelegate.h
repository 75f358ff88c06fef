#pragma once

#include <QStyledItemDelegate>

#include <functional>

// Paints and edits the grids' cells. A window may paint over each data cell after the usual
// painting; edits that the dataset refuses go to the default error display. The first change
// typed into a cell editor puts the row into editing, as the grid's user expects; the editor
// never limits or cuts the text it was given.
class CellDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using DrawDataCell =
        std::function<void(QPainter*, const QStyleOptionViewItem&, const QModelIndex&)>;

    explicit CellDelegate(QObject* parent = nullptr);
    void setDrawDataCell(DrawDataCell draw) { drawDataCell_ = std::move(draw); }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    // An editor the user typed into keeps the typing when the row changes under it (another
    // window posted the same row): the view would put the row's value back into it.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
    // Hands the editor's text to the model, letting a refusal pass as an exception.
    void writeModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const;

protected:
    // Tab and Enter leave the cell only when the row takes the editor's text; a refused text
    // keeps the editor open with the error shown.
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    DrawDataCell drawDataCell_;
};
