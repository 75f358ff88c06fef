#include "ui/CellDelegate.h"

#include "db/Dataset.h"
#include "ui/DatasetModel.h"
#include "ui/ErrorDisplay.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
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

void CellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    if (const auto* line = qobject_cast<QLineEdit*>(editor);
        line != nullptr && line->isModified()) {
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void CellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                const QModelIndex& index) const {
    runHandler([&] { writeModelData(editor, model, index); });
}

// The model is called directly, never through Qt's own delegate code: a refusal is an
// exception, and no exception may cross a Qt frame. A text the user typed is assigned even when
// it equals the value shown; once the row has it, the editor counts as untyped again, so that Qt
// committing the same editor once more (when the current cell moves) assigns nothing twice.
void CellDelegate::writeModelData(QWidget* editor, QAbstractItemModel* model,
                                  const QModelIndex& index) const {
    const QMetaProperty value = editor->metaObject()->userProperty();
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (line != nullptr && line->isModified()) {
        model->setData(index, value.read(editor), DatasetModel::TypedRole);
        line->setModified(false);
        return;
    }
    model->setData(index, value.read(editor), Qt::EditRole);
}

bool CellDelegate::eventFilter(QObject* object, QEvent* event) {
    auto* editor = qobject_cast<QWidget*>(object);
    auto* view = qobject_cast<QAbstractItemView*>(parent());
    if (editor == nullptr || view == nullptr) {
        return QStyledItemDelegate::eventFilter(object, event);
    }
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Return ||
            key == Qt::Key_Enter) {
            bool taken = false;
            runHandler([&] {
                writeModelData(editor, view->model(), view->currentIndex());
                taken = true;
            });
            if (!taken) {
                return true;
            }
        }
    } else if (event->type() == QEvent::FocusOut &&
               !editor->isAncestorOf(QApplication::focusWidget()) &&
               QApplication::focusWidget() != editor) {
        // Focus leaving the editor takes its text when the row accepts it; a refused text stays
        // in the open editor, and whatever then leaves the cell says why.
        try {
            writeModelData(editor, view->model(), view->currentIndex());
        } catch (const std::exception&) {
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}
