/*
 * Runs SQL typed into an editor and shows its rows in a grid, from which they can be searched,
 * edited, exported, printed or saved as text. Single statements and scripts alike first post a row
 * still in editing, close the old result, enter the history and then fill the status line. They
 * share one Query_AK with the grid, the navigator, the search and the listings, so a new statement
 * changes what all of these work on. Handlers do their work in lambdas given to runHandler, while
 * database errors of a run mostly get this window's own texts first.
 */
#include "sql/frm_SQL.h"

#include "db/Database.h"
#include "db/DatabaseError.h"
#include "db/Identifier.h"
#include "db/Metadata.h"
#include "db/Progress.h"
#include "db/Query.h"
#include "settings/SettingsStore.h"
#include "settings/WindowSettings.h"
#include "sql/FileListingOutput.h"
#include "sql/ListingWriter.h"
#include "sql/PrinterTextStream.h"
#include "sql/ResultSearch.h"
#include "sql/ScriptRunner.h"
#include "sql/ScriptSplitter.h"
#include "sql/ServerPosition.h"
#include "sql/SqlHighlighter.h"
#include "sql/StatementMark.h"
#include "sql/StatementStatusLine.h"
#include "ui/DataExport.h"
#include "ui/DataGrid.h"
#include "ui/DatasetModel.h"
#include "ui/DialogService.h"
#include "ui/EditorText.h"
#include "ui/ErrorDisplay.h"
#include "ui/GridCopy.h"
#include "ui/HeaderSort.h"
#include "ui/LongWork.h"
#include "ui/Navigator.h"
#include "ui/RowsNotKeptNotice.h"
#include "ui/ServerWait.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A statement the user stopped is no syntax or database fault of theirs: the server's own text
// says what happened.
void rethrowCancelled(const DatabaseError& error) {
    // Called first in a catch block: the throw leaves that block, so a stopped statement skips the
    // window's fixed text and the cursor move, and goes to the surrounding runHandler instead.
    if (error.hasEngineCode(isc_cancelled)) {
        throw error;
    }
}

// The server reports a statement it cannot parse with SQLCODE -104.
bool isSyntaxError(const DatabaseError& error) {
    return error.sqlCode() == -104;
}

// The window's fixed text comes first; beneath it the server's reason, unchanged, so that a typo
// can be told from a lock conflict.
QString failureText(const QString& fixedText, const DatabaseError& error) {
    // Without a reason the fixed text stands alone, with no empty line after it.
    const QString reason = error.message();
    return reason.isEmpty() ? fixedText : fixedText + QLatin1Char('\n') + reason;
}

// Suspends a widget's painting for as long as it exists.
class PaintingSuspended {
public:
    explicit PaintingSuspended(QWidget* widget) : widget_(widget) {
        widget_->setUpdatesEnabled(false);
    }
    // Turns painting on whatever it was before, so two of these on the same widget must not
    // overlap: the first to end would end the pause for both.
    ~PaintingSuspended() { widget_->setUpdatesEnabled(true); }
    PaintingSuspended(const PaintingSuspended&) = delete;
    PaintingSuspended& operator=(const PaintingSuspended&) = delete;

private:
    QWidget* widget_;
};

} // namespace

// Builds the controls, ties them to the one query and connects the handlers last. Without a
// settings store the history gets an empty path and so lives in memory only.
TForm_kwSQL::TForm_kwSQL(Database& database, SettingsStore* store, QWidget* parent)
    : QWidget(parent, Qt::Window), DBNavigator(new Navigator(this)),
      Button_Print(new QPushButton(QStringLiteral("Print it"), this)),
      Button_Font(new QPushButton(QStringLiteral("Fonts"), this)),
      Button_Save(new QPushButton(QStringLiteral("Save TXT"), this)),
      CheckBox_NoPAD(new QCheckBox(QStringLiteral("No PAD"), this)),
      CheckBox_NoNR(new QCheckBox(QStringLiteral("No Numer"), this)),
      CheckBox_FSEP(new QCheckBox(QStringLiteral("</> field separator"), this)),
      CheckBox_Clean(new QCheckBox(QStringLiteral("No banner,summary"), this)),
      DBGrid_AK(new DataGrid(this)),
      Label1(new QLabel(QStringLiteral("Szukaj w wybranej kolumnie"), this)),
      Edit_FIND(new QLineEdit(this)), cb_Tablice(new QComboBox(this)), cb_Pola(new QComboBox(this)),
      Label_SQL(new QLabel(QStringLiteral("SQL"), this)), Memo_SQL(new QPlainTextEdit(this)),
      Button_Clear(new QPushButton(QStringLiteral("Celar"), this)),
      Button_ReadSQL(new QPushButton(QStringLiteral("Load "), this)),
      Button_WriteSQL(new QPushButton(QStringLiteral("Save"), this)),
      Button_OpenSQL(new QPushButton(QStringLiteral("SQL - Open "), this)),
      Button_SQL(new QPushButton(QStringLiteral("SQL - Execute"), this)),
      bb_OpenFile(new QPushButton(QStringLiteral("Open File"), this)),
      Query_AK(new Query(database, this)), DataSource_AK(new DatasetModel(*Query_AK, this)),
      FormStorage(new WindowSettings(this, QStringLiteral("Form_kwSQL\\"),
                                     WindowSettings::KeepsState | WindowSettings::KeepsSize |
                                         WindowSettings::KeepsLocation)),
      statusLine(new StatementStatusLine(this)), Splitter_SQL(new QSplitter(Qt::Vertical, this)),
      highlighter(new SqlHighlighter(Memo_SQL->document())),
      Button_Script(new QPushButton(QStringLiteral("Wykonaj skrypt"), this)),
      CheckBox_Editable(new QCheckBox(QStringLiteral("Edytowalny wynik"), this)),
      Button_Export(new QPushButton(QStringLiteral("Eksport…"), this)), database_(database),
      printerFont_(QStringLiteral("MS Sans Serif"), 8),
      history_(store != nullptr ? StatementHistory::besideSettings(store->filePath()) : QString()),
      store_(store) {
    setWindowTitle(QStringLiteral("SQL"));
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    printerFont_.setFixedPitch(true);

    DBNavigator->setDataset(Query_AK);
    // As in a table editor: an open cell editor's text belongs to the row before a button acts.
    DBNavigator->setPreparation([this](Navigator::Button button) {
        // Cancel throws the open cell text away, since committing it would write to the very row
        // that is about to be undone.
        if (button == Navigator::Cancel) {
            DBGrid_AK->dropCellEditor();
        } else {
            DBGrid_AK->commitCellEditor();
        }
    });
    // While the server runs a statement the window waits with a way out.
    Query_AK->setServerWait([this](const std::function<void()>& call) {
        waitForServer(database_, QStringLiteral("Serwer wykonuje polecenie"), call);
    });
    DBGrid_AK->setDatasetModel(DataSource_AK);
    DBGrid_AK->cornerButton()->hide();
    DBGrid_AK->horizontalHeader()->setFont(QFont(QStringLiteral("Tahoma"), 8));
    // The selection stays visible when the grid loses the focus.
    QPalette palette = DBGrid_AK->palette();
    for (auto role : {QPalette::Highlight, QPalette::HighlightedText}) {
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    }
    DBGrid_AK->setPalette(palette);
    sortByHeader();
    auto* copyMenu = new QMenu(this);
    copyMenu->setObjectName(QStringLiteral("PopupMenu_AK"));
    copyMenu->addActions(
        {DBGrid_AK->gridCopy()->copyAction(), DBGrid_AK->gridCopy()->copyWithNamesAction()});
    DBGrid_AK->setContextMenuPolicy(Qt::CustomContextMenu);
    // An edited result takes NULL as a table editor does.
    auto* setNull = new QAction(QStringLiteral("Set <&NULL>"), this);
    setNull->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
    // Ctrl+0 works while the grid or a widget inside it, such as an open cell editor, has the
    // focus; in the SQL editor it does nothing here.
    setNull->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    DBGrid_AK->addAction(setNull);
    copyMenu->addAction(setNull);
    connect(setNull, &QAction::triggered, this, [this] {
        const int column = DBGrid_AK->currentColumn();
        // Checked here as well as in the menu, because the shortcut arrives without the menu
        // having been opened, and no cell may be current.
        if (column >= 0 && Query_AK->canModify()) {
            runHandler([&] {
                // The open cell editor goes first, so that its text cannot be committed over the
                // NULL afterwards.
                DBGrid_AK->dropCellEditor();
                Query_AK->setNull(column);
            });
        }
    });
    auto* editMemo = new QAction(QStringLiteral("Edit MEMO"), this);
    copyMenu->addAction(editMemo);
    connect(editMemo, &QAction::triggered, this,
            [this] { DBGrid_AKCellClick(DBGrid_AK->currentIndex()); });
    connect(DBGrid_AK, &DataGrid::currentCellClicked, this, &TForm_kwSQL::DBGrid_AKCellClick);
    connect(DBGrid_AK, &QWidget::customContextMenuRequested, this,
            [this, copyMenu, setNull, editMemo](QPoint at) {
                // What is allowed depends on the current result and column, so the actions are set
                // anew each time the menu opens.
                setNull->setEnabled(Query_AK->canModify());
                editMemo->setEnabled(editsMemo(DBGrid_AK->currentColumn()));
                copyMenu->popup(DBGrid_AK->viewport()->mapToGlobal(at));
            });

    CheckBox_Clean->setObjectName(QStringLiteral("CheckBox_Clean"));
    // Asked for, the next SELECT from one table opens editable; the Part's result stays
    // read-only otherwise.
    CheckBox_Editable->setObjectName(QStringLiteral("CheckBox_Editable"));
    CheckBox_Editable->setAccessibleName(CheckBox_Editable->text());
    connect(CheckBox_Editable, &QCheckBox::toggled, Query_AK, &Query::setEditingWanted);
    CheckBox_FSEP->setObjectName(QStringLiteral("CheckBox_FSEP"));
    CheckBox_NoNR->setObjectName(QStringLiteral("CheckBox_NoNR"));
    CheckBox_NoPAD->setObjectName(QStringLiteral("CheckBox_NoPAD"));
    // Typed text names a table or column; it never becomes an item of the lists.
    for (QComboBox* box : {cb_Tablice, cb_Pola}) {
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
    }
    // The prompts are set before editTextChanged is connected further down; otherwise the prompt
    // would be looked up in the database as a table name.
    cb_Tablice->setEditText(QString::fromUtf8(tablePrompt));
    cb_Pola->setEditText(QString::fromUtf8(fieldPrompt));
    Memo_SQL->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo_SQL->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    bb_OpenFile->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    layOutControls();
    Memo_SQL->installEventFilter(this);
    typeLineBreaksAsParagraphs(*Memo_SQL);
    // Called once by hand, as no state change has been signalled yet; the print, font and save
    // buttons thus start out disabled while the query is closed.
    DataSource_AKStateChange();
    FormStorage->setStore(store);
    // Comes after the object names are set above, because the check boxes' storage keys are made
    // from them.
    addStoredProperties();
    connect(FormStorage, &WindowSettings::restoreFailed, this, &showDefaultError);

    connect(Query_AK, &Dataset::stateChanged, this, &TForm_kwSQL::DataSource_AKStateChange);
    connect(Query_AK, &Dataset::rowsNotKept, this,
            [this] { statusLine->showRowsNotKept(rowsNotKeptNotice()); });
    connect(Query_AK, &Dataset::rowsInserted, this, [this] {
        // Rows arriving while the query is not open, or from a statement without a result, do not
        // touch the count.
        if (Query_AK->isOpen() && Query_AK->report().returnsRows) {
            // Rows no longer held still count as fetched: with 1000 rows in memory and 200 let go
            // before them, the line says 1200.
            statusLine->setRowsFetched(Query_AK->rowCount() + Query_AK->rowsLetGoBefore());
        }
    });
    connect(Button_SQL, &QPushButton::clicked, this, &TForm_kwSQL::Button_SQLClick);
    connect(Button_OpenSQL, &QPushButton::clicked, this, &TForm_kwSQL::Button_OpenSQLClick);
    connect(Button_ReadSQL, &QPushButton::clicked, this, &TForm_kwSQL::Button_ReadSQLClick);
    connect(Button_WriteSQL, &QPushButton::clicked, this, &TForm_kwSQL::Button_WriteSQLClick);
    connect(Button_Clear, &QPushButton::clicked, this, &TForm_kwSQL::Button_ClearClick);
    connect(Button_Font, &QPushButton::clicked, this, &TForm_kwSQL::Button_FontClick);
    connect(Button_Print, &QPushButton::clicked, this, &TForm_kwSQL::Button_PrintClick);
    connect(Button_Save, &QPushButton::clicked, this, &TForm_kwSQL::Button_SaveClick);
    connect(bb_OpenFile, &QPushButton::clicked, this, &TForm_kwSQL::bb_OpenFileClick);
    connect(Button_Script, &QPushButton::clicked, this, &TForm_kwSQL::Button_ScriptClick);
    connect(Button_Export, &QPushButton::clicked, this, &TForm_kwSQL::Button_ExportClick);
    Button_Export->setAccessibleName(Button_Export->text());
    connect(Edit_FIND, &QLineEdit::textChanged, this, &TForm_kwSQL::Edit_FINDChange);
    connect(cb_Tablice, &QComboBox::editTextChanged, this, &TForm_kwSQL::cb_TabliceChange);
}

// Places the controls: the buttons on top, and below them a splitter with the grid above and the
// search, editor and status line beneath. It also sets the sizes, the accessible names and the
// first position of the window, so it needs all controls to exist already.
void TForm_kwSQL::layOutControls() {
    auto* options = new QGridLayout;
    options->addWidget(CheckBox_NoPAD, 0, 0);
    options->addWidget(CheckBox_NoNR, 1, 0);
    options->addWidget(CheckBox_FSEP, 0, 1);
    options->addWidget(CheckBox_Clean, 1, 1);
    options->addWidget(CheckBox_Editable, 0, 2);
    auto* top = new QHBoxLayout;
    top->addWidget(DBNavigator);
    top->addWidget(Button_Print);
    top->addWidget(Button_Font);
    top->addWidget(Button_Save);
    top->addLayout(options);
    top->addWidget(Button_Export);
    top->addStretch();

    auto* search = new QHBoxLayout;
    search->addWidget(Label1);
    search->addWidget(Edit_FIND, 1);
    search->addWidget(cb_Tablice, 1);
    search->addWidget(cb_Pola, 1);

    auto* files = new QVBoxLayout;
    files->addWidget(Button_Clear);
    files->addWidget(Button_ReadSQL);
    files->addWidget(Button_WriteSQL);
    auto* run = new QVBoxLayout;
    run->addWidget(Button_OpenSQL);
    run->addWidget(Button_SQL);
    run->addWidget(bb_OpenFile);
    run->addWidget(Button_Script);
    auto* sql = new QHBoxLayout;
    sql->addLayout(files);
    sql->addWidget(Label_SQL, 0, Qt::AlignTop);
    sql->addWidget(Memo_SQL, 1);
    sql->addLayout(run);
    // Room for at least three buttons' height beside the editor, however the splitter is dragged.
    Memo_SQL->setMinimumHeight(3 * Button_SQL->sizeHint().height() + 8);

    auto* lower = new QWidget(Splitter_SQL);
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->addLayout(search);
    lowerLayout->addLayout(sql, 1);
    lowerLayout->addWidget(statusLine);
    // The order of these two calls fixes the pane numbers: the grid is 0 and the rest is 1. The
    // stretch factors, the stored height and showEvent() all rely on it.
    Splitter_SQL->addWidget(DBGrid_AK);
    Splitter_SQL->addWidget(lower);
    // Extra height goes to the grid, and the editor's pane keeps its size when the window grows.
    Splitter_SQL->setStretchFactor(0, 1);
    Splitter_SQL->setStretchFactor(1, 0);
    Splitter_SQL->setChildrenCollapsible(false);
    Splitter_SQL->setObjectName(QStringLiteral("Splitter_SQL"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(top);
    layout->addWidget(Splitter_SQL, 1);

    // At least the designed size, and never so small that the controls are cut.
    const QSize smallest = layout->minimumSize().expandedTo(QSize(631, 329));
    setMinimumSize(smallest);
    resize(smallest);

    for (QPushButton* button : findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        // Captions such as "SQL - Open " and "Load " end in a space, which a reading aid has no
        // use for. The loop finds every push button below the window, so a new one needs no line
        // of its own here.
        button->setAccessibleName(button->text().trimmed());
    }
    for (QCheckBox* box : findChildren<QCheckBox*>()) {
        box->setAccessibleName(box->text());
    }
    Label1->setBuddy(Edit_FIND);
    Edit_FIND->setAccessibleName(Label1->text());
    Label_SQL->setBuddy(Memo_SQL);
    Memo_SQL->setAccessibleName(Label_SQL->text());
    cb_Tablice->setAccessibleName(QStringLiteral("Tablica"));
    cb_Pola->setAccessibleName(QStringLiteral("Pola tablicy"));
    DBGrid_AK->setAccessibleName(QStringLiteral("Wynik"));

    // Centres the window until a stored location is restored as it is first shown; with no screen
    // it stays where it is.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

TForm_kwSQL::~TForm_kwSQL() {
    // Must be done in the destructor's body: the getters registered in addStoredProperties() read
    // child widgets and members, which are destroyed only after it.
    FormStorage->saveUnlessSaved();
}

// Registers each stored value as a key with a getter for saving and a setter for restoring. The
// keys are what is found in existing settings, so changing one loses the value stored under it.
void TForm_kwSQL::addStoredProperties() {
    FormStorage->addStringList(
        QStringLiteral("Memo_SQL.Lines"),
        [this] {
            const QString text = editorText(*Memo_SQL->document());
            // Splitting an empty text would give one empty line, so it is stored as an empty list
            // instead; "a\nb" gives two lines.
            return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
        },
        [this](const QStringList& lines) {
            Memo_SQL->setPlainText(lines.join(QLatin1Char('\n')));
        });
    for (QCheckBox* box : {CheckBox_Clean, CheckBox_FSEP, CheckBox_NoNR, CheckBox_NoPAD}) {
        FormStorage->addBoolean(
            box->objectName() + QStringLiteral(".Checked"), [box] { return box->isChecked(); },
            [box](bool checked) { box->setChecked(checked); });
    }
    // The lambdas below copy the pointers, which lead to members of the window, so they stay valid
    // after this array is gone.
    const std::pair<const char*, QString*> fileNames[] = {
        {"SaveDialog.FileName", &saveDialogFileName},
        {"SaveDialog1.FileName", &saveDialog1FileName},
        {"OpenDialog1.FileName", &openDialog1FileName}};
    for (const auto& [name, value] : fileNames) {
        FormStorage->addString(
            QString::fromLatin1(name), [value] { return *value; },
            [value](const QString& text) { *value = text; });
    }
    FormStorage->addString(
        QStringLiteral("Splitter_SQL.Position"),
        [this] { return QString::number(Splitter_SQL->sizes().value(0)); },
        [this](const QString& text) {
            bool number = false;
            const int height = text.toInt(&number);
            // Text that is no number, zero or a negative height is ignored, and the splitter keeps
            // its own division.
            if (number && height > 0) {
                restoreSplitter(height);
            }
        });
    // Kept after the window's own keys.
    FormStorage->addBoolean(
        QStringLiteral("CheckBox_Editable.Checked"),
        [this] { return CheckBox_Editable->isChecked(); },
        [this](bool checked) { CheckBox_Editable->setChecked(checked); });
}

// The stored properties are restored as the window is first shown, before it is laid out at its
// restored size; the grid takes its stored height once it is.
void TForm_kwSQL::restoreSplitter(int gridHeight) {
    pendingGridHeight_ = gridHeight;
}

// The grid takes the stored height and the editor the rest, within what each pane needs at
// least.
void TForm_kwSQL::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (pendingGridHeight_ > 0) {
        // Taking the height and leaving 0 makes this happen once, so showing the window again
        // later does not undo a splitter the user has moved.
        const int gridHeight = std::exchange(pendingGridHeight_, 0);
        // Forces the pending layout now, so that the sizes read next belong to the window's
        // restored size and not to the one before.
        layout()->activate();
        const QList<int> sizes = Splitter_SQL->sizes();
        const int total = sizes.value(0) + sizes.value(1);
        // With 500 to share, a stored 300 gives 300 and 200. A stored 700 gives 700 and 0, and the
        // splitter then corrects both to the panes' minimum sizes, since they cannot collapse.
        Splitter_SQL->setSizes({gridHeight, std::max(total - gridHeight, 0)});
    }
}

// Takes two kinds of key from the editor before it sees them: Ctrl+Up and Ctrl+Down walk the
// history, Ctrl+Enter runs the statement under the cursor. Everything else goes on to the editor.
bool TForm_kwSQL::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Memo_SQL && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() == Qt::ControlModifier &&
            (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            const std::optional<QString> text =
                key->key() == Qt::Key_Up ? history_.back(statementText()) : history_.forth();
            if (text) {
                Memo_SQL->setPlainText(*text);
                Memo_SQL->moveCursor(QTextCursor::End);
            }
            // Taken even when the history has nothing further, so that at either end the key does
            // not suddenly act as an editor key.
            return true;
        }
        // Enter on the number pad carries the keypad modifier, so that is masked out before the
        // comparison; any other modifier besides Ctrl still rules the key out.
        if ((key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier &&
            (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            runStatementUnderCursor();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TForm_kwSQL::setTableNames(const QStringList& names) {
    // Clearing and filling the list changes the edit text for a moment. Unblocked, that would run
    // cb_TabliceChange(), which reports an empty name as an error and reads columns for a passing
    // one.
    const QSignalBlocker quiet(cb_Tablice);
    const QString shown = cb_Tablice->currentText();
    cb_Tablice->clear();
    // The first item added may become the current one, so the text shown before is put back, be it
    // a table, typed text or the prompt.
    cb_Tablice->addItems(names);
    cb_Tablice->setEditText(shown);
}

// The editor's own lines; wrapped display lines are no line breaks.
QString TForm_kwSQL::statementText() const {
    return editorText(*Memo_SQL->document());
}

// Where the server names a position in the statement that began at `position` of the editor's
// text, the cursor goes there.
void TForm_kwSQL::reportFailure(const QString& fixedText, const DatabaseError& error,
                                int position) {
    // The server counts lines and columns from the start of the text it was sent, while the editor
    // counts from its own. The statement's starting line and column are passed along to join the
    // two; for the whole editor text the position is 0.
    if (const std::optional<ServerPosition> at = ServerPosition::find(error.message())) {
        const EditorPlace start = editorPlace(*Memo_SQL, position);
        moveCursorTo(*Memo_SQL, *at, database_.codec(), start.line, start.column);
    }
    showErrorMessage(failureText(fixedText, error));
}

// Has to come before the query runs: the wish for details is handed over here, and
// showStatementDetails() reads the resulting report after the run. Clearing first also means that
// a failed statement leaves no old summary behind.
void TForm_kwSQL::beginStatement() {
    statusLine->clear();
    Query_AK->setDetailsWanted(statusLine->detailsWanted());
}

// The counters are read again only now, so the cost shown includes the first rows fetched.
void TForm_kwSQL::showStatementDetails() {
    if (!statusLine->detailsWanted()) {
        return;
    }
    const Query::Report& report = Query_AK->report();
    std::optional<ConnectionCounters> cost;
    // Without a starting reading or a connection the cost stays empty, and only the plan is shown.
    if (report.countersBefore && database_.isConnected()) {
        // The cost is the reading now less the one before: 1200 page reads before and 1250 after
        // are shown as 50.
        cost = ConnectionCounters::read(database_) - *report.countersBefore;
    }
    statusLine->showDetails(report.plan, cost);
}

void TForm_kwSQL::sortByHeader() {
    auto* sort = new HeaderSort(*DBGrid_AK);
    connect(sort, &HeaderSort::ordered, this, [this](qint64 milliseconds) {
        // A sorted result is reported like one just opened, with the time of the sorting and the
        // cost read afresh.
        statusLine->showOpened(Query_AK->rowCount(), milliseconds);
        showStatementDetails();
    });
    connect(sort, &HeaderSort::refused, statusLine, &StatementStatusLine::showNotice);
    // The rows stay in the order they had; the server's reason is told without a dialog.
    connect(sort, &HeaderSort::failed, this, [this](const DatabaseError& error) {
        // The server's message may run over several lines, but the summary is a single line, so
        // the breaks become spaces.
        statusLine->showNotice(
            isSyntaxError(error)
                ? QStringLiteral("Nie posortowano: serwer nie przyjmuje tego zapytania jako "
                                 "tabeli pochodnej.")
                : QStringLiteral("Nie posortowano: ") +
                      error.message().split(QLatin1Char('\n')).join(QLatin1Char(' ')));
    });
}

void TForm_kwSQL::Button_SQLClick() {
    executeStatement(statementText(), 0);
}

// Closing hides the window and its result stays open: a row of an edited result that is in
// editing is posted first, as leaving it would post it; a refusal keeps the window open with the
// row still in editing, for the user to put right or cancel.
void TForm_kwSQL::closeEvent(QCloseEvent* event) {
    // An exception from leaveResult() skips the assignment inside the lambda, so the flag stays
    // false and the close is refused. With no row in editing it is true from the start.
    bool posted = !Query_AK->isEditing();
    if (!posted) {
        runHandler([this, &posted] {
            leaveResult();
            posted = true;
        });
    }
    if (!posted) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

// A row of an edited result that is in editing is posted before the result closes, as leaving it
// would post it; a refusal stops the new statement with the row still in editing.
void TForm_kwSQL::leaveResult() {
    if (Query_AK->isEditing()) {
        Query_AK->leaveEditing();
    }
}

// Runs sql without showing rows; position is where it begins in the editor's text, used only to
// place the cursor on failure. The row in editing is posted before anything else changes, so a
// refusal leaves the open result, the query's text and the history as they were.
void TForm_kwSQL::executeStatement(const QString& sql, int position) {
    runHandler([&] {
        leaveResult();
        Query_AK->close();
        Query_AK->setSql(sql);
        // Added before the run, so a statement that fails can also be called back and corrected.
        history_.add(Query_AK->sql());
        beginStatement();
        QElapsedTimer timer;
        timer.start();
        try {
            Query_AK->execute();
        } catch (const DatabaseError& error) {
            // Comes before reportFailure(), which would otherwise show a stopped statement as a
            // database error.
            rethrowCancelled(error);
            reportFailure(isSyntaxError(error)
                              ? QStringLiteral("Błędna składnia zapytania Exec SQL.")
                              : QStringLiteral("BDataBaseError SQL."),
                          error, position);
            return;
        }
        // For a statement without a count, affectedRows is empty and the line just says that it
        // ran.
        statusLine->showExecuted(Query_AK->report().affectedRows, timer.elapsed());
        showStatementDetails();
    });
}

void TForm_kwSQL::Button_OpenSQLClick() {
    openStatement(statementText(), 0);
}

// Runs sql and shows its rows if it returns them. position serves the error report as in
// executeStatement(), and with remember false the statement stays out of the history.
void TForm_kwSQL::openStatement(const QString& sql, int position, bool remember) {
    runHandler([&] {
        leaveResult();
        try {
            Query_AK->close();
        } catch (const std::exception&) {
            // A failure to close the old result is told and then passed over, so the new statement
            // is still tried.
            showPlainMessage(QStringLiteral("Nie mogę zamknąć poprzedniego SQLa !"));
        }
        Query_AK->setSql(sql);
        if (remember) {
            history_.add(Query_AK->sql());
        }
        beginStatement();
        QElapsedTimer timer;
        timer.start();
        try {
            // Transaction statements take this way out before a cursor is opened; there are no
            // rows, editing status or details to show for them, so the handler ends here.
            if (Query_AK->runIfTransactionStatement()) {
                statusLine->showExecuted(std::nullopt, timer.elapsed());
                return;
            }
            Query_AK->open();
            // The server makes a change that returns a cursor as its rows are fetched, one row
            // for each row changed; they are few, and all of them are wanted, its errors too.
            if (Query_AK->report().returnsRows && Query_AK->report().changesData) {
                Query_AK->fetchAll();
            }
        } catch (const DatabaseError& error) {
            rethrowCancelled(error);
            reportFailure(isSyntaxError(error)
                              ? QStringLiteral("Błędna składnia zapytania/otwarcia SQL.")
                              : QStringLiteral("Nie wprowadzono zapytania SQL."),
                          error, position);
            return;
        }
        const Query::Report& report = Query_AK->report();
        statusLine->showEditing(Query_AK->editingStatus());
        // Three outcomes: a query shows the rows fetched so far; a change that returns rows, such
        // as UPDATE with RETURNING, shows its row count as rows changed, since all were fetched
        // above; anything else shows the count from the report.
        if (report.returnsRows && !report.changesData) {
            statusLine->showOpened(Query_AK->rowCount(), timer.elapsed());
        } else if (report.returnsRows) {
            statusLine->showExecuted(Query_AK->rowCount(), timer.elapsed());
        } else {
            statusLine->showExecuted(report.affectedRows, timer.elapsed());
        }
        showStatementDetails();
    });
}

// The statement under the cursor runs as the button for it would run it: a query as "SQL - Open
// ", anything else as "SQL - Execute".
void TForm_kwSQL::runStatementUnderCursor() {
    const std::vector<ScriptStatement> statements = splitScript(statementText());
    // The cursor's position and the statements' positions can be compared directly, as both count
    // characters of the same editor text.
    const int index = statementAt(statements, Memo_SQL->textCursor().position());
    // With no statement at the cursor the whole text is executed instead.
    if (index < 0) {
        Button_SQLClick();
        return;
    }
    const ScriptStatement& statement = statements[static_cast<size_t>(index)];
    // Stays empty when returnsRows() fails with an exception; then neither branch below runs. The
    // run itself is outside this handler because openStatement() and executeStatement() bring
    // their own.
    std::optional<bool> query;
    runHandler([&] { query = ScriptRunner::returnsRows(database_, statement.text); });
    if (query && *query) {
        // The statement's own position goes with it, so a server position in the fifth statement
        // lands there and not at the top of the editor.
        openStatement(statement.text, statement.position);
    } else if (query) {
        executeStatement(statement.text, statement.position);
    }
}

// True only for a stored BLOB column of an editable result, and only when an opener for the memo
// editor has been set. The range test comes before the field is looked up, as there may be no
// current column.
bool TForm_kwSQL::editsMemo(int column) const {
    return memoEditorOpener_ && Query_AK->canModify() && column >= 0 &&
           column < Query_AK->fieldCount() && Query_AK->fields()[column].isBlob() &&
           !Query_AK->fields()[column].computed;
}

void TForm_kwSQL::DBGrid_AKCellClick(const QModelIndex& index) {
    // Reached by a click and from the menu; an invalid index means that no cell is current.
    if (index.isValid() && editsMemo(index.column())) {
        memoEditorOpener_(this, *DataSource_AK, index.column(), Query_AK->rowTable());
    }
}

void TForm_kwSQL::Button_ExportClick() {
    // Text still in an open cell editor belongs to the row, so it is handed over before the rows
    // are written out.
    DBGrid_AK->commitCellEditor();
    exportRows(this, *Query_AK, Query_AK->rowTable(), store_);
}

// The statements run one after another until one fails; that one is shown in the editor, and
// the box says why as "SQL - Execute" does. A script the user stopped is reported as a stopped
// statement is.
void TForm_kwSQL::Button_ScriptClick() {
    runHandler([this] {
        const QTextCursor selection = Memo_SQL->textCursor();
        // A selection is run alone. Positions in it then count from its first character, so this
        // offset is added back when a failed statement is marked.
        const int offset = selection.hasSelection() ? selection.selectionStart() : 0;
        QString script = statementText();
        if (selection.hasSelection()) {
            script = script.sliced(offset, selection.selectionEnd() - offset);
        }
        leaveResult();
        Query_AK->close();
        // The script enters the history as one entry, before it runs, so it can be recalled whole
        // after a failure.
        history_.add(script);
        statusLine->clear();
        // Takes away the colours an earlier failure left, which otherwise stay until the text
        // changes.
        Memo_SQL->setExtraSelections({});
        const std::vector<ScriptStatement> statements = splitScript(script);
        QElapsedTimer timer;
        timer.start();
        ScriptRunner::Outcome outcome = ScriptRunner(database_).run(statements);
        // The runner leaves a closing query to be opened here, so that its rows reach the grid
        // through Query_AK; it is the last statement of the list.
        if (outcome.finalQuery) {
            // The script's closing query shows its rows as "SQL - Open " shows them; the server
            // may find its error only at its first row, and that error is the script's.
            beginStatement();
            Query_AK->setSql(statements.back().text);
            try {
                Query_AK->open();
                statusLine->showOpened(Query_AK->rowCount(), timer.elapsed());
                showStatementDetails();
                // The summary then speaks of the query's rows only, not of the statements run
                // before it.
                return;
            } catch (const DatabaseError& error) {
                // Written into the outcome as if the runner had met it, so the report below
                // handles both. Of three statements the closing query has index 2.
                outcome.failure = error;
                outcome.failedAt = static_cast<int>(statements.size()) - 1;
                // A stop can come from the server as a cancelled statement or from this side as
                // WorkCancelled. The cast looks at the caught object itself, which still has its
                // full type.
                outcome.stopped = error.hasEngineCode(isc_cancelled) ||
                                  dynamic_cast<const WorkCancelled*>(&error) != nullptr;
            }
        }
        // Shown for a failed script too, so the user sees how many statements had run and what
        // they changed.
        statusLine->showScript(outcome.executed, outcome.affectedRows, timer.elapsed());
        if (!outcome.failure) {
            return;
        }
        const DatabaseError& error = *outcome.failure;
        // An index past the last statement means that there is none to mark; the error is then
        // told without touching the editor.
        if (outcome.failedAt < static_cast<int>(statements.size())) {
            const ScriptStatement& failed = statements[static_cast<size_t>(outcome.failedAt)];
            // A selection starting at 120 with the failed statement at 30 to 55 marks 150 to 175.
            // A stopped statement has no faulty place, so it is passed without a position and is
            // simply selected.
            showFailedStatement(*Memo_SQL, offset + failed.position, offset + failed.end(),
                                outcome.stopped ? std::nullopt
                                                : ServerPosition::find(error.message()),
                                database_.codec());
        }
        if (outcome.stopped) {
            // Thrown out of the lambda, the same way rethrowCancelled() goes for a single
            // statement.
            throw error;
        }
        showErrorMessage(failureText(isSyntaxError(error)
                                         ? QStringLiteral("Błędna składnia zapytania Exec SQL.")
                                         : QStringLiteral("BDataBaseError SQL."),
                                     error));
    });
}

// The table name goes between the quotes with its own quotes doubled, so it can only ever name
// a table.
void TForm_kwSQL::bb_OpenFileClick() {
    // Replaces whatever the editor holds and then goes the same way as the button, history
    // included. A table called A"B becomes SELECT * FROM "A""B".
    Memo_SQL->setPlainText(QStringLiteral("SELECT * FROM ") +
                           quoteIdentifier(cb_Tablice->currentText(), 3));
    Button_OpenSQLClick();
}

void TForm_kwSQL::DataSource_AKStateChange() {
    // Printing, its font and saving all work on an open result, so the three buttons follow this
    // one flag.
    const bool open = Query_AK->isOpen();
    Button_Print->setEnabled(open);
    Button_Font->setEnabled(Button_Print->isEnabled());
    Button_Save->setEnabled(Button_Print->isEnabled());
}

void TForm_kwSQL::Edit_FINDChange() {
    const QString text = Edit_FIND->text();
    const int column = DBGrid_AK->currentColumn();
    // An emptied search box leaves the current row where the last search put it. The column is
    // checked too, because the search looks in the current one only.
    if (text.isEmpty() || !Query_AK->isOpen() || column < 0 || column >= Query_AK->fieldCount()) {
        return;
    }
    runHandler([&] {
        // The place counts from the start of the whole result, as the search may move which rows
        // are held: with 200 let go and row 15 current it is 215.
        const qint64 remembered = Query_AK->rowsLetGoBefore() + Query_AK->currentRow();
        // Both guards last to the end of the lambda, so the grid and the navigator do not show the
        // rows passed over and paint again only after the final move.
        const PaintingSuspended grid(DBGrid_AK);
        const PaintingSuspended navigator(DBNavigator);
        qint64 found = -1;
        try {
            // Ends with the try block, so the final move below is no longer part of the stoppable
            // work.
            const LongWork work(Query_AK, QStringLiteral("Szukanie"), QStringLiteral("Wiersze"));
            found = ResultSearch::firstMatch(*Query_AK, column, text);
        } catch (const WorkCancelled&) {
            // A stopped search keeps the row that was current before it.
        }
        // found stays -1 when nothing matches or the search was stopped; both lead back to the row
        // remembered above.
        Query_AK->moveToPlace(found >= 0 ? found : remembered);
    });
}

// Runs at each change of the table name, typed letters included, and fills the list of that
// table's columns.
void TForm_kwSQL::cb_TabliceChange() {
    runHandler([this] {
        const QString name = cb_Tablice->currentText();
        if (name.isEmpty()) {
            throw DatabaseError(QStringLiteral("Table name is missing"));
        }
        database_.connect();
        // The names are read before the list is cleared, so a failed read leaves the former
        // columns in place.
        const QStringList names =
            readColumnNames(database_, catalogueName(name, database_.sqlDialect()));
        cb_Pola->clear();
        cb_Pola->addItems(names);
        // A table without columns, or one that is not found, gives an empty text, as value(0) of
        // an empty list does.
        cb_Pola->setEditText(names.value(0));
    });
}

void TForm_kwSQL::Button_ReadSQLClick() {
    FileDialogRequest request;
    request.title = QStringLiteral("Odczytaj zapytanie SQL");
    request.filters = {QStringLiteral("Zapytania SQL (*.sql)"),
                       QStringLiteral("Pliki tekstowe (*.txt)"),
                       QStringLiteral("Wszystkie pliki (*)")};
    request.defaultSuffix = QStringLiteral("sql");
    request.fileName = openDialog1FileName;
    const std::optional<QString> chosen = dialogs().openFileName(request);
    if (!chosen) {
        return;
    }
    // Remembered as soon as it is chosen, so the dialog offers it again even if the reading fails.
    openDialog1FileName = *chosen;
    runHandler([&] {
        // The old text goes before the file is read; a failed read therefore leaves the editor
        // empty.
        Memo_SQL->clear();
        const DecodedText decoded = readTextFile(*chosen, database_.systemCodec());
        // Kept for Button_WriteSQLClick(), so a file read and saved again keeps its encoding.
        sqlFileEncoding_ = decoded.encoding;
        Memo_SQL->setPlainText(withLf(decoded.text));
        // The last step, so only a file that was really read becomes the name offered for saving.
        saveDialog1FileName = *chosen;
    });
}

void TForm_kwSQL::Button_WriteSQLClick() {
    FileDialogRequest request;
    request.title = QStringLiteral("Zapis zapytania SQL");
    request.filters = {QStringLiteral("Pliki zapytań SQL (*.SQL)")};
    request.defaultSuffix = QStringLiteral("sql");
    request.confirmOverwrite = true;
    request.fileName = saveDialog1FileName;
    const std::optional<QString> chosen = dialogs().saveFileName(request);
    if (!chosen) {
        return;
    }
    saveDialog1FileName = *chosen;
    runHandler([&] {
        // The editor works with LF alone, and files get CR LF; loading turns it back.
        writeTextFile(*chosen, withCrLf(editorText(*Memo_SQL->document())), sqlFileEncoding_,
                      database_.systemCodec());
    });
}

void TForm_kwSQL::Button_ClearClick() {
    Memo_SQL->clear();
}

// Changes the font of printed listings only; the window's own fonts stay, and so does the old
// choice when the dialog is cancelled.
void TForm_kwSQL::Button_FontClick() {
    if (const std::optional<QFont> font = dialogs().chooseFont(printerFont_)) {
        printerFont_ = *font;
    }
}

void TForm_kwSQL::Button_PrintClick() {
    WriteListing(1);
}

void TForm_kwSQL::Button_SaveClick() {
    WriteListing(0);
}

// Writes the open result as a listing, to a file when destination is 0 and to a printer otherwise.
// Both ways end in a ListingOutput, so the writing itself is the same for them.
void TForm_kwSQL::WriteListing(int destination) {
    // The order matters: locals are destroyed last to first, so the output goes before the canvas
    // it draws on, and the canvas before its printer.
    std::unique_ptr<QPrinter> printer;
    std::unique_ptr<PrintCanvas> canvas;
    std::unique_ptr<ListingOutput> output;
    if (destination == 0) {
        FileDialogRequest request;
        request.title = QStringLiteral("Gdzież to zgrać");
        request.filters = {QStringLiteral("Plik tekstowy (*.txt)")};
        request.defaultSuffix = QStringLiteral("TXT");
        request.confirmOverwrite = true;
        request.fileName = saveDialogFileName;
        const std::optional<QString> chosen = dialogs().saveFileName(request);
        if (!chosen) {
            return;
        }
        saveDialogFileName = *chosen;
        // A file that cannot be created ends the listing without a word.
        output = FileListingOutput::create(*chosen, database_.systemCodec());
    } else {
        printer = std::make_unique<QPrinter>();
        if (!dialogs().choosePrinter(*printer)) {
            return;
        }
        try {
            // A maker that has been set takes the place of the painter, which lets a listing be
            // drawn on another canvas.
            canvas = printCanvasMaker_ ? printCanvasMaker_(*printer, printerFont_)
                                       : std::make_unique<PainterCanvas>(*printer, printerFont_);
            output = std::make_unique<PrinterTextStream>(*canvas, database_.systemCodec());
        } catch (const ListingError&) {
            // A print document that cannot be begun ends the listing without a word.
        }
    }
    // The common end for both ways when the file or the print document could not be begun.
    if (output == nullptr) {
        return;
    }
    // Filled by position, so the four boxes must stay in the order of the fields of
    // ListingOptions.
    const ListingOptions options{CheckBox_NoPAD->isChecked(), CheckBox_NoNR->isChecked(),
                                 CheckBox_FSEP->isChecked(), CheckBox_Clean->isChecked()};
    ListingWriter writer(*Query_AK, options, clock_);
    runHandler([&] {
        // Shows the progress and lets the user stop. Unlike in the search, a stop is not caught
        // here but leaves the lambda as an exception.
        const LongWork work(Query_AK,
                            destination == 0 ? QStringLiteral("Zapis wyniku do pliku")
                                             : QStringLiteral("Drukowanie wyniku"),
                            QStringLiteral("Wiersze"));
        writer.write(*output);
    });
}
