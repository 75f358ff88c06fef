#pragma once

#include "ui/DialogService.h"

// The dialogs the user sees: Qt's message boxes and Qt's own (not the platform's) file dialogs,
// so that titles, filters and options are exactly as the program asks.
class QtDialogService : public DialogService {
public:
    void message(const QString& title, const QString& text, MessageIcon icon) override;
    bool confirm(const QString& title, const QString& text) override;
    int choose(const QString& title, const QString& text, MessageIcon icon,
               const QStringList& answers) override;
    std::optional<std::vector<bool>> chooseColumns(const ColumnChoice& choice) override;
    std::optional<LoginCredentials> login(const QString& databaseName,
                                          const QString& userName) override;
    std::optional<QString> openFileName(const FileDialogRequest& request) override;
    std::optional<QString> saveFileName(const FileDialogRequest& request) override;
    std::optional<QFont> chooseFont(const QFont& initial) override;
    bool choosePrinter(QPrinter& printer) override;
    void showModal(QDialog& window) override;
};
