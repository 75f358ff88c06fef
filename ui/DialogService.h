#pragma once

#include "db/ConnectionParameters.h"

#include <QString>

class QDialog;
class QPrinter;
#include <QStringList>

#include <QFont>
#include <QPoint>

#include <optional>
#include <vector>

enum class MessageIcon { None, Error, Warning };

// What an open or save dialog is asked to show.
struct FileDialogRequest {
    QString title;
    // Filters in Qt's form, "InterBase (*.gdb)"; the dialog shows only their names.
    QStringList filters;
    int selectedFilter = 0;
    QString directory;
    QString fileName;
    // Save dialogs: appended to a name typed without an extension.
    QString defaultSuffix;
    bool confirmOverwrite = false;
    // Save dialogs: ask before a file is created that does not exist yet.
    bool confirmCreate = false;
};

// The column chooser's question: every column's title and whether it is shown, and where the
// chooser is to appear (global coordinates of its top-left corner).
struct ColumnChoice {
    QStringList titles;
    std::vector<bool> visible;
    QPoint position;
};

// Every modal dialog of the program goes through the current dialog service, so that the real
// program shows Qt's dialogs and a test can answer them and see what was asked.
class DialogService {
public:
    virtual ~DialogService() = default;

    // A modal box with one OK button.
    virtual void message(const QString& title, const QString& text, MessageIcon icon) = 0;
    // A confirmation with OK and Cancel; true for OK.
    virtual bool confirm(const QString& title, const QString& text) = 0;
    // A question answered by one of `answers`, each a button; the index of the one pressed. The
    // first answer is the default and also what Esc or closing the box gives.
    virtual int choose(const QString& title, const QString& text, MessageIcon icon,
                       const QStringList& answers) = 0;
    // The column chooser; the columns to show, or nothing when it was closed without OK.
    virtual std::optional<std::vector<bool>> chooseColumns(const ColumnChoice& choice) = 0;
    // The "Database Login" dialog; nothing when it was cancelled.
    virtual std::optional<LoginCredentials> login(const QString& databaseName,
                                                  const QString& userName) = 0;
    // An open-file dialog for an existing file; nothing when it was cancelled.
    virtual std::optional<QString> openFileName(const FileDialogRequest& request) = 0;
    // A save-file dialog; nothing when it was cancelled.
    virtual std::optional<QString> saveFileName(const FileDialogRequest& request) = 0;
    // A font dialog offering fixed-pitch scalable fonts; nothing when it was cancelled.
    virtual std::optional<QFont> chooseFont(const QFont& initial) = 0;
    // The print dialog for `printer`; false when it was cancelled.
    virtual bool choosePrinter(QPrinter& printer) = 0;
    // Shows one of the program's own modal windows until it closes.
    virtual void showModal(QDialog& window) = 0;

    static DialogService& current();
    // Makes `service` the current one until it is uninstalled; nullptr restores the real one.
    static void install(DialogService* service);
};

inline DialogService& dialogs() {
    return DialogService::current();
}
