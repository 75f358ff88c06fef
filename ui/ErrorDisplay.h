#pragma once

#include <QString>

#include <exception>
#include <utility>

// The application's title: the executable's file name up to its first full stop.
QString applicationTitle();

// The message with a full stop appended when its last character has a higher character code
// than the full stop (after a letter or digit, not after "!" or ")").
QString withFullStop(const QString& message);

// The default error display: the message, with the full-stop rule, in a modal box with an error
// icon and one OK button, titled with the application's title.
void showDefaultError(const QString& message);

// One of a window's fixed error texts: as it stands, with an error icon and one OK button,
// titled with the application's title.
void showErrorMessage(const QString& text);

// The plain message box: no icon, one OK button, titled with the application's title.
void showPlainMessage(const QString& text);

// Runs a window's handler; an error it lets pass is shown by the default error display, so no
// exception ever crosses a Qt frame.
template <typename Handler>
void runHandler(Handler&& handler) {
    try {
        std::forward<Handler>(handler)();
    } catch (const std::exception& error) {
        showDefaultError(QString::fromUtf8(error.what()));
    }
}
