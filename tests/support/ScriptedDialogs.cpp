/*
 * Stands in for the program's dialogs: a call first appends what it was asked to asked_, then
 * takes the oldest answer from the queue for its kind of dialog. Answers must therefore be queued
 * before the code under test opens the dialog, in the order it will ask. Message boxes need no
 * answer, while open and save dialogs share one queue, so their answers must be planned in one
 * common order.
 */
#include "ScriptedDialogs.h"

#include <QDialog>

#include <gtest/gtest.h>

ScriptedDialogs::ScriptedDialogs() {
    DialogService::install(this);
}

ScriptedDialogs::~ScriptedDialogs() {
    // This installs null rather than an earlier service, so two of these objects should not
    // overlap.
    DialogService::install(nullptr);
}

QStringList ScriptedDialogs::messages() const {
    QStringList texts;
    for (const Asked& dialog : asked_) {
        if (dialog.kind == Asked::Message) {
            texts << dialog.text;
        }
    }
    return texts;
}

namespace {

// The next scripted answer, or `otherwise` with a test failure when none is left.
template <typename T>
T next(std::deque<T>& answers, const char* dialog, T otherwise) {
    // A queued std::nullopt is an answer, so a planned cancel passes; only an empty queue fails
    // the test, and the caller still gets a value to go on with.
    if (answers.empty()) {
        ADD_FAILURE() << "unexpected " << dialog;
        return otherwise;
    }
    T answer = std::move(answers.front());
    answers.pop_front();
    return answer;
}

} // namespace

void ScriptedDialogs::message(const QString& title, const QString& text, MessageIcon icon) {
    // The values fill Asked by position, in the order its fields are declared, so a field added in
    // the middle shifts them in all these calls.
    asked_.push_back({Asked::Message, title, text, icon, {}, {}, {}, {}, {}, {}});
}

bool ScriptedDialogs::confirm(const QString& title, const QString& text) {
    asked_.push_back({Asked::Confirm, title, text, MessageIcon::None, {}, {}, {}, {}, {}, {}});
    return next(confirms_, "confirmation", false);
}

int ScriptedDialogs::choose(const QString& title, const QString& text, MessageIcon icon,
                            const QStringList& answers) {
    Asked asked{Asked::Choice, title, text, icon, {}, {}, {}, {}, {}, answers};
    asked_.push_back(asked);
    // The index is not checked against answers; with nothing queued it is 0, the first one.
    return next(choices_, "choice", 0);
}

std::optional<std::vector<bool>> ScriptedDialogs::chooseColumns(const ColumnChoice& choice) {
    asked_.push_back({Asked::Columns, {}, {}, MessageIcon::None, {}, {}, {}, choice, {}, {}});
    return next(columns_, "column chooser", std::optional<std::vector<bool>>());
}

std::optional<LoginCredentials> ScriptedDialogs::login(const QString& databaseName,
                                                       const QString& userName) {
    asked_.push_back(
        {Asked::Login, {}, {}, MessageIcon::None, databaseName, userName, {}, {}, {}, {}});
    return next(logins_, "login dialog", std::optional<LoginCredentials>());
}

std::optional<QString> ScriptedDialogs::openFileName(const FileDialogRequest& request) {
    asked_.push_back(
        {Asked::OpenFile, request.title, {}, MessageIcon::None, {}, {}, request, {}, {}, {}});
    return next(files_, "open-file dialog", std::optional<QString>());
}

std::optional<QString> ScriptedDialogs::saveFileName(const FileDialogRequest& request) {
    asked_.push_back(
        {Asked::SaveFile, request.title, {}, MessageIcon::None, {}, {}, request, {}, {}, {}});
    return next(files_, "save-file dialog", std::optional<QString>());
}

std::optional<QFont> ScriptedDialogs::chooseFont(const QFont& initial) {
    Asked asked{Asked::Font, {}, {}, MessageIcon::None, {}, {}, {}, {}, initial, {}};
    asked_.push_back(asked);
    return next(fonts_, "font dialog", std::optional<QFont>());
}

void ScriptedDialogs::showModal(QDialog& window) {
    asked_.push_back(
        {Asked::Modal, window.windowTitle(), {}, MessageIcon::None, {}, {}, {}, {}, {}, {}});
    // show() does not block as exec() would, so the scripted user runs right here and close()
    // follows once it returns. A queued empty function just shows and closes the window.
    const auto user = next(modals_, "modal window", std::function<void(QDialog&)>());
    window.show();
    if (user) {
        user(window);
    }
    window.close();
}

bool ScriptedDialogs::choosePrinter(QPrinter& printer) {
    asked_.push_back({Asked::Printer, {}, {}, MessageIcon::None, {}, {}, {}, {}, {}, {}});
    const auto setUp = next(printers_, "print dialog", std::function<void(QPrinter&)>());
    // Empty means cancelled, whether it was queued or came from an exhausted queue; the latter has
    // also failed the test.
    if (!setUp) {
        return false;
    }
    setUp(printer);
    return true;
}
