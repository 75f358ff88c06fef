#pragma once

#include <QWidget>

#include <functional>

class DatabaseError;
class FileNameEdit;
class QCheckBox;
class QSpinBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class OwnedWindows;
class TDM;
class TForm_kwSQL;
class WindowSettings;

// The main window: connects and disconnects the shared connection, lists the user tables and
// opens table editor and SQL windows. Closing it ends the program.
class TFormMain : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* tableBoxPrompt = "<wybierz tablice>";
    // The answers offered when the commit of a disconnect fails.
    static QString keepConnectionAnswer() { return QStringLiteral("Zostaw połączenie"); }
    static QString discardChangesAnswer() { return QStringLiteral("Odrzuć zmiany"); }

    explicit TFormMain(QWidget* parent = nullptr);

    // Completes the link to the data module, which is created after this window.
    void setDataModule(TDM* dataModule);
    // Where the windows this window opens belong; they outlive it only until the program ends.
    void setWindowOwner(OwnedWindows* windows) { windows_ = windows; }

    QCheckBox* const chb_loginprompt;
    FileNameEdit* const fn_ib;
    QLineEdit* const e_User;
    QLineEdit* const e_Pass;
    QComboBox* const e_code;
    QPushButton* const b_open;
    QPushButton* const b_Close;
    QComboBox* const ComboBox_Tables;
    QPushButton* const b_OpenTable;
    QPushButton* const b_koniec;
    QPushButton* const b_SQL;
    // The shared transaction at the user's hand, and what waits in it.
    QPushButton* const b_Commit;
    QPushButton* const b_Rollback;
    QPushButton* const b_Undo;
    QLabel* const l_Pending;
    // The database's structure: its objects, their pages and DDL.
    QPushButton* const b_Struktura;
    // Wire compression for the next connection to a server.
    QCheckBox* const chb_compression;
    // The memory budget of fetched rows in MB; 0 (shown as "auto") is a quarter of the memory
    // available, at most 1 GB.
    QSpinBox* const se_memory;
    WindowSettings* const FormStorage1;

signals:
    // The window granted a close request: the program ends.
    void closed();

public slots:
    void b_openClick();
    void b_CloseClick();
    void b_OpenTableClick();
    void b_SQLClick();
    void b_StrukturaClick();
    void b_koniecClick();
    void chb_loginpromptClick();
    void b_CommitClick();
    void b_RollbackClick();
    void b_UndoClick();
    // The session ends with nobody to ask (a signal, the desktop's logout): as "Koniec", but a
    // commit that fails is rolled back and its reason written to standard error.
    void endSession();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void openTableEditor(const QString& name);
    // A new SQL window, shown; nothing when it could not be made.
    TForm_kwSQL* openSqlWindow();
    void layOutControls();
    void fillTableList();
    bool disconnectUnlessKept();
    // Asks whether to keep the changes a refused commit left waiting; true to discard them.
    bool discardAfterFailedCommit(const QString& error, bool closing);
    // Runs work on the connection; when the connection turns out to be lost, drops it.
    void unlessConnectionLost(const std::function<void()>& work);
    void dropLostConnection(const DatabaseError& error);
    void followConnection(bool connected);
    void reopenClosedWindows();
    void showDisconnected();
    void showTransaction();
    void setConnectedControls(bool connected);
    QLabel* addLabel(const QString& text, int x, int y, QWidget* buddy);

    void addStoredProperties();

    TDM* dataModule_ = nullptr;
    OwnedWindows* windows_ = nullptr;
};
