/*
 * Puts a window and a stop button on top of plain progress reports. Each report enters step(),
 * which returns early until the delay is over and then acts at most once per look interval. Acting
 * means updating the count, letting Qt process events and throwing if a stop was asked for.
 */
#include "ui/LongWork.h"

#include "db/Dataset.h"
#include "ui/ProgressWindow.h"

#include <QApplication>

namespace {

int delayMilliseconds = LongWork::defaultDelay;
int lookEveryMilliseconds = LongWork::defaultLookInterval;

} // namespace

LongWork::LongWork(Dataset* dataset, QString what, QString counted)
    : dataset_(dataset), what_(std::move(what)), counted_(std::move(counted)) {
    started_.start();
    if (dataset_ != nullptr) {
        dataset_->setProgress(callback());
    }
}

LongWork::~LongWork() {
    if (dataset_ != nullptr) {
        // The callback captured this object and must not outlive it.
        dataset_->setProgress({});
    }
}

ProgressCallback LongWork::callback() {
    return [this](qint64 done) { step(done); };
}

void LongWork::setDelay(int milliseconds) {
    delayMilliseconds = milliseconds;
}

int LongWork::delay() {
    return delayMilliseconds;
}

void LongWork::setLookInterval(int milliseconds) {
    lookEveryMilliseconds = milliseconds;
}

void LongWork::step(qint64 done) {
    const qint64 now = started_.elapsed();
    // With 500 and 100 ms, reports at 300, 510, 560 and 620 act only at 510 and 620.
    if (now < delayMilliseconds || (lastLook_ >= 0 && now - lastLook_ < lookEveryMilliseconds)) {
        return;
    }
    lastLook_ = now;
    if (window_ == nullptr) {
        window_ = std::make_unique<ProgressWindow>(what_, [this] { stopRequested_ = true; });
        window_->show();
    }
    window_->setCount(QStringLiteral("%1: %2").arg(counted_, QLocale().toString(done)));
    QApplication::processEvents();
    if (stopRequested_) {
        throw WorkCancelled();
    }
}
