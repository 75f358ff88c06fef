#pragma once

#include <QStyledItemDelegate>

#include <functional>

// Paints and edits the grids' cells. A window may paint over each data cell after the usual
// painting; edits that the dataset refuses go to the default error display.
class CellDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using DrawDataCell =
        std::function<void(QPainter*, const QStyleOptionViewItem&, const QModelIndex&)>;

    explicit CellDelegate(QObject* parent = nullptr);
    void setDrawDataCell(DrawDataCell draw) { drawDataCell_ = std::move(draw); }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;

private:
    DrawDataCell drawDataCell_;
};
