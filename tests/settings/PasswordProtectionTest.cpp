/*
 * Checks that PasswordProtection turns a password into marked text that can be read back only with
 * the key file it was made with, and that an unsuitable key file is refused and left in place. The
 * first test follows one key file from its creation through protect() and unprotect(), then tries
 * a second key. The second test puts a different kind of wrong file at the key path for each case
 * and expects protect() to throw, unprotect() to give no value and protectForStorage() to report
 * instead of throwing.
 */
#include "settings/PasswordProtection.h"
#include "settings/SettingsError.h"

#include "../support/FileSystemFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

#include <sys/stat.h>

#include <gtest/gtest.h>

TEST(PasswordProtection, SealsUnderTheUsersOwnKey) {
    QTemporaryDir folder;
    const PasswordProtection mine(folder.filePath("config/Lumbra/password.key"));
    const QString sealed = mine.protect("tajne hasło");
    EXPECT_TRUE(sealed.startsWith(PasswordProtection::marker));
    EXPECT_FALSE(sealed.contains("tajne"));
    // Sealing the same text twice gives different results, so two sealed values can't be compared
    // to learn whether the passwords are equal.
    EXPECT_NE(mine.protect("tajne hasło"), sealed);
    EXPECT_EQ(mine.unprotect(sealed), "tajne hasło");
    // Qt reports the owner's bits a second time as the User bits when the current user owns the
    // file, so mode 0600 shows up as these four flags.
    EXPECT_EQ(QFile::permissions(folder.filePath("config/Lumbra/password.key")),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                  QFileDevice::WriteUser);

    // An empty password passes through both ways without a marker and so stays empty in the
    // settings.
    EXPECT_EQ(mine.protect(""), "");
    EXPECT_EQ(mine.unprotect(""), "");
    // A value without the marker is an old plain password.
    EXPECT_EQ(mine.unprotect("stare"), "stare");

    // No key exists at this path for the first attempt; protect("x") then creates one, so the
    // second attempt runs with a key that is present but different. Both must give nullopt.
    const PasswordProtection someoneElse(folder.filePath("other/password.key"));
    EXPECT_EQ(someoneElse.unprotect(sealed), std::nullopt);
    someoneElse.protect("x");
    EXPECT_EQ(someoneElse.unprotect(sealed), std::nullopt);
    EXPECT_EQ(mine.unprotect(QString(PasswordProtection::marker) + "bm61HXVoBMeeNU=="),
              std::nullopt);
}

TEST(PasswordProtection, RefusesAKeyFileSomeoneElseCouldHavePlacedOrRead) {
    QTemporaryDir folder;
    const QString good = folder.filePath("good/password.key");
    // The first protect() creates the good key file that the cases below link to or copy.
    const QString sealed = PasswordProtection(good).protect("tajne");
    const auto privateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const auto copyOfGood = [&](const QString& path) {
        QFile::copy(good, path);
        QFile::setPermissions(path, privateFile);
    };
    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
        const char* why;
        bool needsRoot = false;
    };
    const Case cases[] = {
        {"link", [&](const QString& path) { QFile::link(good, path); }, "is a symbolic link"},
        {"folder", [](const QString& path) { QDir().mkpath(path); }, "is not a regular file"},
        {"pipe", [](const QString& path) { ::mkfifo(QFile::encodeName(path).constData(), 0600); },
         "is not a regular file"},
        {"readable",
         [&](const QString& path) {
             copyOfGood(path);
             // 0600 with the read bit for others (0004) added gives the 0604 in the expected
             // message.
             QFile::setPermissions(path, privateFile | QFileDevice::ReadOther);
         },
         "has mode 0604, not 0600"},
        {"short",
         [&](const QString& path) {
             QFile file(path);
             file.open(QIODevice::WriteOnly);
             file.write("12345");
             // The mode is made right so that the length is the only thing wrong with this file.
             file.setPermissions(privateFile);
         },
         "holds 5 bytes, not 32"},
        {"foreign",
         [&](const QString& path) {
             copyOfGood(path);
             OrdinaryUser::give(path);
         },
         "belongs to another user", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && !OrdinaryUser::testsRunAsRoot()) {
            std::printf("skipped %s: only root can give a file to another user\n", c.name);
            continue;
        }
        const QString path = folder.filePath(QStringLiteral("%1/password.key").arg(c.name));
        QDir().mkpath(QFileInfo(path).absolutePath());
        c.make(path);
        const QFileInfo before(path);
        PasswordProtection protection(path);
        try {
            protection.protect("tajne");
            // ADD_FAILURE records the failure and goes on, where FAIL would leave the test and
            // skip the remaining cases.
            ADD_FAILURE() << "no error";
        } catch (const SettingsError& error) {
            EXPECT_EQ(error.what(),
                      QStringLiteral("The password is not stored: the key file \"%1\" %2")
                          .arg(path, c.why)
                          .toStdString());
        }
        // In the "readable" and "foreign" cases the file holds the very key that sealed this text,
        // so nullopt shows that the file was refused, not that the key was wrong.
        EXPECT_EQ(protection.unprotect(sealed), std::nullopt);
        // The file stays as it was: not replaced by a new key.
        const QFileInfo after(path);
        EXPECT_EQ(after.isSymLink(), before.isSymLink());
        EXPECT_EQ(after.size(), before.size());

        QStringList reports;
        const auto report = [&](const QString& message) { reports << message; };
        EXPECT_EQ(protection.protectForStorage("tajne", report), "");
        EXPECT_EQ(protection.protectForStorage("tajne", report), "");
        // Two calls on one object give a single report, so a user who saves repeatedly is told
        // once.
        EXPECT_EQ(reports.size(), 1);
    }
    QStringList reports;
    PasswordProtection fine(good);
    EXPECT_EQ(fine.unprotect(fine.protectForStorage(
                  "tajne", [&](const QString& message) { reports << message; })),
              "tajne");
    EXPECT_TRUE(reports.isEmpty());
}
