#pragma once

#include "ui/DialogService.h"

#include <deque>
#include <functional>
#include <optional>
#include <vector>

// A dialog service for tests: answers each dialog from a script and records what was asked.
// While one exists it is the current service.
class ScriptedDialogs : public DialogService {
public:
    struct Asked {
        enum Kind {
            Message,
            Confirm,
            Choice,
            Columns,
            Login,
            OpenFile,
            SaveFile,
            Font,
            Printer,
            Modal
        } kind;
        QString title;
        QString text;
        MessageIcon icon = MessageIcon::None;
        QString databaseName;
        QString userName;
        FileDialogRequest file;
        ColumnChoice columns;
        QFont font;
        // The answers a choice offered.
        QStringList answers;
    };

    ScriptedDialogs();
    ~ScriptedDialogs() override;

    void answerConfirm(bool answer) { confirms_.push_back(answer); }
    // The index of the answer picked in the next choice.
    void answerChoice(int answer) { choices_.push_back(answer); }
    void answerColumns(std::optional<std::vector<bool>> answer) { columns_.push_back(answer); }
    void answerLogin(std::optional<LoginCredentials> answer) { logins_.push_back(answer); }
    void answerOpenFile(std::optional<QString> answer) { files_.push_back(answer); }
    void answerSaveFile(std::optional<QString> answer) { files_.push_back(answer); }
    void answerFont(std::optional<QFont> answer) { fonts_.push_back(answer); }
    // Sets the printer up (a PDF file, say) as the user would; nothing means "cancelled".
    void answerPrinter(std::function<void(QPrinter&)> setUp) { printers_.push_back(setUp); }
    // What the user does while a modal window of the program is open; it closes afterwards.
    void whileModal(std::function<void(QDialog&)> user) { modals_.push_back(std::move(user)); }
    // Forgets what was planned for modal windows that did not open.
    void forgetModals() { modals_.clear(); }

    const std::vector<Asked>& asked() const { return asked_; }
    // The texts of the message boxes shown so far.
    QStringList messages() const;
    void clear() { asked_.clear(); }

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

private:
    std::vector<Asked> asked_;
    std::deque<bool> confirms_;
    std::deque<int> choices_;
    std::deque<std::optional<std::vector<bool>>> columns_;
    std::deque<std::optional<LoginCredentials>> logins_;
    std::deque<std::optional<QString>> files_;
    std::deque<std::function<void(QDialog&)>> modals_;
    std::deque<std::optional<QFont>> fonts_;
    std::deque<std::function<void(QPrinter&)>> printers_;
};
