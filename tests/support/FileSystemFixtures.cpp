/*
 * Gives tests a tmpfs of fixed size mounted over a temporary folder, and a switch of the identity
 * that file access is checked against. Both depend on the effective uid being 0: otherwise the
 * disk only records a reason and the switch does nothing. The first disk also tries to move the
 * program into its own mount namespace.
 */
#include "FileSystemFixtures.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <sched.h>
#include <sys/fsuid.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

constexpr uid_t ordinaryId = 65534;

// Once per test program: mounts made afterwards stay inside it.
void ownMountNamespace() {
    static const bool done = [] {
        // The remount runs only when unshare succeeded; in a shared namespace it would change how
        // the system's own mounts propagate.
        return ::unshare(CLONE_NEWNS) == 0 &&
               ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    }();
    (void)done;
}

} // namespace

SmallDisk::SmallDisk(int kibibytes) {
    if (!OrdinaryUser::testsRunAsRoot()) {
        reason_ = QStringLiteral("mounting a small tmpfs for a full disk needs root");
        return;
    }
    ownMountNamespace();
    const QByteArray options = QStringLiteral("size=%1k,mode=0755").arg(kibibytes).toLatin1();
    if (::mount("tmpfs", QFile::encodeName(folder_.path()).constData(), "tmpfs",
                MS_NOSUID | MS_NODEV, options.constData()) != 0) {
        reason_ = QStringLiteral("cannot mount a tmpfs: %1")
                      .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    mounted_ = true;
}

SmallDisk::~SmallDisk() {
    if (mounted_) {
        const QByteArray path = QFile::encodeName(folder_.path());
        // A plain unmount fails while a file on the disk is open; the lazy one then detaches it,
        // before folder_ is destroyed and removes the directory.
        if (::umount(path.constData()) != 0) {
            ::umount2(path.constData(), MNT_DETACH);
        }
    }
}

QString SmallDisk::filePath(const QString& name) const {
    return folder_.filePath(name);
}

bool OrdinaryUser::testsRunAsRoot() {
    return ::geteuid() == 0;
}

void OrdinaryUser::give(const QString& path) {
    if (testsRunAsRoot()) {
        [[maybe_unused]] const int ignored =
            ::chown(QFile::encodeName(path).constData(), ordinaryId, ordinaryId);
    }
}

OrdinaryUser::OrdinaryUser() {
    if (testsRunAsRoot()) {
        ::setfsgid(ordinaryId);
        ::setfsuid(ordinaryId);
    }
}

OrdinaryUser::~OrdinaryUser() {
    // Setting the filesystem uid leaves the effective uid alone, so this answers as it did in the
    // constructor.
    if (testsRunAsRoot()) {
        ::setfsuid(0);
        ::setfsgid(0);
    }
}
