#pragma once

#include <QTimer>

// Presses "Przerwij" in a progress window that shows while it lives, and makes long work show
// its window at once and look at it at every report. By default the first look presses; given
// `looksFirst`, that many looks pass before the press, so a stop can land anywhere in the work
// (or nowhere, when the work ends first).
class StopPresser {
public:
    explicit StopPresser(int looksFirst = 0);
    ~StopPresser();
    StopPresser(const StopPresser&) = delete;
    StopPresser& operator=(const StopPresser&) = delete;

    bool pressed() const { return pressed_; }
    // The text of the progress window's first label when it was pressed.
    const QString& what() const { return what_; }

private:
    QTimer timer_;
    int looksLeft_;
    bool pressed_ = false;
    QString what_;
};
