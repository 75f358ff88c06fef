#pragma once

#include "db/ConnectionParameters.h"

#include <QDialog>

class QLineEdit;

// "Database Login": the database name, then the user name (pre-filled) and the password.
class LoginDialog : public QDialog {
    Q_OBJECT

public:
    LoginDialog(const QString& databaseName, const QString& userName, QWidget* parent = nullptr);

    LoginCredentials credentials() const;
    QLineEdit* userNameEdit() const { return userName_; }
    QLineEdit* passwordEdit() const { return password_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* userName_;
    QLineEdit* password_;
};
