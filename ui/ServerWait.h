#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class Database;
class ProgressWindow;

// Runs a call that waits for the server (a statement running, its first row) on a worker thread
// while the user interface waits with it and repaints. After about half a second a progress
// window says what the server is doing; its "Przerwij" asks the server to cancel the statement,
// and the call then ends with the server's own error. The rest of the program takes no input
// meanwhile, and nothing else uses the connection. What the call throws is thrown here.
void waitForServer(Database& database, const QString& what, const std::function<void()>& call);

// The same for work made of many calls (a script's statements): one progress window for all of
// them, shown once the work as a whole has run about half a second, with the count the work
// reports. "Przerwij" also sets stopRequested(), which the work checks between its statements.
class ServerWork {
public:
    // `countText` turns the number the work last reported into the window's count line.
    ServerWork(Database& database, QString what, std::function<QString(qint64)> countText = {});
    ~ServerWork();
    ServerWork(const ServerWork&) = delete;
    ServerWork& operator=(const ServerWork&) = delete;

    // Runs `call` on a worker thread, the connection marked busy; what it throws is thrown here.
    void run(const std::function<void()>& call);

    // For the call, from its thread.
    void report(qint64 done) { done_.store(done, std::memory_order_relaxed); }
    bool stopRequested() const { return stopRequested_.load(); }

private:
    void look();

    Database& database_;
    QString what_;
    std::function<QString(qint64)> countText_;
    qint64 startedAt_;
    std::unique_ptr<ProgressWindow> window_;
    std::atomic<qint64> done_{0};
    qint64 shown_ = -1;
    std::atomic<bool> stopRequested_{false};
};
