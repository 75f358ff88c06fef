/*
 * Runs a blocking call on a worker thread while the calling thread waits with it and keeps the
 * windows painted. run() waits quietly until the delay is over, then alternates look() and event
 * handling in turns of about 20 ms. The call passes its count and reads the stop flag through
 * atomics, and its exception is carried back and rethrown on the calling thread.
 */
#include "ui/ServerWait.h"

#include "db/Database.h"
#include "ui/LongWork.h"
#include "ui/ProgressWindow.h"

#include <QApplication>
#include <QDateTime>
#include <QPushButton>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace {

class Worker {
public:
    explicit Worker(const std::function<void()>& call)
        : thread_([this, call] {
              std::exception_ptr failure;
              try {
                  call();
              } catch (...) {
                  failure = std::current_exception();
              }
              const std::lock_guard lock(mutex_);
              failure_ = failure;
              done_ = true;
              finished_.notify_all();
          }) {}
    ~Worker() { thread_.join(); }

    // True when the call ended within the time given.
    bool waitFor(std::chrono::milliseconds time) {
        std::unique_lock lock(mutex_);
        // The predicate covers a call that ended before the wait began.
        return finished_.wait_for(lock, time, [this] { return done_; });
    }
    std::exception_ptr failure() {
        const std::lock_guard lock(mutex_);
        return failure_;
    }

private:
    std::mutex mutex_;
    std::condition_variable finished_;
    bool done_ = false;
    std::exception_ptr failure_;
    // Declared last so that the mutex, condition and flag exist before the thread starts using
    // them.
    std::thread thread_;
};

qint64 now() {
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

void waitForServer(Database& database, const QString& what, const std::function<void()>& call) {
    ServerWork(database, what).run(call);
}

ServerWork::ServerWork(Database& database, QString what, std::function<QString(qint64)> countText)
    : database_(database), what_(std::move(what)), countText_(std::move(countText)),
      startedAt_(now()) {}

ServerWork::~ServerWork() = default;

void ServerWork::run(const std::function<void()>& call) {
    std::exception_ptr failure;
    {
        // Declared before the worker, so the mark is lifted only after the thread has been joined.
        const Database::BusyMark busy(database_);
        Worker worker(call);
        // Time counts from the object's creation, not from this call: with a delay of 500, a call
        // begun at 480 ms waits 20 and one at 700 waits 0.
        const qint64 untilWindow = std::max<qint64>(LongWork::delay() - (now() - startedAt_), 0);
        if (window_ != nullptr || !worker.waitFor(std::chrono::milliseconds(untilWindow))) {
            look();
            while (!worker.waitFor(std::chrono::milliseconds(20))) {
                look();
                QApplication::processEvents(QEventLoop::AllEvents, 20);
            }
        }
        failure = worker.failure();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// Shows the window when it is not there yet, and the count when it changed.
void ServerWork::look() {
    if (window_ == nullptr) {
        // The button stays usable until the server accepts a cancel.
        window_ = std::make_unique<ProgressWindow>(what_, [this] {
            stopRequested_.store(true);
            if (database_.cancelOperation()) {
                window_->stopButton()->setEnabled(false);
            }
        });
        // Needs one way to stop: the flag for counted work, or a cancel function in the client
        // library.
        window_->stopButton()->setEnabled(countText_ ||
                                          database_.library().fb_cancel_operation != nullptr);
        window_->show();
    }
    const qint64 done = done_.load(std::memory_order_relaxed);
    // shown_ starts at -1, so a first count of 0 is shown too.
    if (countText_ && done != shown_) {
        shown_ = done;
        window_->setCount(countText_(done));
    }
}
