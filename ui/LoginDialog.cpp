/*
 * Asks for a user name and password for a named database. The constructor builds the whole form
 * and wires the buttons to accept() and reject(), showEvent() centres the window, and
 * credentials() reads the two fields as they stand at the time of the call.
 */
#include "ui/LoginDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// The server keeps user names and passwords of at most 31 characters.
constexpr int maximumLength = 31;

} // namespace

// The password starts empty. Focus goes to the first field that still needs typing: the user name
// if none was given, otherwise the password.
LoginDialog::LoginDialog(const QString& databaseName, const QString& userName, QWidget* parent)
    : QDialog(parent), userName_(new QLineEdit(userName, this)), password_(new QLineEdit(this)) {
    setWindowTitle(QStringLiteral("Database Login"));
    setModal(true);

    auto* databaseLabel = new QLabel(QStringLiteral("Database:"), this);
    auto* databaseValue = new QLabel(databaseName, this);
    databaseValue->setAccessibleName(QStringLiteral("Database"));
    databaseValue->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* databaseRow = new QFormLayout;
    databaseRow->addRow(databaseLabel, databaseValue);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    // Also cuts a longer name that was passed in, since QLineEdit truncates the text it already
    // holds.
    userName_->setMaxLength(maximumLength);
    userName_->setAccessibleName(QStringLiteral("User Name"));
    password_->setMaxLength(maximumLength);
    password_->setEchoMode(QLineEdit::Password);
    // A "*" for every character typed, whatever the style's own mask.
    password_->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    password_->setAccessibleName(QStringLiteral("Password"));
    auto* credentialsForm = new QFormLayout;
    auto* userLabel = new QLabel(QStringLiteral("&User Name:"), this);
    // A label's & shortcut moves the focus to its buddy, so Alt+U works only with this link.
    userLabel->setBuddy(userName_);
    auto* passwordLabel = new QLabel(QStringLiteral("&Password:"), this);
    passwordLabel->setBuddy(password_);
    credentialsForm->addRow(userLabel, userName_);
    credentialsForm->addRow(passwordLabel, password_);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(databaseRow);
    layout->addWidget(line);
    layout->addLayout(credentialsForm);
    layout->addWidget(buttons);
    // Keeps the dialog at the size its contents ask for; the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    (userName_->text().isEmpty() ? userName_ : password_)->setFocus();
}

LoginCredentials LoginDialog::credentials() const {
    return {userName_->text(), password_->text()};
}

// Runs on each showing, after the base class. It works with the frame, title bar included, because
// move() places the frame's corner. On an available area of 1920 x 1040 at the origin, a 300 x 200
// frame goes to 810, 420.
void LoginDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}
