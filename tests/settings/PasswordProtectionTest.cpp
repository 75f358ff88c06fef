#include "settings/PasswordProtection.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(PasswordProtection, SealsUnderTheUsersOwnKey) {
    QTemporaryDir folder;
    const PasswordProtection mine(folder.filePath("config/Lumbra/password.key"));
    const QString sealed = mine.protect("tajne hasło");
    EXPECT_TRUE(sealed.startsWith(PasswordProtection::marker));
    EXPECT_FALSE(sealed.contains("tajne"));
    EXPECT_NE(mine.protect("tajne hasło"), sealed);
    EXPECT_EQ(mine.unprotect(sealed), "tajne hasło");
    EXPECT_EQ(QFile::permissions(folder.filePath("config/Lumbra/password.key")),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                  QFileDevice::WriteUser);

    EXPECT_EQ(mine.protect(""), "");
    EXPECT_EQ(mine.unprotect(""), "");
    // A value without the marker is an old plain password.
    EXPECT_EQ(mine.unprotect("stare"), "stare");

    const PasswordProtection someoneElse(folder.filePath("other/password.key"));
    EXPECT_EQ(someoneElse.unprotect(sealed), std::nullopt);
    someoneElse.protect("x");
    EXPECT_EQ(someoneElse.unprotect(sealed), std::nullopt);
    EXPECT_EQ(mine.unprotect(QString(PasswordProtection::marker) + "bm90IHNlYWxlZA=="),
              std::nullopt);
}
