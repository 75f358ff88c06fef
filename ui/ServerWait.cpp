#include "ui/ServerWait.h"

#include "db/Database.h"
#include "ui/ErrorDisplay.h"
#include "ui/LongWork.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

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
        Worker worker(call);
        if (!worker.waitFor(std::chrono::milliseconds(LongWork::delay()))) {
            QDialog window(QApplication::activeWindow());
            window.setWindowTitle(applicationTitle());
            window.setWindowModality(Qt::ApplicationModal);
            auto* layout = new QVBoxLayout(&window);
            layout->addWidget(new QLabel(what, &window));
            auto* stop = new QPushButton(QStringLiteral("Przerwij"), &window);
            stop->setAccessibleName(stop->text());
            stop->setAutoDefault(false);
            stop->setEnabled(database.library().fb_cancel_operation != nullptr);
            layout->addWidget(stop, 0, Qt::AlignHCenter);
            QObject::connect(stop, &QPushButton::clicked, &window, [&] {
                stop->setEnabled(false);
                database.cancelOperation();
            });
            // The window's close box asks the same; the window stays until the server answers.
            QObject::connect(&window, &QDialog::rejected, &window, [&] {
                database.cancelOperation();
                window.show();
            });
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
