#pragma once

#include <QObject>

#include <csignal>

class QSocketNotifier;

// SIGTERM, SIGHUP and SIGINT (a logout, a service stop, a closed terminal, Ctrl+C) as an event:
// the handler only writes to a pipe, and the event loop hears of it through a socket notifier,
// so the program ends as "Koniec" does, outside the signal. The previous handlers come back when
// this is destroyed.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // A request to end from anywhere: a signal handler, another thread. Does nothing once the
    // last instance is gone.
    static void request();

signals:
    void endRequested();

private:
    void drain();

    int pipe_[2] = {-1, -1};
    struct sigaction previous_[3] = {};
    QSocketNotifier* notifier_ = nullptr;
};
