#pragma once

#include <QApplication>
#include <QList>
#include <QWidget>

// The program's visible top-level windows of one class, in the order the application lists them.
template <typename Window>
QList<Window*> shownWindows() {
    QList<Window*> shown;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<Window*>(widget); window && window->isVisible()) {
            shown << window;
        }
    }
    return shown;
}

// The first of them, or null when none shows.
template <typename Window>
Window* shownWindow() {
    return shownWindows<Window>().value(0);
}
