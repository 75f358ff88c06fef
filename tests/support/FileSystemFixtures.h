#pragma once

#include <QString>
#include <QTemporaryDir>

// A small tmpfs of its own for disk-full cases. Mounting needs root; without it the object says
// why, and the case skips with that reason. The mount lives in a mount namespace of this test
// program where the system allows one, so not even a crash leaves it behind; the object
// unmounts and removes its folder when it goes.
class SmallDisk {
public:
    explicit SmallDisk(int kibibytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool isMounted() const { return mounted_; }
    // Why there is no disk, for the skip message.
    const QString& reason() const { return reason_; }
    QString filePath(const QString& name) const;

private:
    QTemporaryDir folder_;
    bool mounted_ = false;
    QString reason_;
};

// While it lives, files are opened as an ordinary user (uid and gid 65534) would open them,
// when the tests run as root, whom permission bits do not stop; otherwise the tests run as an
// ordinary user already and it does nothing.
class OrdinaryUser {
public:
    OrdinaryUser();
    ~OrdinaryUser();
    OrdinaryUser(const OrdinaryUser&) = delete;
    OrdinaryUser& operator=(const OrdinaryUser&) = delete;

    static bool testsRunAsRoot();
    // Gives a file or folder to that user (as root), so it is the user's own.
    static void give(const QString& path);
};
