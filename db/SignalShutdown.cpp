/*
 * Registers one shutdown callback with the client library; it vetoes confirmable shutdowns caused
 * by signals and calls the current `notify`, kept in an atomic because the callback may run on
 * another thread.
 */
#include "db/SignalShutdown.h"

#include "db/ClientLibrary.h"

#include <atomic>

namespace {

std::atomic<void (*)()> notifyOnSignal{nullptr};
std::atomic<bool> registered{false};

// Called by the library, possibly on a thread of its own while it handles the signal.
int refuseSignalShutdown(const int reason, const int mask, void*) {
    void (*notify)() = notifyOnSignal.load();
    if (notify == nullptr || reason != fb_shutrsn_signal || (mask & fb_shut_confirmation) == 0) {
        return 0;
    }
    notify();
    return 1;
}

} // namespace

bool keepConnectionsOnSignals(ClientLibrary& library, void (*notify)()) {
    if (library.fb_shutdown_callback == nullptr) {
        return false;
    }
    notifyOnSignal = notify;
    // Only the first call registers; later ones just swap `notify`. A failed registration clears
    // the flag, so another call can try again.
    if (registered.exchange(true)) {
        return true;
    }
    ISC_STATUS_ARRAY status{};
    library.fb_shutdown_callback(status, refuseSignalShutdown, fb_shut_confirmation, nullptr);
    if (status[0] == 1 && status[1] != 0) {
        registered = false;
        return false;
    }
    return true;
}
