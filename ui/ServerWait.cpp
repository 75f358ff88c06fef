#include "ui/ServerWait.h"

#include "db/Database.h"
#include "ui/LongWork.h"
#include "ui/ProgressWindow.h"

#include <QApplication>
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
    std::thread thread_;
};

} // namespace

void waitForServer(Database& database, const QString& what, const std::function<void()>& call) {
    std::exception_ptr failure;
    {
        const Database::BusyMark busy(database);
        Worker worker(call);
        if (!worker.waitFor(std::chrono::milliseconds(LongWork::delay()))) {
            // The button stays usable until the server accepts a cancel.
            ProgressWindow window(what, [&] {
                if (database.cancelOperation()) {
                    window.stopButton()->setEnabled(false);
                }
            });
            window.stopButton()->setEnabled(database.library().fb_cancel_operation != nullptr);
            window.show();
            while (!worker.waitFor(std::chrono::milliseconds(20))) {
                QApplication::processEvents(QEventLoop::AllEvents, 20);
            }
        }
        failure = worker.failure();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}
