/*
 * Presses the stop button from a zero-interval timer, which can fire whenever the running work
 * lets events be processed. LongWork's delay and look interval are shared settings: they are 0
 * meanwhile and go back to the defaults, not to earlier values, so two of these should not
 * overlap.
 */
#include "StopPresser.h"

#include "ui/LongWork.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

StopPresser::StopPresser(int looksFirst) : looksLeft_(looksFirst) {
    LongWork::setDelay(0);
    LongWork::setLookInterval(0);
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!window->isVisible()) {
                continue;
            }
            for (auto* button : window->findChildren<QPushButton*>()) {
                if (button->text() != QLatin1String("Przerwij") || !button->isEnabled()) {
                    continue;
                }
                // With looksFirst 2, the looks that find 2 and 1 return, and the third finds 0 and
                // presses.
                if (looksLeft_-- > 0) {
                    return;
                }
                // A progress window may be a child of the window that started the work.
                what_ = button->window()->findChild<QLabel*>()->text();
                pressed_ = true;
                // Stopped before the click, whose handlers may process events and fire the timer
                // again.
                timer_.stop();
                button->click();
                return;
            }
        }
    });
    timer_.start();
}

StopPresser::~StopPresser() {
    LongWork::setDelay(LongWork::defaultDelay);
    LongWork::setLookInterval(LongWork::defaultLookInterval);
}
