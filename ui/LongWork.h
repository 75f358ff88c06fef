#pragma once

#include "db/Progress.h"

#include <QElapsedTimer>
#include <QString>

#include <memory>

class Dataset;
class ProgressWindow;

// A piece of long work as the user sees it. Work that runs longer than about half a second
// shows a progress window: what is being done, how far it got, and "Przerwij" to stop it. The
// rest of the program waits meanwhile and its windows repaint. Short work shows nothing.
//
// The work reports through callback(); given a dataset, the object is that dataset's progress
// callback while it lasts. Pressing "Przerwij" makes the next report throw WorkCancelled.
class LongWork {
public:
    // `what` says what is done, `counted` what the numbers count ("Wiersze", "Bajty").
    LongWork(Dataset* dataset, QString what, QString counted);
    ~LongWork();
    LongWork(const LongWork&) = delete;
    LongWork& operator=(const LongWork&) = delete;

    ProgressCallback callback();

    // How long work runs before its window shows; tests make it show at once.
    static constexpr int defaultDelay = 500;
    static void setDelay(int milliseconds);
    static int delay();
    // How often a shown window is looked after (its count, "Przerwij"); tests look at every
    // report so that a stop can land at any of them.
    static constexpr int defaultLookInterval = 100;
    static void setLookInterval(int milliseconds);

private:
    void step(qint64 done);

    Dataset* dataset_;
    QString what_;
    QString counted_;
    QElapsedTimer started_;
    qint64 lastLook_ = -1;
    std::unique_ptr<ProgressWindow> window_;
    bool stopRequested_ = false;
};
