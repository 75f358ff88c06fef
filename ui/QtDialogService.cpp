/*
 * Puts messages and questions to the user in blocking Qt dialogs and hands back the answers as
 * plain values. The dialogs built here live on the stack, take the active window as parent and run
 * through exec(), so a method returns only after the user has answered. A dismissed dialog gives
 * an empty optional, false or, in choose(), the index 0. Both file name methods share
 * askFileName(), and only saving adds a question about creating a new file.
 */
#include "ui/QtDialogService.h"

#include "ui/ColumnChooser.h"
#include "ui/LoginDialog.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QShortcut>

#include <algorithm>

namespace {

QMessageBox::Icon boxIcon(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Error:
        return QMessageBox::Critical;
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

void QtDialogService::message(const QString& title, const QString& text, MessageIcon icon) {
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(title);
    box.setText(text);
    box.setIcon(boxIcon(icon));
    box.setStandardButtons(QMessageBox::Ok);
    // Ctrl+C copies the message, so that an error can be pasted into a report.
    QObject::connect(new QShortcut(QKeySequence::Copy, &box), &QShortcut::activated, &box,
                     [&box] { QApplication::clipboard()->setText(box.text()); });
    box.exec();
}

bool QtDialogService::confirm(const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Ok | QMessageBox::Cancel,
                    QApplication::activeWindow());
    // Enter confirms at once; Escape or the close box counts as Cancel and gives false.
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok;
}

int QtDialogService::choose(const QString& title, const QString& text, MessageIcon icon,
                            const QStringList& answers) {
    QMessageBox box(boxIcon(icon), title, text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    // Kept in the order of answers, so that the clicked button's position is the result.
    std::vector<QAbstractButton*> buttons;
    for (const QString& answer : answers) {
        // The first answer is the way out: it gets the reject role here and becomes both the
        // default and the escape button below. With {"Back", "Save", "Discard"}, Escape gives 0
        // and Discard 2.
        buttons.push_back(box.addButton(answer, buttons.empty() ? QMessageBox::RejectRole
                                                                : QMessageBox::AcceptRole));
    }
    if (!buttons.empty()) {
        box.setDefaultButton(qobject_cast<QPushButton*>(buttons.front()));
        box.setEscapeButton(buttons.front());
    }
    box.exec();
    const auto pressed = std::find(buttons.begin(), buttons.end(), box.clickedButton());
    return pressed == buttons.end() ? 0 : static_cast<int>(pressed - buttons.begin());
}

std::optional<std::vector<bool>> QtDialogService::chooseColumns(const ColumnChoice& choice) {
    ColumnChooser chooser(choice, QApplication::activeWindow());
    // An empty optional means the dialog was dismissed, which a caller can tell from a list with
    // every column hidden.
    if (chooser.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return chooser.visibleColumns();
}

std::optional<LoginCredentials> QtDialogService::login(const QString& databaseName,
                                                       const QString& userName) {
    LoginDialog dialog(databaseName, userName, QApplication::activeWindow());
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.credentials();
}

namespace {

// Qt's own file dialog, with titles, filters and options exactly as asked.
std::optional<QString> askFileName(const FileDialogRequest& request, QFileDialog::AcceptMode mode) {
    QFileDialog dialog(QApplication::activeWindow(), request.title, request.directory);
    QFileDialog::Options options =
        QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails;
    if (!request.confirmOverwrite) {
        options |= QFileDialog::DontConfirmOverwrite;
    }
    // Options go first because choosing Qt's own dialog over the native one decides how the later
    // settings are applied.
    dialog.setOptions(options);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                       : QFileDialog::AnyFile);
    dialog.setNameFilters(request.filters);
    // An index outside the list is skipped: with three filters, 0 to 2 are applied, while -1 or 3
    // leaves Qt's own choice.
    if (request.selectedFilter >= 0 && request.selectedFilter < request.filters.size()) {
        dialog.selectNameFilter(request.filters.at(request.selectedFilter));
    }
    dialog.setDefaultSuffix(request.defaultSuffix);
    if (!request.fileName.isEmpty()) {
        dialog.selectFile(request.fileName);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().constFirst();
}

} // namespace

std::optional<QString> QtDialogService::openFileName(const FileDialogRequest& request) {
    return askFileName(request, QFileDialog::AcceptOpen);
}

std::optional<QString> QtDialogService::saveFileName(const FileDialogRequest& request) {
    const std::optional<QString> chosen = askFileName(request, QFileDialog::AcceptSave);
    // Asked only for an accepted name that is not on disk yet. Any answer but Yes, closing the box
    // included, gives no name. The separators are changed for display, while the returned path
    // stays as chosen.
    if (chosen && request.confirmCreate && !QFileInfo::exists(*chosen)) {
        const auto answer = QMessageBox::question(
            QApplication::activeWindow(), request.title,
            QStringLiteral("%1\nThis file does not exist.\nDo you want to create it?")
                .arg(QDir::toNativeSeparators(*chosen)));
        if (answer != QMessageBox::Yes) {
            return std::nullopt;
        }
    }
    return chosen;
}

void QtDialogService::showModal(QDialog& window) {
    // The result code is not passed on; the window outlives this call, so the caller can still
    // read its result().
    window.exec();
}

std::optional<QFont> QtDialogService::chooseFont(const QFont& initial) {
    QFontDialog dialog(initial, QApplication::activeWindow());
    dialog.setOptions(QFontDialog::DontUseNativeDialog | QFontDialog::MonospacedFonts |
                      QFontDialog::ScalableFonts);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.selectedFont();
}

bool QtDialogService::choosePrinter(QPrinter& printer) {
    // The dialog works on the caller's printer object, so the settings chosen are found there and
    // only yes or no is returned.
    QPrintDialog dialog(&printer, QApplication::activeWindow());
    return dialog.exec() == QDialog::Accepted;
}
