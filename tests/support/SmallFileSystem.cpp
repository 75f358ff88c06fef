#include "SmallFileSystem.h"

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

SmallFileSystem::SmallFileSystem(qint64 bytes) {
    if (geteuid() != 0) {
        whyNot_ = QStringLiteral("a small tmpfs for a full disk can only be mounted by root");
        return;
    }
    const QByteArray options = "size=" + QByteArray::number(bytes);
    if (mount("lumbra-test", QFile::encodeName(folder_.path()).constData(), "tmpfs",
              MS_NOSUID | MS_NODEV | MS_NOEXEC, options.constData()) != 0) {
        whyNot_ = QStringLiteral("mounting a small tmpfs failed: %1")
                      .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    mounted_ = true;
}

// A file still open on it would keep a plain unmount from working; a lazy one never fails.
SmallFileSystem::~SmallFileSystem() {
    if (mounted_) {
        umount2(QFile::encodeName(folder_.path()).constData(), MNT_DETACH);
    }
}
