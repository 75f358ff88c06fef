/*
 * Checks LoginDialog's labels, limits, starting focus and results, driving it with real key
 * events. The tests that depend on focus show the dialog and wait until its window is active
 * before they go on, since Qt reports a focus widget only for an active window.
 */
#include "ui/LoginDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Children are found in the order they were added to their parent, so comparing the list also
// checks the order of the labels.
QStringList labelTexts(const QWidget& dialog) {
    QStringList texts;
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        texts << label->text();
    }
    return texts;
}

// The text is compared with its "&" mnemonic included. Returns null when no button matches, so
// callers assert on it before use.
QPushButton* button(const QWidget& dialog, const QString& text) {
    for (QPushButton* candidate : dialog.findChildren<QPushButton*>()) {
        if (candidate->text() == text) {
            return candidate;
        }
    }
    return nullptr;
}

} // namespace

TEST(LoginDialog, ShowsTheDatabaseAndAsksForUserAndPassword) {
    LoginDialog dialog("srv:/data/sklep.fdb", "SYSDBA");
    EXPECT_EQ(dialog.windowTitle(), "Database Login");
    EXPECT_TRUE(dialog.isModal());
    EXPECT_EQ(labelTexts(dialog),
              QStringList({"Database:", "srv:/data/sklep.fdb", "&User Name:", "&Password:"}));
    EXPECT_EQ(dialog.userNameEdit()->text(), "SYSDBA");
    EXPECT_EQ(dialog.userNameEdit()->maxLength(), 31);
    EXPECT_EQ(dialog.passwordEdit()->text(), "");
    EXPECT_EQ(dialog.passwordEdit()->maxLength(), 31);
    EXPECT_EQ(dialog.passwordEdit()->echoMode(), QLineEdit::Password);
    ASSERT_NE(button(dialog, "&OK"), nullptr);
    ASSERT_NE(button(dialog, "Cancel"), nullptr);
    EXPECT_TRUE(button(dialog, "&OK")->isDefault());
}

// With "SYSDBA" filled in, only the password is left to type; with an empty name, typing has to
// start there.
TEST(LoginDialog, FocusIsOnThePasswordUnlessTheUserNameIsEmpty) {
    for (const auto& [user, expectPassword] : {std::pair{"SYSDBA", true}, {"", false}}) {
        LoginDialog dialog("db.fdb", user);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        QWidget* expected = expectPassword ? dialog.passwordEdit() : dialog.userNameEdit();
        EXPECT_EQ(QApplication::focusWidget(), expected) << user;
    }
}

TEST(LoginDialog, TypedCredentialsComeBackOnOkAndEscCancels) {
    LoginDialog dialog("db.fdb", "SYSDBA");
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    // The space is part of the password, making 11 characters, the number of asterisks expected
    // below.
    QTest::keyClicks(dialog.passwordEdit(), "tajne haslo");
    // Return in the line edit presses the dialog's default button, which is OK.
    QTest::keyClick(dialog.passwordEdit(), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.credentials().userName, "SYSDBA");
    EXPECT_EQ(dialog.credentials().password, "tajne haslo");
    // The box shows a "*" for each character typed.
    EXPECT_EQ(dialog.passwordEdit()->displayText(), QString(11, '*'));

    // A new dialog, as the first one already holds its Accepted result.
    LoginDialog cancelled("db.fdb", "SYSDBA");
    cancelled.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&cancelled));
    QTest::keyClick(cancelled.passwordEdit(), Qt::Key_Escape);
    EXPECT_EQ(cancelled.result(), QDialog::Rejected);
}
