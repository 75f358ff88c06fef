#pragma once

#include <QTimer>

// Presses "Przerwij" in the first progress window that shows while it lives, and makes long
// work show its window at once.
class StopPresser {
public:
    StopPresser();
    ~StopPresser();
    StopPresser(const StopPresser&) = delete;
    StopPresser& operator=(const StopPresser&) = delete;

    bool pressed() const { return pressed_; }
    // The text of the progress window's first label when it was pressed.
    const QString& what() const { return what_; }

private:
    QTimer timer_;
    bool pressed_ = false;
    QString what_;
};
