#pragma once

#include <QFile>
#include <QString>
#include <QTemporaryDir>

// A file system of a few kilobytes (tmpfs), to fill a disk on purpose. Mounting needs root; where
// it is not possible, mounted() is false and whyNot() says why. It is unmounted again when this
// object goes.
class SmallFileSystem {
public:
    explicit SmallFileSystem(qint64 bytes);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return mounted_; }
    const QString& whyNot() const { return whyNot_; }
    QString filePath(const QString& name) const { return folder_.filePath(name); }

private:
    QTemporaryDir folder_;
    bool mounted_ = false;
    QString whyNot_;
};
