/*
 * Sends message texts to the shared dialog service under a title cut from the executable's name;
 * of the display functions here, only showDefaultError() applies the full-stop rule.
 */
#include "ui/ErrorDisplay.h"

#include "ui/DialogService.h"

#include <QCoreApplication>
#include <QFileInfo>

QString applicationTitle() {
    const QString fileName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    return fileName.section(QLatin1Char('.'), 0, 0);
}

QString withFullStop(const QString& message) {
    // The empty test comes first because back() needs at least one character.
    if (!message.isEmpty() && message.back() > QLatin1Char('.')) {
        return message + QLatin1Char('.');
    }
    return message;
}

void showDefaultError(const QString& message) {
    dialogs().message(applicationTitle(), withFullStop(message), MessageIcon::Error);
}

void showErrorMessage(const QString& text) {
    dialogs().message(applicationTitle(), text, MessageIcon::Error);
}

void showPlainMessage(const QString& text) {
    dialogs().message(applicationTitle(), text, MessageIcon::None);
}
