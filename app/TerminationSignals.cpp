/*
 * Carries a signal out of its handler into the event loop through a pipe: request writes a byte,
 * the notifier on the read end runs drain, and drain emits endRequested. The handler has no object
 * to work on, so the write end sits in the process-wide notifyTo, which serves one instance at a
 * time.
 */
#include "app/TerminationSignals.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>

namespace {

constexpr int handled[] = {SIGTERM, SIGHUP, SIGINT};

std::atomic<int> notifyTo{-1};

void wakeEventLoop(int) {
    TerminationSignals::request();
}

} // namespace

void TerminationSignals::request() {
    const int descriptor = notifyTo.load();
    if (descriptor < 0) {
        return;
    }
    // write may change errno, which the code the signal interrupted may be about to read.
    const int savedErrno = errno;
    const char wake = 1;
    [[maybe_unused]] const ssize_t written = ::write(descriptor, &wake, 1);
    errno = savedErrno;
}

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    // Non-blocking, so that drain's loop ends on an empty pipe and a full one cannot hang the
    // handler.
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe");
    }
    // Set before the handlers are installed, so the first signal already finds the pipe.
    notifyTo = pipe_[1];
    struct sigaction action = {};
    action.sa_handler = wakeEventLoop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i) {
        sigaction(handled[i], &action, &previous_[i]);
    }
    notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::drain);
}

TerminationSignals::~TerminationSignals() {
    for (int i = 0; i < 3; ++i) {
        sigaction(handled[i], &previous_[i], nullptr);
    }
    notifyTo = -1;
    delete notifier_;
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

// Several signals before the loop runs are one request.
void TerminationSignals::drain() {
    char bytes[64];
    bool any = false;
    while (::read(pipe_[0], bytes, sizeof bytes) > 0) {
        any = true;
    }
    if (any) {
        emit endRequested();
    }
}
