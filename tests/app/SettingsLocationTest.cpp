#include "app/SettingsLocation.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(SettingsLocation, PortableFolderOrTheUsersConfiguration) {
    QTemporaryDir portable;
    QTemporaryDir config;
    const QString userFolder = QDir(config.path()).filePath("Lumbra");
    // A writable folder of the user's own keeps the file beside the executable.
    EXPECT_EQ(settingsFolder(portable.path(), config.path()), portable.path());
    // An installed program does not, even for root, who can write to the system's folders.
    for (const char* installed : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        EXPECT_EQ(settingsFolder(installed, config.path()), userFolder) << installed;
    }
    // A portable file wins wherever it is.
    QTemporaryDir readOnly;
    QFile file(QDir(readOnly.path()).filePath("Lumbra.INI"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QFile::setPermissions(readOnly.path(), QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_EQ(settingsFolder(readOnly.path(), config.path()), readOnly.path());
    QFile::setPermissions(readOnly.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
