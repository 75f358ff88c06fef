#include <QApplication>
#include <QDir>
#include <QThread>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

// The client library's threads (the embedded engine's among them) are ended before the process
// exits, and the exit waits until no thread is still on its way out: the leak check that runs at
// exit stops every thread with its own tracer, which can crash on a thread ending meanwhile.
void endClientThreads() {
    if (void* library = ::dlopen("libfbclient.so.2", RTLD_NOW | RTLD_NOLOAD)) {
        using Shutdown = int (*)(unsigned int timeout, int reason);
        constexpr int applicationStopped = -3;
        if (auto shutdown = reinterpret_cast<Shutdown>(::dlsym(library, "fb_shutdown"))) {
            shutdown(10000, applicationStopped);
        }
        ::dlclose(library);
    }
    const auto threadCount = [] {
        return QDir(QStringLiteral("/proc/self/task"))
            .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
            .size();
    };
    // Steady for a quarter of a second, or five seconds at most: a loaded machine can take a
    // while to end a thread.
    qsizetype last = threadCount();
    int steadyLooks = 0;
    for (int look = 0; look < 200 && steadyLooks < 10; ++look) {
        QThread::msleep(25);
        const qsizetype now = threadCount();
        steadyLooks = now == last ? steadyLooks + 1 : 0;
        last = now;
    }
}

} // namespace

// Window tests need a QApplication; on a machine without a display they run offscreen.
int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int result = 0;
    {
        QApplication application(argc, argv);
        testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    endClientThreads();
    return result;
}
