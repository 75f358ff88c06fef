#include "tables/frm_Memo.h"

#include "db/Database.h"
#include "db/Dataset.h"
#include "db/RepresentableText.h"
#include "settings/WindowSettings.h"
#include "ui/DatasetModel.h"
#include "ui/DialogService.h"
#include "ui/EditorText.h"
#include "ui/ErrorDisplay.h"
#include "ui/LongWork.h"
#include "ui/Navigator.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

#include <utility>

namespace {

// A blob's text is decoded and laid into the memo in pieces of about this many bytes: each
// takes the editor a few dozen milliseconds, short enough for the window to stay live.
constexpr qsizetype memoPieceSize = 512 * 1024;

// Keys that change a text: the memo enters edit mode before they take effect.
bool changesText(const QKeyEvent* key) {
    if (key->matches(QKeySequence::Cut) || key->matches(QKeySequence::Paste) ||
        key->matches(QKeySequence::Delete) || key->matches(QKeySequence::Undo) ||
        key->matches(QKeySequence::Redo)) {
        return true;
    }
    switch (key->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
        return true;
    default:
        break;
    }
    const QString text = key->text();
    return !text.isEmpty() && text.at(0).isPrint() &&
           !(key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
}

} // namespace

TFormMemo::TFormMemo(QWidget* parent)
    : QDialog(parent), PanelSter(new QWidget(this)),
      bb_Load(new QPushButton(QStringLiteral("czytaj"), PanelSter)),
      DBNavigatorMemo(new Navigator(PanelSter)),
      bb_Save(new QPushButton(QStringLiteral("zapisz"), PanelSter)),
      bb_zamknij(new QPushButton(QStringLiteral("zamknij"), PanelSter)),
      PanelMain(new QWidget(this)), DBMemo(new QPlainTextEdit(PanelMain)),
      FormStorage(new WindowSettings(this, QStringLiteral("FormMemo\\"),
                                     WindowSettings::KeepsState | WindowSettings::KeepsSize |
                                         WindowSettings::KeepsLocation)) {
    FormStorage->addString(
        QStringLiteral("OpenDialog.FileName"), [this] { return openFileName; },
        [this](const QString& name) { openFileName = name; });
    FormStorage->addString(
        QStringLiteral("SaveDialog.FileName"), [this] { return saveFileName; },
        [this](const QString& name) { saveFileName = name; });
    connect(FormStorage, &WindowSettings::restoreFailed, this, &showDefaultError);
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    setModal(true);
    setMinimumSize(381, 128);
    setSizeGripEnabled(true);

    bb_Load->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    bb_Save->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    bb_zamknij->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    DBNavigatorMemo->showOnly({Navigator::Edit, Navigator::Post, Navigator::Cancel});
    auto* top = new QHBoxLayout(PanelSter);
    top->setContentsMargins(2, 2, 2, 2);
    top->addWidget(bb_Load);
    top->addWidget(DBNavigatorMemo);
    top->addWidget(bb_Save);
    top->addStretch();
    top->addWidget(bb_zamknij);
    for (QPushButton* button : {bb_Load, bb_Save, bb_zamknij}) {
        button->setAutoDefault(false);
        button->setAccessibleName(button->text());
    }

    DBMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    DBMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    showEditable(false);
    DBMemo->setAccessibleName(QStringLiteral("memo"));
    // Filters run last installed first: this window's own starts the editing that a
    // Shift+Enter typed into a memo not yet in editing needs before it can break the line.
    typeLineBreaksAsParagraphs(*DBMemo);
    DBMemo->installEventFilter(this);
    auto* main = new QVBoxLayout(PanelMain);
    main->setContentsMargins(5, 5, 5, 5);
    main->addWidget(DBMemo);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(PanelSter);
    layout->addWidget(PanelMain, 1);

    connect(bb_Load, &QPushButton::clicked, this, &TFormMemo::bb_LoadClick);
    connect(bb_Save, &QPushButton::clicked, this, &TFormMemo::bb_SaveClick);
    connect(bb_zamknij, &QPushButton::clicked, this, &QDialog::close);
    // Post writes the memo's text into the column before the row goes to the server.
    DBNavigatorMemo->setPreparation([this](Navigator::Button which) {
        posting_ = which == Navigator::Post;
        if (posting_) {
            writeColumn();
        }
    });
}

TFormMemo::~TFormMemo() {
    FormStorage->saveUnlessSaved();
}

void TFormMemo::bind(DatasetModel* dataSource, int column) {
    dataset_ = &dataSource->dataset();
    column_ = column;
    DBNavigatorMemo->setDataset(dataset_);
    // Entering edit mode, cancelling and posting show the column's value again.
    connect(dataset_, &Dataset::stateChanged, this, &TFormMemo::followRow);
    connect(dataset_, &Dataset::currentRowChanged, this, &TFormMemo::followRow);
    // A commit, or the end of the session, while the memo is open takes its typing first.
    dataset_->setPendingInputTaker(this, [this] { writeColumn(); });
    readColumn();
}

// A text blob is in the connection's code page, a binary blob's bytes are 8-bit text.
const TextCodec& TFormMemo::codec() const {
    const Database& database = dataset_->database();
    return dataset_->fields()[column_].kind() == Field::Kind::TextBlob ? database.codec()
                                                                       : database.systemCodec();
}

std::optional<QByteArray> TFormMemo::columnValue() const {
    const int row = dataset_->currentRow();
    if (row < 0 || dataset_->isNull(row, column_)) {
        return std::nullopt;
    }
    return dataset_->rawValue(row, column_).toByteArray();
}

// The memo shows the column again only when its value is another than the one shown: entering
// edit mode copies nothing, and a post that stored what the memo holds keeps it.
void TFormMemo::followRow() {
    if (dataset_ == nullptr || !dataset_->isOpen()) {
        return;
    }
    const bool posted = std::exchange(posting_, false) && !dataset_->isEditing();
    const std::optional<QByteArray> value = columnValue();
    const bool unchanged = !DBMemo->document()->isModified() && dataset_->currentRow() == shownRow_;
    if (unchanged && (value == shownValue_ || (posted && shownValue_ == writtenValue_))) {
        shownValue_ = value;
        showEditable(dataset_->isEditing() && !stale_);
        return;
    }
    rereadColumn();
}

// A stopped read leaves the memo's text as it was, but no longer the column's value: it takes no
// typing and is never written back until a read succeeds (Esc reads again).
void TFormMemo::rereadColumn() {
    try {
        readColumn();
    } catch (const WorkCancelled&) {
        stale_ = true;
        showEditable(false);
    } catch (const std::exception& error) {
        showDefaultError(QString::fromUtf8(error.what()));
    }
}

// The blob's text goes into a document of its own a piece at a time as it arrives, each piece
// laid out at once, so the window stays live and "Przerwij" can stop it; a stopped or failed
// read puts the document that was shown back.
void TFormMemo::readColumn() {
    if (dataset_ == nullptr || !dataset_->isOpen()) {
        return;
    }
    const QScopedValueRollback working(working_, true);
    const int row = dataset_->currentRow();
    const int position = DBMemo->textCursor().position();
    const QPointer<QTextDocument> previous = DBMemo->document();
    auto* next = new QTextDocument(DBMemo);
    next->setDocumentLayout(new QPlainTextDocumentLayout(next));
    next->setDefaultFont(previous->defaultFont());
    next->setDefaultTextOption(previous->defaultTextOption());
    next->setUndoRedoEnabled(false);
    DBMemo->setDocument(next);
    auto restore = qScopeGuard([&] {
        DBMemo->setDocument(previous);
        delete next;
    });
    if (row >= 0) {
        LongWork work(nullptr, QStringLiteral("Odczyt pola MEMO"), QStringLiteral("Bajty"));
        PiecewiseText text(*next);
        QByteArray pending;
        const auto decodeWhole = [&](qsizetype length) {
            text.append(codec().decode(QByteArrayView(pending).first(length)));
            pending.remove(0, length);
        };
        dataset_->readBlob(
            row, column_,
            [&](QByteArrayView segment) {
                pending.append(segment);
                if (pending.size() >= memoPieceSize) {
                    decodeWhole(codec().wholeCharacterLength(pending));
                }
            },
            work.callback(), std::exchange(firstLengthCheck_, {}));
        decodeWhole(pending.size());
        text.finish();
    }
    restore.dismiss();
    next->setUndoRedoEnabled(true);
    delete previous;
    stale_ = false;
    QTextCursor cursor = DBMemo->textCursor();
    cursor.setPosition(std::min(position, DBMemo->document()->characterCount() - 1));
    DBMemo->setTextCursor(cursor);
    DBMemo->document()->setModified(false);
    shownRow_ = row;
    shownValue_ = columnValue();
    showEditable(dataset_->isEditing());
}

// Read-only while the row is not being edited, yet selecting, copying and moving the cursor
// with the keyboard work as in any text box.
void TFormMemo::showEditable(bool editable) {
    DBMemo->setReadOnly(!editable);
    if (!editable) {
        DBMemo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }
}

// The memo's text goes into the row's column, unposted. An empty memo stores NULL.
void TFormMemo::writeColumn() {
    if (dataset_ == nullptr || working_ || stale_ || !dataset_->isEditing() ||
        !DBMemo->document()->isModified()) {
        return;
    }
    const QScopedValueRollback working(working_, true);
    const QTextDocument& document = *DBMemo->document();
    if (document.blockCount() == 1 && document.firstBlock().length() <= 1) {
        dataset_->setNull(column_);
    } else {
        const bool checked = dataset_->fields()[column_].kind() == Field::Kind::TextBlob;
        LongWork work(nullptr, QStringLiteral("Zapis pola MEMO"), QStringLiteral("Bajty"));
        // Encoded from the document paragraph by paragraph: the text is never copied whole.
        const QByteArray bytes = encodedTextWithBreaks(
            document, codec(),
            [&](QStringView paragraph) {
                if (checked) {
                    requireRepresentableValue(dataset_->database(), paragraph,
                                              dataset_->fields()[column_].name());
                }
            },
            work.callback());
        dataset_->setBlob(column_, bytes, work.callback());
    }
    // Only a write that ended puts the text into the row; a stopped one leaves it to write.
    DBMemo->document()->setModified(false);
    writtenValue_ = shownValue_ = columnValue();
}

bool TFormMemo::startEditing() {
    if (dataset_ == nullptr || stale_ || !dataset_->isOpen() || !dataset_->canModify() ||
        dataset_->fields()[column_].computed) {
        return false;
    }
    if (!dataset_->isEditing()) {
        dataset_->edit();
    }
    return true;
}

bool TFormMemo::eventFilter(QObject* watched, QEvent* event) {
    // While the memo reads or writes the column, the progress window takes the focus and the
    // user's keys: none of that may start other work on the row.
    if (watched == DBMemo && working_) {
        return event->type() == QEvent::KeyPress || event->type() == QEvent::FocusOut ||
               QDialog::eventFilter(watched, event);
    }
    if (watched == DBMemo) {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape) {
                // The typing is dropped first: nothing may write it while the column is read.
                DBMemo->document()->setModified(false);
                rereadColumn();
                return true;
            }
            if (changesText(key) && stale_) {
                return true;
            }
            if (changesText(key) && !(dataset_ != nullptr && dataset_->isEditing())) {
                bool editing = false;
                runHandler([&] { editing = startEditing(); });
                // On a table that cannot be modified the key is ignored.
                return !editing;
            }
        } else if (event->type() == QEvent::FocusOut) {
            runHandler([this] { writeColumn(); });
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Closing neither posts nor cancels; the typed text stays in the row's column.
// Text the row refuses (a character the code page lacks, a write the server refused) keeps the
// memo open with the text as typed; the user corrects it, or takes it back with Esc. A write the
// user stopped lets the memo close.
void TFormMemo::closeEvent(QCloseEvent* event) {
    bool written = false;
    runHandler([this, &written] {
        try {
            writeColumn();
        } catch (const WorkCancelled&) {
            // Stopped by the user, who may close the memo all the same.
        }
        written = true;
    });
    if (!written) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TFormMemo::bb_LoadClick() {
    FileDialogRequest request;
    request.title = QStringLiteral("Co odczytać ?");
    request.filters = {QStringLiteral("Pliki tekstowe (*.txt)"),
                       QStringLiteral("Wszystkie pliki (*)")};
    request.fileName = openFileName;
    const std::optional<QString> chosen = dialogs().openFileName(request);
    if (!chosen) {
        return;
    }
    openFileName = *chosen;
    try {
        // Entering edit mode reads the column again, so the file's text comes after it.
        if (!startEditing()) {
            return;
        }
        const DecodedText decoded = readTextFile(*chosen, dataset_->database().systemCodec());
        fileEncoding_ = decoded.encoding;
        showEditable(true);
        setTextKeepingBreaks(*DBMemo, withCrLf(decoded.text));
        DBMemo->document()->setModified(true);
        writeColumn();
    } catch (const std::exception&) {
        // Loading fails without a word; what was done stays done.
    }
}

void TFormMemo::bb_SaveClick() {
    FileDialogRequest request;
    request.title = QStringLiteral("Gdzie zapisać ?");
    request.filters = {QStringLiteral("Pliki tekstowe (*.txt)"),
                       QStringLiteral("Dowolny plik (*)")};
    request.fileName = saveFileName;
    request.defaultSuffix = QStringLiteral("txt");
    request.confirmCreate = true;
    const std::optional<QString> chosen = dialogs().saveFileName(request);
    if (!chosen || dataset_ == nullptr) {
        return;
    }
    saveFileName = *chosen;
    try {
        writeTextFile(*chosen, textWithBreaks(*DBMemo->document()), fileEncoding_,
                      dataset_->database().systemCodec());
    } catch (const FileError&) {
        // Saving fails without a word.
    }
}
