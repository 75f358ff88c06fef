#include "app/frm_Main.h"

#include "app/dm_main.h"
#include "db/DatabaseError.h"
#include "db/Metadata.h"
#include "db/RowMemoryBudget.h"
#include "db/Table.h"
#include "db/TransactionControl.h"
#include "settings/WindowSettings.h"
#include "sql/frm_SQL.h"
#include "structure/frm_Struktura.h"
#include "tables/BlobColumnWork.h"
#include "tables/frm_Tablica.h"
#include "ui/DialogService.h"
#include "ui/ErrorDisplay.h"
#include "ui/FileNameEdit.h"
#include "ui/LongWork.h"
#include "ui/OwnedWindows.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <cstdio>

TFormMain::TFormMain(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      chb_loginprompt(new QCheckBox(QStringLiteral("Login prompt"), this)),
      fn_ib(new FileNameEdit(this)), e_User(new QLineEdit(QStringLiteral("SYSDBA"), this)),
      e_Pass(new QLineEdit(this)), e_code(new QComboBox(this)),
      b_open(new QPushButton(QStringLiteral("Otwórz"), this)),
      b_Close(new QPushButton(QStringLiteral("Zamknij"), this)),
      ComboBox_Tables(new QComboBox(this)),
      b_OpenTable(new QPushButton(QStringLiteral("Edytuj tablice"), this)),
      b_koniec(new QPushButton(QStringLiteral("Koniec"), this)),
      b_SQL(new QPushButton(QStringLiteral("SQL"), this)),
      b_Commit(new QPushButton(QStringLiteral("Zatwierdź"), this)),
      b_Rollback(new QPushButton(QStringLiteral("Wycofaj"), this)),
      b_Undo(new QPushButton(QStringLiteral("Cofnij"), this)), l_Pending(new QLabel(this)),
      b_Struktura(new QPushButton(QStringLiteral("Struktura"), this)),
      chb_compression(new QCheckBox(QStringLiteral("Kompresja transmisji"), this)),
      se_memory(new QSpinBox(this)),
      FormStorage1(
          new WindowSettings(this, QStringLiteral("MAIN\\"), WindowSettings::KeepsLocation)) {
    setWindowTitle(QStringLiteral("kw Tabra  2007.11.15"));
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    // Taller than the original layout by the row of transaction controls at the bottom.
    setFixedSize(480, 217);
    move(299, 225);

    fn_ib->setDialogTitle(QStringLiteral("Browse"));
    fn_ib->setFilters({QStringLiteral("InterBase (*.gdb)"), QStringLiteral("FireBird (*.fdb)"),
                       QStringLiteral("Wszystkie pliki (*)")});
    e_Pass->setEchoMode(QLineEdit::Password);
    // Typed text is used as it stands; it never becomes an item of the lists.
    e_code->setEditable(true);
    e_code->setInsertPolicy(QComboBox::NoInsert);
    e_code->addItems({QStringLiteral("None"), QStringLiteral("ASCII"), QStringLiteral("DOS852"),
                      QStringLiteral("WIN1250")});
    e_code->setCurrentIndex(3);
    ComboBox_Tables->setEditable(true);
    ComboBox_Tables->setInsertPolicy(QComboBox::NoInsert);
    ComboBox_Tables->setEditText(QString::fromUtf8(tableBoxPrompt));
    b_Close->setEnabled(false);
    b_OpenTable->setEnabled(false);
    b_SQL->setEnabled(false);
    b_Commit->setEnabled(false);
    b_Rollback->setEnabled(false);
    b_Undo->setEnabled(false);
    b_Struktura->setEnabled(false);
    // Enter and Esc trigger nothing by themselves.
    for (QPushButton* button : {b_open, b_Close, b_OpenTable, b_koniec, b_SQL, b_Commit, b_Rollback,
                                b_Undo, b_Struktura}) {
        button->setAutoDefault(false);
        button->setAccessibleName(button->text());
    }
    layOutControls();

    addStoredProperties();
    connect(FormStorage1, &WindowSettings::restoreFailed, this, &showDefaultError);
    connect(chb_loginprompt, &QCheckBox::toggled, this, &TFormMain::chb_loginpromptClick);
    connect(b_open, &QPushButton::clicked, this, &TFormMain::b_openClick);
    connect(b_Close, &QPushButton::clicked, this, &TFormMain::b_CloseClick);
    connect(b_OpenTable, &QPushButton::clicked, this, &TFormMain::b_OpenTableClick);
    connect(b_koniec, &QPushButton::clicked, this, &TFormMain::b_koniecClick);
    connect(b_SQL, &QPushButton::clicked, this, &TFormMain::b_SQLClick);
    connect(b_Commit, &QPushButton::clicked, this, &TFormMain::b_CommitClick);
    connect(b_Rollback, &QPushButton::clicked, this, &TFormMain::b_RollbackClick);
    connect(b_Undo, &QPushButton::clicked, this, &TFormMain::b_UndoClick);
    connect(b_Struktura, &QPushButton::clicked, this, &TFormMain::b_StrukturaClick);
}

QLabel* TFormMain::addLabel(const QString& text, int x, int y, QWidget* buddy) {
    auto* label = new QLabel(text, this);
    label->move(x, y);
    label->setBuddy(buddy);
    buddy->setAccessibleName(text);
    return label;
}

void TFormMain::layOutControls() {
    QLabel* server = addLabel(QStringLiteral("IB Serwer"), 8, 6, fn_ib->lineEdit());
    QFont bold = server->font();
    bold.setBold(true);
    server->setFont(bold);
    chb_loginprompt->setGeometry(96, 4, 120, 17);
    chb_loginprompt->setAccessibleName(chb_loginprompt->text());
    fn_ib->setGeometry(8, 24, 384, 21);
    b_koniec->setGeometry(400, 22, 75, 25);

    addLabel(QStringLiteral("User"), 8, 52, e_User);
    addLabel(QStringLiteral("Pass"), 136, 52, e_Pass);
    e_User->setGeometry(8, 68, 121, 21);
    e_Pass->setGeometry(136, 68, 121, 21);
    b_open->setGeometry(264, 66, 75, 25);

    addLabel(QStringLiteral("CodePage"), 8, 96, e_code);
    e_code->setGeometry(8, 112, 121, 21);
    b_Close->setGeometry(264, 110, 75, 25);
    b_Struktura->setGeometry(400, 110, 75, 25);

    addLabel(QStringLiteral("Tablica"), 8, 140, ComboBox_Tables);
    ComboBox_Tables->setGeometry(8, 156, 249, 21);
    b_OpenTable->setGeometry(264, 154, 97, 25);
    b_SQL->setGeometry(400, 154, 75, 25);

    b_Commit->setGeometry(8, 186, 75, 25);
    b_Rollback->setGeometry(88, 186, 75, 25);
    b_Undo->setGeometry(168, 186, 75, 25);
    l_Pending->setGeometry(252, 190, 224, 17);
    l_Pending->setAccessibleName(QStringLiteral("Niezatwierdzone zmiany"));
    chb_compression->setGeometry(136, 114, 124, 17);
    chb_compression->setAccessibleName(chb_compression->text());
    chb_compression->setToolTip(
        QStringLiteral("Dane płyną do serwera i z serwera skompresowane (WireCompression): "
                       "pomaga na łączu o ograniczonej przepustowości (VPN, WAN), w szybkiej "
                       "sieci lokalnej tylko zajmuje procesor, a z bazą otwieraną bez serwera "
                       "nic nie robi. Działa od następnego otwarcia."));

    addLabel(QStringLiteral("Pamięć (MB)"), 400, 52, se_memory);
    se_memory->setGeometry(400, 68, 75, 21);
    se_memory->setRange(0, 1024 * 1024);
    se_memory->setSingleStep(64);
    se_memory->setSpecialValueText(QStringLiteral("auto"));
    se_memory->setToolTip(
        QStringLiteral("Ile pamięci mogą zająć pobrane wiersze wszystkich okien. Ponad nią "
                       "wiersze dalekie od bieżącego są zwalniane i czytane ponownie, gdy do "
                       "nich wrócić. \"auto\": ćwierć dostępnej pamięci, najwyżej 1 GB."));
    connect(se_memory, &QSpinBox::valueChanged, this,
            [](int megabytes) { RowMemoryBudget::setBytes(static_cast<size_t>(megabytes) << 20); });

    QWidget* order[] = {chb_loginprompt, fn_ib,    e_User,          e_Pass,      e_code,
                        b_open,          b_Close,  ComboBox_Tables, b_OpenTable, b_koniec,
                        b_SQL,           b_Commit, b_Rollback,      b_Undo,      b_Struktura,
                        chb_compression, se_memory};
    for (size_t i = 1; i < std::size(order); ++i) {
        setTabOrder(order[i - 1], order[i]);
    }
}

void TFormMain::setDataModule(TDM* dataModule) {
    if (dataModule_ != nullptr) {
        dataModule_->IBDatabase().transactionControl().setReopenWork({});
        disconnect(&dataModule_->IBDatabase().transactionControl(), nullptr, this, nullptr);
        disconnect(&dataModule_->IBDatabase(), nullptr, this, nullptr);
    }
    dataModule_ = dataModule;
    if (dataModule_ != nullptr) {
        // Windows whose rows must be read again up to their row after Zatwierdź, Wycofaj or
        // Cofnij (no key to start from) do it under one progress window, "Przerwij" stopping it.
        dataModule_->IBDatabase().transactionControl().setReopenWork([](const auto& reopen) {
            LongWork work(nullptr, QStringLiteral("Pobieranie wierszy"), QStringLiteral("Wiersze"));
            reopen(work.callback());
        });
        connect(&dataModule_->IBDatabase().transactionControl(), &TransactionControl::changed, this,
                &TFormMain::showTransaction);
        connect(&dataModule_->IBDatabase(), &Database::connectedChanged, this,
                &TFormMain::followConnection);
    }
    FormStorage1->setStore(dataModule != nullptr ? &dataModule->JvAppIniFileStorage() : nullptr);
    chb_loginpromptClick();
}

// The password is kept only in protected form. One that cannot be unprotected leaves the box
// empty and stays in the file until the user types in the box; a password that cannot be
// protected is not kept in the file (the box keeps it for the run). A refused key file is named
// once.
void TFormMain::addStoredProperties() {
    FormStorage1->addBoolean(
        QStringLiteral("chb_loginprompt.Checked"), [this] { return chb_loginprompt->isChecked(); },
        [this](bool checked) { chb_loginprompt->setChecked(checked); });
    FormStorage1->addString(
        QStringLiteral("e_User.Text"), [this] { return e_User->text(); },
        [this](const QString& text) { e_User->setText(text); });
    FormStorage1->addString(
        QStringLiteral("e_Pass.Text"),
        [this] {
            // A store that keeps nothing needs nothing sealed, nor a key file made for it.
            if (dataModule_->JvAppIniFileStorage().isReadOnly()) {
                return QString();
            }
            return dataModule_->passwordProtection().protectForStorage(
                e_Pass->text(), showDefaultError, e_Pass->isModified());
        },
        [this](const QString& stored) {
            e_Pass->setText(
                dataModule_->passwordProtection().restoreFromStorage(stored, showDefaultError));
        });
    FormStorage1->addString(
        QStringLiteral("fn_ib.Text"), [this] { return fn_ib->text(); },
        [this](const QString& text) { fn_ib->setText(text); });
    FormStorage1->addString(
        QStringLiteral("e_code.Text"), [this] { return e_code->currentText(); },
        [this](const QString& text) { e_code->setEditText(text); });
    // After the window's own settings, so the file keeps their order.
    FormStorage1->addBoolean(
        QStringLiteral("chb_compression.Checked"), [this] { return chb_compression->isChecked(); },
        [this](bool checked) { chb_compression->setChecked(checked); });
    FormStorage1->addString(
        QStringLiteral("se_memory.Value"), [this] { return QString::number(se_memory->value()); },
        [this](const QString& text) { se_memory->setValue(text.toInt()); });
}

void TFormMain::chb_loginpromptClick() {
    if (dataModule_ != nullptr) {
        dataModule_->IBDatabase().setLoginPrompt(chb_loginprompt->isChecked());
    }
}

void TFormMain::b_openClick() {
    runHandler([this] {
        b_open->setEnabled(false);
        try {
            Database& database = dataModule_->IBDatabase();
            QStringList parameters{QStringLiteral("user_name=") + e_User->text(),
                                   QStringLiteral("password=") + e_Pass->text()};
            if (!e_code->currentText().isEmpty()) {
                parameters << QStringLiteral("lc_ctype=") + e_code->currentText();
            }
            database.setParameters(parameters);
            database.setDatabaseName(fn_ib->text());
            database.setLoginPrompt(chb_loginprompt->isChecked());
            database.setWireCompression(chb_compression->isChecked());
            // The controls and the table list follow the connection as it opens.
            database.connect();
        } catch (...) {
            b_open->setEnabled(true);
            throw;
        }
    });
}

void TFormMain::fillTableList() {
    const QStringList names = readTableNames(dataModule_->IBDatabase());
    const QString shown = ComboBox_Tables->currentText();
    ComboBox_Tables->setUpdatesEnabled(false);
    ComboBox_Tables->clear();
    ComboBox_Tables->addItems(names);
    ComboBox_Tables->setEditText(shown);
    ComboBox_Tables->setUpdatesEnabled(true);
}

// The window shows the connection as it is, whichever window opened or closed it. Windows the
// closing connection closed open again at their rows with the next connection, once the
// statement that connected has run.
void TFormMain::followConnection(bool connected) {
    if (!connected) {
        showDisconnected();
        return;
    }
    b_open->setEnabled(false);
    b_Close->setEnabled(true);
    b_OpenTable->setEnabled(true);
    b_SQL->setEnabled(true);
    b_Struktura->setEnabled(true);
    setConnectedControls(true);
    runHandler([this] { fillTableList(); });
    QTimer::singleShot(0, this, &TFormMain::reopenClosedWindows);
}

// Nothing else may use the connection while a statement runs on it: the windows wait for it.
void TFormMain::reopenClosedWindows() {
    Database& database = dataModule_->IBDatabase();
    if (!database.isConnected()) {
        return;
    }
    if (database.isBusy()) {
        connect(
            &database, &Database::becameIdle, this,
            [this] { QTimer::singleShot(0, this, &TFormMain::reopenClosedWindows); },
            Qt::SingleShotConnection);
        return;
    }
    runHandler([&] { database.transactionControl().reopenClosedByDisconnect(); });
}

// Disconnects. Rows in editing are posted first, as leaving them would post them: one the
// server refuses stops the disconnect (false) with the server's words, the row still in editing
// for the user to put right or cancel. A commit that fails is shown with the server's text and
// the user either keeps the connection, with the transaction and every change in it (false), or
// discards the changes and the disconnect goes on. Any other error is passed on with the
// connection closed.
bool TFormMain::disconnectUnlessKept() {
    Database& database = dataModule_->IBDatabase();
    try {
        database.transactionControl().postEditingRows();
    } catch (const DatabaseError& error) {
        if (error.isConnectionLost()) {
            dropLostConnection(error);
            return true;
        }
        showDefaultError(QString::fromUtf8(error.what()));
        return false;
    }
    try {
        database.disconnect();
        return true;
    } catch (const std::exception& error) {
        if (!database.isConnected()) {
            throw;
        }
        if (const auto* failure = dynamic_cast<const DatabaseError*>(&error);
            failure != nullptr && failure->isConnectionLost()) {
            dropLostConnection(*failure);
            return true;
        }
        if (!discardAfterFailedCommit(QString::fromUtf8(error.what()), true)) {
            // The windows get their rows back, so that the user can put right what the server
            // refused.
            runHandler([&] { database.transactionControl().reopenClosedByDisconnect(); });
            return false;
        }
    }
    database.discard();
    return true;
}

bool TFormMain::discardAfterFailedCommit(const QString& error, bool closing) {
    const QString discarding =
        closing ? QStringLiteral("Odrzuć zmiany: wszystkie niezatwierdzone zmiany zostaną "
                                 "wycofane, a połączenie zamknięte.")
                : QStringLiteral("Odrzuć zmiany: wszystkie niezatwierdzone zmiany zostaną "
                                 "wycofane.");
    const int answer = dialogs().choose(
        applicationTitle(),
        QStringLiteral("Nie udało się zatwierdzić zmian w bazie danych:\n\n%1\n\n"
                       "Zostaw połączenie: połączenie pozostaje otwarte, a zmiany czekają "
                       "w transakcji; usuń przyczynę i spróbuj ponownie.\n%2")
            .arg(error, discarding),
        MessageIcon::Warning, {keepConnectionAnswer(), discardChangesAnswer()});
    return answer == 1;
}

void TFormMain::unlessConnectionLost(const std::function<void()>& work) {
    try {
        work();
    } catch (const DatabaseError& error) {
        if (!error.isConnectionLost()) {
            throw;
        }
        dropLostConnection(error);
    }
}

// Nothing of the lost connection's transaction is left to commit or keep: the user learns that
// the changes waiting in it are gone, and this side closes the connection too, so that "Otwórz"
// can start a new one.
void TFormMain::dropLostConnection(const DatabaseError& error) {
    try {
        dataModule_->IBDatabase().discard();
    } catch (const std::exception&) {
        // The detach fails on a lost connection; the connection is closed all the same.
    }
    showDisconnected();
    dialogs().message(applicationTitle(),
                      QStringLiteral("Połączenie z bazą danych zostało przerwane:\n\n%1\n\n"
                                     "Niezatwierdzone zmiany przepadły; połączenie zamknięto.")
                          .arg(error.message()),
                      MessageIcon::Error);
}

void TFormMain::showDisconnected() {
    b_open->setEnabled(true);
    b_Close->setEnabled(false);
    b_OpenTable->setEnabled(false);
    b_SQL->setEnabled(false);
    b_Struktura->setEnabled(false);
    setConnectedControls(false);
    ComboBox_Tables->clear();
    ComboBox_Tables->setEditText(QString::fromUtf8(tableBoxPrompt));
}

void TFormMain::setConnectedControls(bool connected) {
    b_Commit->setEnabled(connected);
    b_Rollback->setEnabled(connected);
    showTransaction();
}

// The waiting changes and the step "Cofnij" takes back, as they are now.
void TFormMain::showTransaction() {
    if (dataModule_ == nullptr) {
        return;
    }
    const TransactionControl& control = dataModule_->IBDatabase().transactionControl();
    const bool connected = dataModule_->IBDatabase().isConnected();
    l_Pending->setText(connected && control.pendingChanges() > 0
                           ? QStringLiteral("Niezatwierdzone zmiany: %1, od %2")
                                 .arg(control.pendingChanges())
                                 .arg(control.pendingSince().toString(QStringLiteral("HH:mm")))
                           : QString());
    b_Undo->setEnabled(connected && control.canUndo());
    b_Undo->setToolTip(control.undoDescription());
}

void TFormMain::b_CommitClick() {
    runHandler([this] {
        unlessConnectionLost([this] {
            TransactionControl& control = dataModule_->IBDatabase().transactionControl();
            // A row that cannot be posted stops here, with its own error and the news that the
            // commit did not happen.
            try {
                control.postEditingRows();
            } catch (const DatabaseError& error) {
                if (error.isConnectionLost()) {
                    throw;
                }
                showErrorMessage(QStringLiteral("Nic nie zatwierdzono: nie udało się zapisać "
                                                "edytowanego wiersza.\n") +
                                 error.message());
                return;
            }
            try {
                control.commit();
            } catch (const ReopenFailure&) {
                // Committed: only a window could not show its rows again.
                throw;
            } catch (const DatabaseError& error) {
                if (error.isConnectionLost()) {
                    throw;
                }
                if (discardAfterFailedCommit(QString::fromUtf8(error.what()), false)) {
                    control.rollback();
                }
            }
        });
    });
}

void TFormMain::b_RollbackClick() {
    runHandler([this] {
        const int answer = dialogs().choose(
            applicationTitle(),
            QStringLiteral("Wycofać wszystkie zmiany od ostatniego zatwierdzenia?"),
            MessageIcon::None, {QStringLiteral("No"), QStringLiteral("Yes")});
        if (answer == 1) {
            unlessConnectionLost(
                [this] { dataModule_->IBDatabase().transactionControl().rollback(); });
        }
    });
}

void TFormMain::b_UndoClick() {
    runHandler([this] {
        unlessConnectionLost([this] { dataModule_->IBDatabase().transactionControl().undo(); });
    });
}

void TFormMain::b_CloseClick() {
    b_Close->setEnabled(false);
    try {
        if (!disconnectUnlessKept()) {
            b_Close->setEnabled(true);
            return;
        }
    } catch (const std::exception&) {
        // Closing fails silently; the connection is closed all the same, and the window
        // followed it.
        return;
    }
}

void TFormMain::b_OpenTableClick() {
    openTableEditor(ComboBox_Tables->currentText());
}

void TFormMain::openTableEditor(const QString& name) {
    TFormTablica* window = nullptr;
    try {
        window = new TFormTablica(dataModule_->IBDatabase(), &dataModule_->JvAppIniFileStorage());
        windows_->adopt(window);
        window->IBTable->setTableName(name);
    } catch (const std::exception&) {
        delete window;
        showPlainMessage(QStringLiteral("Nie udało się ..."));
        return;
    }
    try {
        window->FormStorageTablica->setAppStoragePath(name);
        window->openTable();
        window->setWindowTitle(QString::fromUtf8(TFormTablica::captionTemplate).arg(name));
        window->placeCentredOn(this);
        window->show();
    } catch (const std::exception& error) {
        window->deleteLater();
        // The server's words beneath say why: a missing table, a right not granted, a lock.
        showPlainMessage(QStringLiteral("Nie otworzono tablicy \"%1\"").arg(name) +
                         QLatin1Char('\n') + QString::fromUtf8(error.what()));
    }
}

void TFormMain::b_SQLClick() {
    openSqlWindow();
}

void TFormMain::b_StrukturaClick() {
    auto* window =
        new TFormStruktura(dataModule_->IBDatabase(), &dataModule_->JvAppIniFileStorage());
    windows_->adopt(window);
    window->setTableEditorOpener([this](const QString& name) { openTableEditor(name); });
    window->setSqlWindowOpener([this](const QString& text) {
        if (TForm_kwSQL* sqlWindow = openSqlWindow()) {
            sqlWindow->Memo_SQL->setPlainText(text);
        }
    });
    try {
        window->readStructure();
    } catch (const std::exception& error) {
        window->deleteLater();
        showDefaultError(QString::fromUtf8(error.what()));
        return;
    }
    window->show();
}

TForm_kwSQL* TFormMain::openSqlWindow() {
    try {
        auto* window =
            new TForm_kwSQL(dataModule_->IBDatabase(), &dataModule_->JvAppIniFileStorage());
        windows_->adopt(window);
        window->setMemoEditorOpener(
            [store = &dataModule_->JvAppIniFileStorage()](QWidget* parent, DatasetModel& source,
                                                          int column, const QString& tableName) {
                BlobColumnWork(store).openMemoEditor(parent, source, column, tableName);
            });
        QStringList names;
        for (int i = 0; i < ComboBox_Tables->count(); ++i) {
            names << ComboBox_Tables->itemText(i);
        }
        window->setTableNames(names);
        window->show();
        return window;
    } catch (const std::exception&) {
        // Opening an SQL window fails without a word.
        return nullptr;
    }
}

void TFormMain::b_koniecClick() {
    close();
}

void TFormMain::endSession() {
    if (dataModule_ != nullptr) {
        Database& database = dataModule_->IBDatabase();
        if (database.isBusy()) {
            // A statement runs on the server: it is cancelled, and the end waits for it.
            database.cancelOperation();
            QTimer::singleShot(100, this, &TFormMain::endSession);
            return;
        }
        if (database.isConnected()) {
            try {
                // Nobody is left to put a refused row right: that row alone is lost.
                database.transactionControl().postEditingRowsOrDrop([](const DatabaseError& error) {
                    std::fprintf(stderr,
                                 "Lumbra: a row being edited could not be posted and is lost: %s\n",
                                 error.what());
                });
                try {
                    database.transactionControl().commit();
                } catch (const ReopenFailure&) {
                    // Committed all the same; the windows close with the connection.
                }
                database.disconnect();
            } catch (const std::exception& error) {
                std::fprintf(stderr, "Lumbra: the changes were rolled back: %s\n", error.what());
                try {
                    database.discard();
                } catch (const std::exception& detachError) {
                    std::fprintf(stderr, "Lumbra: %s\n", detachError.what());
                }
            }
        }
    }
    close();
}

// The program ends only once the connection is closed: after a commit, or after the user chose
// to discard the changes.
void TFormMain::closeEvent(QCloseEvent* event) {
    try {
        if (dataModule_ != nullptr && dataModule_->IBDatabase().isConnected() &&
            !disconnectUnlessKept()) {
            event->ignore();
            return;
        }
    } catch (const std::exception& error) {
        // The connection is dropped all the same; closing again ends the program.
        event->ignore();
        showDefaultError(QString::fromUtf8(error.what()));
        return;
    }
    event->accept();
    emit closed();
}
