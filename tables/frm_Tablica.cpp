/*
 * Runs a window over one database table: a grid with a navigator, a filter, blob transfer, export
 * and import. The table holds the shared state: the grid reaches it through the data source, and
 * the filter texts are rewritten from the filter the table reports as in force. The navigator,
 * export, import and filtering first settle the text of an open cell editor. openTable() puts the
 * stored filter in place before the rows are read, and closing leaves the row's editing before it
 * closes the table.
 */
#include "tables/frm_Tablica.h"

#include "db/DatabaseError.h"
#include "db/Table.h"
#include "settings/SettingsStore.h"
#include "settings/WindowSettings.h"
#include "ui/CellDelegate.h"
#include "ui/DataExport.h"
#include "ui/DataGrid.h"
#include "ui/DataImport.h"
#include "ui/DatasetModel.h"
#include "ui/DialogService.h"
#include "ui/ErrorDisplay.h"
#include "ui/FilterHeader.h"
#include "ui/GridCopy.h"
#include "ui/HeaderSort.h"
#include "ui/Navigator.h"
#include "ui/RowsNotKeptNotice.h"
#include "ui/ServerWait.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <utility>

// Builds and connects the window but reads no rows: the table stays closed until openTable() is
// called.
TFormTablica::TFormTablica(Database& database, SettingsStore* store, QWidget* parent)
    : QWidget(parent, Qt::Window), Panel1(new QWidget(this)), DBNavigator1(new Navigator(Panel1)),
      b_Editmemo(new QPushButton(QStringLiteral("Edit MEMO"), Panel1)),
      b_close(new QPushButton(QStringLiteral("Zamknij"), Panel1)), Panel2(new QWidget(this)),
      DBGrid(new DataGrid(Panel2)), PopupMenu1(new QMenu(this)),
      mi_SetNULL(new QAction(QStringLiteral("Set <&NULL>"), this)),
      mi_SaveBlob(new QAction(QStringLiteral("Zapisz pole do pliku…"), this)),
      mi_LoadBlob(new QAction(QStringLiteral("Wczytaj pole z pliku…"), this)),
      IBTable(new Table(database, this)), DataSource1(new DatasetModel(*IBTable, this)),
      FormStorageTablica(new WindowSettings(this, QStringLiteral("FormTablica\\"),
                                            WindowSettings::KeepsState | WindowSettings::KeepsSize |
                                                WindowSettings::KeepsLocation)),
      Panel_Filter(new QWidget(this)),
      Label_Warunek(new QLabel(QStringLiteral("Warunek"), Panel_Filter)),
      Edit_Warunek(new QLineEdit(Panel_Filter)), Label_Filter(new QLabel(Panel_Filter)),
      Label_Pamiec(new QLabel(Panel_Filter)), DBGridFilter(new FilterHeader(*DBGrid)),
      b_Export(new QPushButton(QStringLiteral("Eksport…"), Panel1)),
      b_Import(new QPushButton(QStringLiteral("Import CSV…"), Panel1)), blobWork_(store) {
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
    top->addWidget(b_Export);
    top->addWidget(b_Import);
    top->addStretch();
    top->addWidget(b_close);
    for (QPushButton* button : {b_Editmemo, b_Export, b_Import, b_close}) {
        button->setAutoDefault(false);
        button->setAccessibleName(button->text());
    }

    auto* gridArea = new QVBoxLayout(Panel2);
    gridArea->setContentsMargins(3, 3, 3, 3);
    gridArea->addWidget(DBGrid);

    auto* filterArea = new QHBoxLayout(Panel_Filter);
    filterArea->setContentsMargins(3, 1, 3, 0);
    filterArea->addWidget(Label_Warunek);
    filterArea->addWidget(Edit_Warunek, 2);
    filterArea->addWidget(Label_Filter, 1);
    filterArea->addWidget(Label_Pamiec, 1);
    Label_Warunek->setBuddy(Edit_Warunek);
    Edit_Warunek->setAccessibleName(QStringLiteral("Warunek"));
    Edit_Warunek->setPlaceholderText(QStringLiteral("np. JOB_COUNTRY = 'USA' AND SALARY > 50000"));
    Label_Filter->setAccessibleName(QStringLiteral("Stan filtra"));
    Label_Filter->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Label_Pamiec->setAccessibleName(QStringLiteral("Pamięć"));
    Label_Pamiec->setWordWrap(true);
    // Takes up no room until the dataset first reports rows it did not keep.
    Label_Pamiec->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel1);
    layout->addWidget(Panel_Filter);
    layout->addWidget(Panel2, 1);

    DBNavigator1->setDataset(IBTable);
    connect(IBTable, &Dataset::rowsNotKept, this, [this] {
        Label_Pamiec->setText(rowsNotKeptNotice());
        Label_Pamiec->show();
    });
    // A filter that reads many rows to find few can be stopped.
    IBTable->setServerWait([&database](const std::function<void()>& call) {
        // The database is captured by reference, so it must outlive the table that holds this
        // callback.
        waitForServer(database, QStringLiteral("Serwer wykonuje polecenie"), call);
    });
    // Text typed into an open cell editor belongs to the row before any button acts on it; Cancel
    // takes it back with the row's other changes, also text the row would refuse.
    DBNavigator1->setPreparation([this](Navigator::Button button) {
        if (button == Navigator::Cancel) {
            DBGrid->dropCellEditor();
        } else {
            DBGrid->commitCellEditor();
        }
    });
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
    PopupMenu1->addSeparator();
    PopupMenu1->addActions({mi_SaveBlob, mi_LoadBlob});
    DBGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        // Blob columns alone go to and come from files.
        const int column = DBGrid->currentColumn();
        const bool blob = column >= 0 && IBTable->fields()[column].isBlob();
        // Saving needs a current row. Loading needs only a table that can be modified, since on an
        // empty table the load starts a new row.
        mi_SaveBlob->setEnabled(blob && IBTable->currentRow() >= 0);
        mi_LoadBlob->setEnabled(blob && IBTable->canModify());
        // A scroll area reports the position in its viewport's coordinates.
        PopupMenu1->popup(DBGrid->viewport()->mapToGlobal(position));
    });
    connect(mi_SaveBlob, &QAction::triggered, this, &TFormTablica::mi_SaveBlobClick);
    connect(mi_LoadBlob, &QAction::triggered, this, &TFormTablica::mi_LoadBlobClick);

    // A click on a column title sorts the rows; a blob column says why not where it was clicked.
    auto* sort = new HeaderSort(*DBGrid);
    connect(sort, &HeaderSort::refused, this, [this](const QString& reason) {
        QToolTip::showText(QCursor::pos(), reason, DBGrid->horizontalHeader());
    });
    connect(sort, &HeaderSort::failed, this,
            [](const DatabaseError& error) { showDefaultError(QString::fromUtf8(error.what())); });

    connect(DBGridFilter, &FilterHeader::applyRequested, this, &TFormTablica::applyFilter);
    connect(DBGridFilter, &FilterHeader::boxCleared, this, &TFormTablica::dropBoxCondition);
    // Enter in the condition line applies the texts of the header boxes too, because applyFilter()
    // collects both.
    connect(Edit_Warunek, &QLineEdit::returnPressed, this, &TFormTablica::applyFilter);
    // The texts shown follow the table, not the typing: a change of filter from whatever source
    // rewrites the boxes and the condition line.
    connect(IBTable, &Table::filterChanged, this, &TFormTablica::showFilter);
    // The filter in force is kept, and read again before the table opens (openTable).
    FormStorageTablica->addOptionalString(QStringLiteral("DBGridFilter.Texts"),
                                          [this] { return storedFilterTexts(); });
    FormStorageTablica->addOptionalString(QStringLiteral("Edit_Warunek.Text"),
                                          [this] { return IBTable->filter().condition; });

    connect(mi_SetNULL, &QAction::triggered, this, &TFormTablica::mi_SetNULLClick);
    connect(b_close, &QPushButton::clicked, this, &TFormTablica::b_closeClick);
    connect(b_Export, &QPushButton::clicked, this, &TFormTablica::b_ExportClick);
    connect(b_Import, &QPushButton::clicked, this, &TFormTablica::b_ImportClick);
    connect(b_Editmemo, &QPushButton::clicked, this, &TFormTablica::b_EditmemoClick);
    connect(DBGrid, &DataGrid::currentCellClicked, this, &TFormTablica::DBGridCellClick);
}

TFormTablica::~TFormTablica() {
    // Must run while the child objects still exist, because the getters registered in the
    // constructor read the filter from IBTable.
    FormStorageTablica->saveUnlessSaved();
}

// Works with frame geometry on both sides, as move() also places the frame: a frame of 500 by 200
// over a window centred at (600, 400) lands at about (350, 300).
void TFormTablica::placeCentredOn(const QWidget* window) {
    QRect frame = frameGeometry();
    frame.moveCenter(window->frameGeometry().center());
    move(frame.topLeft());
}

// Opens the table with the filter kept from the last use, or without any when that one is refused.
// Errors that the filter cannot explain go to the caller, as does a failure of the second attempt.
void TFormTablica::openTable() {
    RowFilter stored;
    if (store_ != nullptr) {
        const QString path = FormStorageTablica->AppStoragePath();
        // The names registered with a dot in the constructor are read here with an underscore, so
        // a rename has to cover both spellings.
        stored = readFilterTexts(store_->ReadString(
            SettingsStore::join(path, QStringLiteral("DBGridFilter_Texts")), QString()));
        stored.condition = store_->ReadString(
            SettingsStore::join(path, QStringLiteral("Edit_Warunek_Text")), QString());
    }
    // Set before open(), so that the first read of rows already goes through the filter. Without a
    // settings store the filter is empty.
    IBTable->setFilter(stored);
    try {
        IBTable->open();
    } catch (const DatabaseError& error) {
        // A second attempt makes sense only when the filter may be the cause: with no filter, or
        // with the connection gone, it would fail the same way.
        if (stored.isEmpty() || error.isConnectionLost()) {
            throw;
        }
        IBTable->setFilter({});
        IBTable->open();
        // Has to come before the kept texts are put back, because it clears the boxes and the
        // condition line.
        showFilter();
        // The kept texts stay in sight, not in force, for the user to put right or apply.
        for (const RowFilter::Box& box : stored.boxes) {
            DBGridFilter->setBoxText(box.column, box.text);
        }
        Edit_Warunek->setText(stored.condition);
        showPlainMessage(QStringLiteral("Nie zastosowano zapisanego filtra tablicy \"%1\".")
                             .arg(IBTable->tableName()) +
                         QLatin1Char('\n') + error.message());
        return;
    }
    showFilter();
}

// close() returns false when closeEvent() ignores the event, and the window then lives on. The
// deletion is deferred because this slot runs inside a signal of a button that the window owns.
void TFormTablica::b_closeClick() {
    if (close()) {
        deleteLater();
    }
}

// Closing by the frame only hides the window; it is destroyed at exit. A row in editing is
// posted first, as leaving it would post it: a post the server refuses keeps the window open
// with the row still in editing, for the user to put right or cancel.
void TFormTablica::closeEvent(QCloseEvent* event) {
    // A table that is not open has nothing to post and counts as posted.
    bool posted = !IBTable->isOpen();
    if (!posted) {
        runHandler([this, &posted] {
            // A throw from here skips the assignment below; the flag is how this method learns,
            // after runHandler(), that the row was refused.
            IBTable->leaveEditing();
            posted = true;
        });
    }
    if (!posted) {
        event->ignore();
        return;
    }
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

// The button asks for a report when the column is no blob. A click in the grid does not, as
// otherwise each click on an ordinary cell would bring up a message.
void TFormTablica::OpenMemoEditor(int column, bool report) {
    const Field& field = IBTable->fields()[column];
    if (field.isBlob()) {
        blobWork_.openMemoEditor(this, *DataSource1, column, IBTable->tableName());
    } else if (report) {
        showPlainMessage(QStringLiteral("Kolumna \"%1\" nie jest typu MEMO").arg(field.name()));
    }
}

// Gives -1 both when no column is current and when the current one is no blob; only the second
// case shows a message. The callers need to test nothing but the sign.
int TFormTablica::currentBlobColumn() {
    const int column = DBGrid->currentColumn();
    if (column < 0) {
        return -1;
    }
    if (!IBTable->fields()[column].isBlob()) {
        showPlainMessage(QStringLiteral("Kolumna \"%1\" nie jest typu MEMO")
                             .arg(IBTable->fields()[column].name()));
        return -1;
    }
    return column;
}

void TFormTablica::mi_SaveBlobClick() {
    const int column = currentBlobColumn();
    // The menu entry is enabled or disabled once, as the menu pops up, so the row is checked again
    // here: -1 must not reach the save.
    if (column >= 0 && IBTable->currentRow() >= 0) {
        blobWork_.saveToFile(*IBTable, IBTable->currentRow(), column);
    }
}

void TFormTablica::mi_LoadBlobClick() {
    const int column = currentBlobColumn();
    if (column >= 0) {
        blobWork_.loadFromFile(*IBTable, column);
    }
}

void TFormTablica::b_ExportClick() {
    // Text still in the cell editor goes into the row first, so that the export starts from what
    // the user sees in the grid.
    DBGrid->commitCellEditor();
    exportRows(this, *IBTable, IBTable->tableName(), store_);
}

void TFormTablica::b_ImportClick() {
    // An open cell editor is settled first, so that its text is already in the row when the import
    // starts to work on the same table.
    DBGrid->commitCellEditor();
    importRows(this, *IBTable, store_);
}

void TFormTablica::mi_SetNULLClick() {
    const int column = DBGrid->currentColumn();
    if (column < 0) {
        return;
    }
    runHandler([&] {
        // The cell editor's text is dropped: the cell becomes NULL.
        DBGrid->dropCellEditor();
        // Only the value in the row changes here; this handler does not post it.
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
    // NULL wins over the selection: a selected NULL cell is painted grey as well, not in the
    // highlight colour.
    if (isNull) {
        background = palette.color(QPalette::Disabled, QPalette::Text);
        ink = palette.color(QPalette::Text);
    }
    // The pen set below would otherwise carry over into whatever is painted next with the same
    // painter.
    painter->save();
    painter->fillRect(option.rect, background);
    painter->setPen(ink);
    const bool right = IBTable->fields()[index.column()].isNumber();
    // Leaves a margin around the text: in a cell of 100 by 20 it gets an area 95 wide and 18 high,
    // starting 2 pixels in from the left and from the top. Numbers stand at its right edge, other
    // values at its left.
    const QRect text = option.rect.adjusted(2, 2, -3, 0);
    painter->drawText(text, (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop,
                      index.data(Qt::DisplayRole).toString());
    painter->restore();
}

// Collects what the user has typed, whether or not it is in force. The boxes come out in the order
// of the table's columns, and each is tied to its column by name, not by position.
RowFilter TFormTablica::typedFilter() const {
    RowFilter filter;
    for (int column = 0; column < IBTable->fieldCount(); ++column) {
        const QLineEdit* box = DBGridFilter->box(column);
        // A column may have no box, and a box of blanks alone sets no condition. The text of any
        // other box is kept with its outer blanks, while the free condition is trimmed.
        if (box != nullptr && !box->text().trimmed().isEmpty()) {
            filter.boxes.push_back({IBTable->fields()[column].name(), box->text()});
        }
    }
    filter.condition = Edit_Warunek->text().trimmed();
    return filter;
}

void TFormTablica::applyFilter() {
    runFilter(typedFilter());
}

void TFormTablica::dropBoxCondition(int column) {
    // Starts from the filter in force, not from the typed texts, so that clearing one box does not
    // apply unfinished typing in another. With NAME and CITY in force, clearing NAME runs the
    // filter with CITY alone.
    RowFilter filter = IBTable->filter();
    const QString name = IBTable->fields()[column].name();
    const auto kept = std::remove_if(filter.boxes.begin(), filter.boxes.end(),
                                     [&](const RowFilter::Box& box) { return box.column == name; });
    // A box whose text was never applied has no entry in the filter, and clearing it runs no
    // select.
    if (kept != filter.boxes.end()) {
        filter.boxes.erase(kept, filter.boxes.end());
        runFilter(filter);
    }
}

// A text the filter cannot use marks its box and says why, and nothing runs; a select the server
// refuses shows the server's words, and the rows found last stay.
void TFormTablica::runFilter(const RowFilter& filter) {
    // The cell editor is asked last, so a closed table or one on hold leaves it untouched. When it
    // cannot hand its text over, the filter does not run.
    if (!IBTable->isOpen() || IBTable->isOnHold() || !DBGrid->handOverCellEditor()) {
        return;
    }
    runHandler([&] {
        try {
            IBTable->filterRows(filter);
        } catch (const FilterError& error) {
            // The typed texts stay for the user to put right.
            int column = -1;
            // The error names its column, while the header works with positions. The position
            // stays -1 when the name matches no column, and the focus then goes to the condition
            // line.
            for (int i = 0; i < IBTable->fieldCount(); ++i) {
                if (IBTable->fields()[i].name() == error.column()) {
                    column = i;
                }
            }
            DBGridFilter->markRefused(column, error.message());
            if (column < 0) {
                Edit_Warunek->setFocus();
            } else if (QLineEdit* box = DBGridFilter->box(column)) {
                box->setFocus();
            }
            // An empty column name means that the free condition was refused, and the message is
            // then labelled with the condition line's own name.
            Label_Filter->setText((error.column().isEmpty()
                                       ? QStringLiteral("Warunek: ")
                                       : error.column() + QStringLiteral(": ")) +
                                  error.message());
            return;
        } catch (const DatabaseError& error) {
            // Returning from here skips the change of focus below, so the keyboard stays where the
            // filter was typed.
            showDefaultError(error.message());
            return;
        }
        // Reached only when the filter has run: the user can move through the found rows at once.
        DBGrid->setFocus();
    });
}

// Makes the boxes, the condition line and the status label agree with the filter in force. Text
// typed but not applied is overwritten.
void TFormTablica::showFilter() {
    const RowFilter& filter = IBTable->filter();
    DBGridFilter->markRefused(-1);
    // The filter lists only the boxes that hold a condition, so without this a box dropped from it
    // would keep its old text.
    DBGridFilter->clearBoxes();
    for (const RowFilter::Box& box : filter.boxes) {
        DBGridFilter->setBoxText(box.column, box.text);
    }
    Edit_Warunek->setText(filter.condition);
    DBGridFilter->setInForce(!filter.isEmpty());
    // Starting from the grid's own palette returns the condition line to its plain colour once no
    // condition is in force.
    QPalette palette = DBGrid->palette();
    if (!filter.condition.isEmpty()) {
        palette.setColor(QPalette::Base, FilterHeader::inForceColour());
    }
    Edit_Warunek->setPalette(palette);
    QStringList parts;
    // With boxes on NAME and CITY and a free condition, the label lists "NAME, CITY, Warunek"
    // after its heading. With no filter it is empty.
    for (const RowFilter::Box& box : filter.boxes) {
        parts << box.column;
    }
    if (!filter.condition.isEmpty()) {
        parts << QStringLiteral("Warunek");
    }
    Label_Filter->setText(parts.isEmpty() ? QString()
                                          : QStringLiteral("Filtr w użyciu: ") +
                                                parts.join(QStringLiteral(", ")));
}

// The boxes of the filter in force as a JSON array of [column, text] pairs, in the columns'
// order: any name and any text survive the settings file.
QString TFormTablica::storedFilterTexts() const {
    QJsonArray boxes;
    for (const RowFilter::Box& box : IBTable->filter().boxes) {
        boxes.append(QJsonArray{box.column, box.text});
    }
    // Boxes on NAME with "a" and CITY with "b" become [["NAME","a"],["CITY","b"]]. With no boxes
    // the result is a null string, not an empty array.
    return boxes.isEmpty() ? QString()
                           : QString::fromUtf8(QJsonDocument(boxes).toJson(QJsonDocument::Compact));
}

// The reverse of storedFilterTexts(). The free condition is stored under a key of its own, and
// openTable() adds it to the result.
RowFilter TFormTablica::readFilterTexts(const QString& stored) {
    RowFilter filter;
    // Text that is empty or no valid JSON gives an empty array here, and so a filter without boxes
    // instead of an error.
    for (const QJsonValue& pair : QJsonDocument::fromJson(stored.toUtf8()).array()) {
        const QJsonArray box = pair.toArray();
        // An entry that is not a pair is passed over, and so is a blank text, which typedFilter()
        // would not have collected either.
        if (box.size() == 2 && !box.at(1).toString().trimmed().isEmpty()) {
            filter.boxes.push_back({box.at(0).toString(), box.at(1).toString()});
        }
    }
    return filter;
}
