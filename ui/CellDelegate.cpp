#include "ui/CellDelegate.h"

#include "db/Dataset.h"
#include "ui/DatasetModel.h"
#include "ui/ErrorDisplay.h"

#include <QLineEdit>
#include <QMetaProperty>

CellDelegate::CellDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void CellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
    QStyledItemDelegate::paint(painter, option, index);
    if (drawDataCell_) {
        drawDataCell_(painter, option, index);
    }
}

QWidget* CellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    const auto* model = qobject_cast<const DatasetModel*>(index.model());
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (model != nullptr && line != nullptr) {
        Dataset* dataset = &model->dataset();
        const int row = index.row();
        connect(line, &QLineEdit::textEdited, line, [dataset, row] {
            if (!dataset->isEditing() && dataset->currentRow() == row) {
                runHandler([dataset] { dataset->edit(); });
            }
        });
    }
    return editor;
}

void CellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                const QModelIndex& index) const {
    runHandler([&] { writeModelData(editor, model, index); });
}

// The model is called directly, never through Qt's own delegate code: a refusal is an
// exception, and no exception may cross a Qt frame.
void CellDelegate::writeModelData(QWidget* editor, QAbstractItemModel* model,
                                  const QModelIndex& index) const {
    const QMetaProperty value = editor->metaObject()->userProperty();
    model->setData(index, value.read(editor), Qt::EditRole);
}
