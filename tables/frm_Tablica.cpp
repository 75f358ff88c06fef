#include "tables/frm_Tablica.h"

#include "db/DatabaseError.h"
#include "db/Progress.h"
#include "db/Table.h"
#include "settings/WindowSettings.h"
#include "tables/frm_Memo.h"
#include "ui/CellDelegate.h"
#include "ui/DataGrid.h"
#include "ui/DatasetModel.h"
#include "ui/DialogService.h"
#include "ui/ErrorDisplay.h"
#include "ui/GridCopy.h"
#include "ui/HeaderSort.h"
#include "ui/Navigator.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>

TFormTablica::TFormTablica(Database& database, SettingsStore* store, QWidget* parent)
    : QWidget(parent, Qt::Window), Panel1(new QWidget(this)), DBNavigator1(new Navigator(Panel1)),
      b_Editmemo(new QPushButton(QStringLiteral("Edit MEMO"), Panel1)),
      b_close(new QPushButton(QStringLiteral("Zamknij"), Panel1)), Panel2(new QWidget(this)),
      DBGrid(new DataGrid(Panel2)), PopupMenu1(new QMenu(this)),
      mi_SetNULL(new QAction(QStringLiteral("Set <&NULL>"), this)),
      IBTable(new Table(database, this)), DataSource1(new DatasetModel(*IBTable, this)),
      FormStorageTablica(new WindowSettings(this, QStringLiteral("FormTablica\\"),
                                            WindowSettings::KeepsState | WindowSettings::KeepsSize |
                                                WindowSettings::KeepsLocation)) {
    store_ = store;
    FormStorageTablica->setStore(store);
    connect(FormStorageTablica, &WindowSettings::restoreFailed, this, &showDefaultError);
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    resize(493, 144);
    setMinimumSize(493, 144);

    auto* top = new QHBoxLayout(Panel1);
    top->setContentsMargins(2, 2, 2, 2);
    top->addWidget(DBNavigator1);
    top->addWidget(b_Editmemo);
    top->addStretch();
    top->addWidget(b_close);
    for (QPushButton* button : {b_Editmemo, b_close}) {
        button->setAutoDefault(false);
        button->setAccessibleName(button->text());
    }

    auto* gridArea = new QVBoxLayout(Panel2);
    gridArea->setContentsMargins(3, 3, 3, 3);
    gridArea->addWidget(DBGrid);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel1);
    layout->addWidget(Panel2, 1);

    DBNavigator1->setDataset(IBTable);
    // Text typed into an open cell editor belongs to the row before any button acts on it.
    DBNavigator1->setPreparation([this](Navigator::Button) { DBGrid->commitCellEditor(); });
    DBGrid->setDatasetModel(DataSource1);
    DBGrid->cellDelegate()->setDrawDataCell(
        [this](QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) {
            DBGridDrawDataCell(painter, option, index);
        });

    // Ctrl+0 works in the grid and in its cell editor, nowhere else in the window.
    mi_SetNULL->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
    mi_SetNULL->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    DBGrid->addAction(mi_SetNULL);
    PopupMenu1->addAction(mi_SetNULL);
    PopupMenu1->addActions(
        {DBGrid->gridCopy()->copyAction(), DBGrid->gridCopy()->copyWithNamesAction()});
    DBGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        // A scroll area reports the position in its viewport's coordinates.
        PopupMenu1->popup(DBGrid->viewport()->mapToGlobal(position));
    });

    // A click on a column title sorts the rows; a blob column says why not where it was clicked.
    auto* sort = new HeaderSort(*DBGrid);
    connect(sort, &HeaderSort::refused, this, [this](const QString& reason) {
        QToolTip::showText(QCursor::pos(), reason, DBGrid->horizontalHeader());
    });
    connect(sort, &HeaderSort::failed, this,
            [](const DatabaseError& error) { showDefaultError(QString::fromUtf8(error.what())); });

    connect(mi_SetNULL, &QAction::triggered, this, &TFormTablica::mi_SetNULLClick);
    connect(b_close, &QPushButton::clicked, this, &TFormTablica::b_closeClick);
    connect(b_Editmemo, &QPushButton::clicked, this, &TFormTablica::b_EditmemoClick);
    connect(DBGrid, &QAbstractItemView::clicked, this, &TFormTablica::DBGridCellClick);
}

TFormTablica::~TFormTablica() {
    FormStorageTablica->saveUnlessSaved();
}

void TFormTablica::placeCentredOn(const QWidget* window) {
    QRect frame = frameGeometry();
    frame.moveCenter(window->frameGeometry().center());
    move(frame.topLeft());
}

void TFormTablica::b_closeClick() {
    close();
    deleteLater();
}

// Closing by the frame only hides the window; it is destroyed at exit.
void TFormTablica::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
}

void TFormTablica::FormClose() {
    try {
        IBTable->close();
    } catch (const std::exception&) {
        // The window closes regardless.
    }
}

void TFormTablica::b_EditmemoClick() {
    const int column = DBGrid->currentColumn();
    if (column >= 0) {
        OpenMemoEditor(column, true);
    }
}

void TFormTablica::DBGridCellClick(const QModelIndex& index) {
    if (index.isValid()) {
        OpenMemoEditor(index.column(), false);
    }
}

void TFormTablica::OpenMemoEditor(int column, bool report) {
    const Field& field = IBTable->fields()[column];
    if (field.isBlob()) {
        try {
            TFormMemo memo(this);
            memo.FormStorage->setStore(store_);
            memo.FormStorage->setAppStoragePath(IBTable->tableName() + QLatin1Char(':') +
                                                field.name());
            memo.bind(DataSource1, column);
            memo.setWindowTitle(QString::fromUtf8(TFormMemo::captionTemplate)
                                    .arg(IBTable->tableName(), field.name()));
            dialogs().showModal(memo);
        } catch (const WorkCancelled&) {
            // Stopped while it read the column, the editor does not open.
        } catch (const std::exception& error) {
            showDefaultError(QString::fromUtf8(error.what()));
        }
        return;
    }
    if (report) {
        showPlainMessage(QStringLiteral("Kolumna \"%1\" nie jest typu MEMO").arg(field.name()));
    }
}

void TFormTablica::mi_SetNULLClick() {
    const int column = DBGrid->currentColumn();
    if (column < 0) {
        return;
    }
    runHandler([&] {
        // The cell editor's text is dropped: the cell becomes NULL.
        DBGrid->dropCellEditor();
        IBTable->setNull(column);
    });
}

// A NULL cell becomes a grey block; every cell is painted over with its display text.
void TFormTablica::DBGridDrawDataCell(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
    const bool isNull = index.data(DatasetModel::IsNullRole).toBool();
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const QPalette& palette = option.palette;
    QColor background =
        selected ? palette.color(QPalette::Highlight) : palette.color(QPalette::Base);
    QColor ink =
        selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Text);
    if (isNull) {
        background = palette.color(QPalette::Disabled, QPalette::Text);
        ink = palette.color(QPalette::Text);
    }
    painter->save();
    painter->fillRect(option.rect, background);
    painter->setPen(ink);
    const bool right = IBTable->fields()[index.column()].isNumber();
    const QRect text = option.rect.adjusted(2, 2, -3, 0);
    painter->drawText(text, (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop,
                      index.data(Qt::DisplayRole).toString());
    painter->restore();
}
