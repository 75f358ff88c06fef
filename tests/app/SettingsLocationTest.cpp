/*
 * Checks how settingsFolder chooses between the program's folder and a Lumbra folder under the
 * user's configuration, and how userConfigFolder derives that configuration path from the
 * environment. The first three tests pass both paths as arguments, using temporary folders and
 * well-known system ones. The last two change environment variables, which belong to the whole
 * process, so each saves the old values first and puts them back at the end.
 */
#include "app/SettingsLocation.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <optional>

#include <gtest/gtest.h>

TEST(SettingsLocation, PortableFolderOrTheUsersConfiguration) {
    QTemporaryDir portable;
    QTemporaryDir config;
    // Only the path is built; the folder is not created here.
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
    // Write permission goes only after the file exists, since creating it needs a writable folder.
    QFile::setPermissions(readOnly.path(), QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_EQ(settingsFolder(readOnly.path(), config.path()), readOnly.path());
    // QTemporaryDir deletes the folder when it goes out of scope, and removing the file inside
    // needs write permission on the folder again.
    QFile::setPermissions(readOnly.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(SettingsLocation, AFolderEveryoneMayWriteToIsNeverTaken) {
    QTemporaryDir config;
    const QString userFolder = QDir(config.path()).filePath("Lumbra");
    QTemporaryDir shared;
    QFile file(QDir(shared.path()).filePath("Lumbra.INI"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Asserted because a folder left private would not exercise the rule. The portable file is
    // present, so this shows that open write access outweighs it.
    ASSERT_TRUE(QFile::setPermissions(shared.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                         QFile::ExeOwner | QFile::ReadOther |
                                                         QFile::WriteOther | QFile::ExeOther));
    EXPECT_EQ(settingsFolder(shared.path(), config.path()), userFolder);
    EXPECT_EQ(settingsFolder("/tmp", config.path()), userFolder);
}

TEST(SettingsLocation, WithoutAUserFolderOnlyThePortableFolderIsLeft) {
    QTemporaryDir portable;
    EXPECT_EQ(settingsFolder(portable.path(), QString()), portable.path());
    // An installed folder is not a fallback: the result is empty. A null and an empty QString
    // compare equal, so either passes.
    EXPECT_EQ(settingsFolder("/usr/bin", QString()), QString());
    EXPECT_EQ(settingsFolder("/tmp", QString()), QString());
}

// $XDG_CONFIG_HOME and $HOME as a service or `env -i` may leave them; nullptr unsets.
TEST(SettingsLocation, TheUsersFolderComesFromAbsolutePathsOnly) {
    // The optional keeps an unset variable apart from one set to an empty string.
    const auto keep = [](const char* name) {
        return qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
    };
    const std::optional<QByteArray> configBefore = keep("XDG_CONFIG_HOME");
    const std::optional<QByteArray> homeBefore = keep("HOME");
    const auto set = [](const char* name, const char* value) {
        if (value == nullptr) {
            qunsetenv(name);
        } else {
            qputenv(name, value);
        }
    };
    struct Case {
        const char* configHome;
        const char* home;
        QString expected;
    };
    // With "config" and "/home/ala", the relative first value is skipped and HOME gives
    // "/home/ala/.config"; with HOME unset too, the result is empty.
    const Case cases[] = {
        {nullptr, "/home/ala", "/home/ala/.config"},
        {nullptr, "/home/ala/", "/home/ala/.config"},
        {nullptr, nullptr, ""},
        {nullptr, "", ""},
        {nullptr, "home", ""},
        {"", nullptr, ""},
        {"config", "/home/ala", "/home/ala/.config"},
        {"./config", "/home/ala", "/home/ala/.config"},
        {"", "/home/ala", "/home/ala/.config"},
        {"config", nullptr, ""},
        {"/srv/config", nullptr, "/srv/config"},
        {"/srv/config/", "/home/ala", "/srv/config"},
    };
    for (const Case& test : cases) {
        set("XDG_CONFIG_HOME", test.configHome);
        set("HOME", test.home);
        // EXPECT rather than ASSERT, which would return on failure and skip the restoring below.
        EXPECT_EQ(userConfigFolder(), test.expected)
            << (test.configHome ? test.configHome : "(unset)") << " "
            << (test.home ? test.home : "(unset)");
    }
    set("XDG_CONFIG_HOME", configBefore ? configBefore->constData() : nullptr);
    set("HOME", homeBefore ? homeBefore->constData() : nullptr);
}

TEST(SettingsLocation, ARelativeXdgConfigHomeIsIgnored) {
    const QByteArray before =
        qEnvironmentVariableIsSet("XDG_CONFIG_HOME") ? qgetenv("XDG_CONFIG_HOME") : QByteArray();
    // HOME is left as it was, so the fallback rows build their expected path from the real home
    // folder.
    const std::pair<const char*, QString> cases[] = {
        {"/srv/config", "/srv/config"},
        {"/srv/config/", "/srv/config"},
        {"config", QDir::homePath() + "/.config"},
        {"./config", QDir::homePath() + "/.config"},
        {"", QDir::homePath() + "/.config"},
    };
    for (const auto& [value, expected] : cases) {
        qputenv("XDG_CONFIG_HOME", value);
        EXPECT_EQ(userConfigFolder(), expected) << value;
    }
    // Null stands for a variable that was unset; an empty value is still a set one.
    if (before.isNull()) {
        qunsetenv("XDG_CONFIG_HOME");
    } else {
        qputenv("XDG_CONFIG_HOME", before);
    }
}
