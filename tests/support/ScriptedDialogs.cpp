#include "ScriptedDialogs.h"

#include <gtest/gtest.h>

ScriptedDialogs::ScriptedDialogs() {
    DialogService::install(this);
}

ScriptedDialogs::~ScriptedDialogs() {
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

void ScriptedDialogs::message(const QString& title, const QString& text, MessageIcon icon) {
    asked_.push_back({Asked::Message, title, text, icon, {}, {}, {}});
}

std::optional<LoginCredentials> ScriptedDialogs::login(const QString& databaseName,
                                                       const QString& userName) {
    asked_.push_back({Asked::Login, {}, {}, MessageIcon::None, databaseName, userName, {}});
    if (logins_.empty()) {
        ADD_FAILURE() << "unexpected login dialog";
        return std::nullopt;
    }
    auto answer = logins_.front();
    logins_.pop_front();
    return answer;
}

std::optional<QString> ScriptedDialogs::openFileName(const FileDialogRequest& request) {
    asked_.push_back({Asked::OpenFile, request.title, {}, MessageIcon::None, {}, {}, request});
    if (files_.empty()) {
        ADD_FAILURE() << "unexpected open-file dialog";
        return std::nullopt;
    }
    auto answer = files_.front();
    files_.pop_front();
    return answer;
}
