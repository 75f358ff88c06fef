/*
 * Runs writeTextFile and readTextFile on real files and compares bytes, permissions, owner, folder
 * contents and error texts with what is expected. Each Files test gets its own temporary folder,
 * while the disk test works on a small mounted disk. Setup goes through put, results come back
 * through bytesOf, and failureOf turns a thrown FileError into text that can be compared. Files
 * and permissions are prepared first; where a test needs an OrdinaryUser object, it is created
 * only afterwards.
 */
#include "text/TextFile.h"
#include "text/SystemCodePage.h"

#include "../support/FileSystemFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The Polish locale selects WINDOWS-1250. Building this before main works because
// TextCodec::forName keeps its cache in function-local statics, which exist from the first call
// on.
const TextCodec polish = systemCodec(QLocale(QLocale::Polish));

// A file that cannot be opened gives a marker rather than an empty array, so it is not mistaken
// for an empty file in a comparison.
QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// ASSERT macros need a void function and return only from it, so after a failure here the calling
// test still runs on, already marked as failed.
void put(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Catches FileError alone; another exception type goes through to the test framework. A write that
// unexpectedly succeeds gives "(no error)", which fails the comparison with the expected message.
std::string failureOf(const std::function<void()>& write) {
    try {
        write();
    } catch (const FileError& error) {
        return error.what();
    }
    return "(no error)";
}

// A folder an ordinary user can reach, holding the user's files.
class Files : public testing::Test {
protected:
    // QTemporaryDir makes a folder that only its owner can enter. Other users get reading and
    // passing through, but not writing, so they cannot create entries directly in it.
    Files() {
        QFile::setPermissions(base.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                               QFileDevice::ExeOther);
    }

    QString path(const QString& name) const { return base.filePath(name); }
    QStringList entries() const {
        // QDir::System adds special files and broken links to the list. The result is sorted by
        // name, so tests can compare it with a fixed list.
        return QDir(base.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    }

    QTemporaryDir base;
};

} // namespace

TEST_F(Files, ReplacesTheWholeFileKeepingItsPermissionsOwnerAndEncoding) {
    const QString text = QStringLiteral("SELECT 'Łódź'\r\nFROM T");
    struct Case {
        const char* name;
        TextEncoding encoding;
        QByteArray bytes;
    };
    // In Windows-1250 "Łódź" is A3 F3 64 9F. The UTF-16 sample is only the mark FE FF and the
    // first two letters, as the test compares beginnings. Its lengths are explicit because of the
    // zero bytes, and its literal is split because E would otherwise be read as another hex digit
    // of the escape.
    const Case cases[] = {
        {"eight_bit", TextEncoding::EightBit, "SELECT '\xa3\xf3\x64\x9f'\r\nFROM T"},
        {"utf8", TextEncoding::Utf8, "\xEF\xBB\xBF" + text.toUtf8()},
        {"utf16be", TextEncoding::Utf16BigEndian,
         QByteArray("\xFE\xFF\x00S", 4) + QByteArray("\x00"
                                                     "E",
                                                     2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QStringLiteral("%1.sql").arg(c.name));
        // Longer than any of the new texts, so a tail left from the old content would show in the
        // decoded text.
        put(file, QByteArray(5000, 'x'));
        // The User flags are there because QFile::permissions also reports the current user's
        // rights, and the result is compared for equality.
        const auto mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                          QFileDevice::WriteUser | QFileDevice::ReadGroup;
        QFile::setPermissions(file, mode);
        OrdinaryUser::give(file);
        // Taken after the file was given away and before the write, so these are the ids the write
        // has to keep.
        struct stat before {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &before), 0);

        writeTextFile(file, text, c.encoding, polish);

        EXPECT_TRUE(bytesOf(file).startsWith(c.bytes)) << bytesOf(file).toHex().toStdString();
        EXPECT_EQ(decodeTextFile(bytesOf(file), polish).text, text);
        EXPECT_EQ(QFile::permissions(file), mode);
        struct stat after {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &after), 0);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
    }
    // Exactly the three written files remain: a temporary file left under a visible name would
    // show here.
    EXPECT_EQ(entries(), QStringList({"eight_bit.sql", "utf16be.sql", "utf8.sql"}));
}

// Replacing the path as given would put a regular file where the link was and leave the target
// old. Hence both are checked: the link is still a link, and the target, read by its own name, has
// the new text.
TEST_F(Files, ASymbolicLinkStaysALinkAndItsTargetIsReplaced) {
    put(path("target.sql"), "old");
    ASSERT_TRUE(QFile::link(path("target.sql"), path("link.sql")));
    writeTextFile(path("link.sql"), "new", TextEncoding::EightBit, polish);
    EXPECT_TRUE(QFileInfo(path("link.sql")).isSymLink());
    EXPECT_EQ(bytesOf(path("target.sql")), "new");
}

TEST_F(Files, AFailedWriteSaysWhyAndLeavesTheOldFileWhole) {
    put(path("locked.sql"), "old");
    // Must come after put, which needs to write the file.
    QFile::setPermissions(path("locked.sql"), QFileDevice::ReadOwner | QFileDevice::ReadUser);
    OrdinaryUser::give(path("locked.sql"));
    QDir(base.path()).mkdir("folder.sql");
    struct Case {
        const char* file;
        const char* reason;
    };
    const Case cases[] = {
        {"locked.sql", "Permission denied"},
        {"folder.sql", "Is a directory"},
        {"missing/new.sql", "No such file or directory"},
    };
    // Lives to the end of the test, so the setup above has to be finished before it.
    const OrdinaryUser user;
    for (const Case& c : cases) {
        EXPECT_EQ(
            failureOf([&] { writeTextFile(path(c.file), "new", TextEncoding::EightBit, polish); }),
            QStringLiteral("Cannot create file \"%1\". %2")
                .arg(path(c.file), c.reason)
                .toStdString());
    }
    // One check covers all three cases: the locked file kept its content, and none of the failed
    // writes added an entry to the folder.
    EXPECT_EQ(bytesOf(path("locked.sql")), "old");
    EXPECT_EQ(entries(), QStringList({"folder.sql", "locked.sql"}));
}

TEST_F(Files, InAFolderTheUserCannotWriteTheUsersFileIsWrittenInPlace) {
    QDir(base.path()).mkdir("shared");
    const QString file = path("shared/mine.sql");
    // These 36 bytes are replaced by 6, the UTF-8 mark and "new", so writing in place without
    // cutting the file would leave an old tail.
    put(file, "an old text, longer than the new one");
    OrdinaryUser::give(file);
    const auto readOnlyFolder = QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                QFileDevice::ReadOther | QFileDevice::ExeOther;
    // Without write permission on the folder no file can be created in it or renamed over another,
    // which leaves writing into the existing file as the only way. For other.sql, which does not
    // exist, there is no way at all.
    QFile::setPermissions(path("shared"), readOnlyFolder);
    {
        const OrdinaryUser user;
        writeTextFile(file, "new", TextEncoding::Utf8, polish);
        EXPECT_EQ(failureOf([&] {
                      writeTextFile(path("shared/other.sql"), "x", TextEncoding::Utf8, polish);
                  }),
                  QStringLiteral("Cannot create file \"%1\". Permission denied")
                      .arg(path("shared/other.sql"))
                      .toStdString());
    }
    EXPECT_EQ(bytesOf(file), "\xEF\xBB\xBFnew");
    EXPECT_EQ(QDir(path("shared")).entryList(QDir::Files), QStringList{"mine.sql"});
    // Write permission comes back so that QTemporaryDir can delete the folder's content at the
    // end.
    QFile::setPermissions(path("shared"), readOnlyFolder | QFileDevice::WriteOwner);
}

TEST(FullDisk, TheOldFileStaysWholeAndTheReasonIsTheSystems) {
    SmallDisk disk(64);
    // Where the disk cannot be mounted the test is skipped, not failed, and the reason goes into
    // the report.
    if (!disk.isMounted()) {
        GTEST_SKIP() << disk.reason().toStdString();
    }
    put(disk.filePath("other.txt"), QByteArray(24 * 1024, 'x'));
    const QString file = disk.filePath("query.sql");
    const QByteArray old(32 * 1024, 'o');
    put(file, old);
    // More than is left, even were the old file emptied first; the first write stops short and
    // the next one fails.
    const QString text(48 * 1024, QLatin1Char('n'));
    EXPECT_EQ(failureOf([&] { writeTextFile(file, text, TextEncoding::EightBit, polish); }),
              QStringLiteral("Cannot create file \"%1\". No space left on device")
                  .arg(file)
                  .toStdString());
    // Compared inside EXPECT_TRUE so that a failure prints a size instead of 32 KiB of content.
    EXPECT_TRUE(bytesOf(file) == old) << bytesOf(file).size() << " bytes";
    EXPECT_EQ(QFileInfo(file).dir().entryList(QDir::Files),
              QStringList({"other.txt", "query.sql"}));
}

// A file picked in a dialog may be anything: what is not a regular file is refused at once,
// never waited on (a pipe without a writer would stop the program for good).
TEST_F(Files, OnlyARegularFileIsRead) {
    const QString pipe = path("potok.sql");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString folder = path("katalog.sql");
    ASSERT_TRUE(QDir().mkpath(folder));
    // The folder is not a regular file either, but is expected to give the system's own reason, as
    // is the missing file.
    const std::pair<QString, std::string> refused[] = {
        {pipe, "It is not a regular file"},
        {"/dev/null", "It is not a regular file"},
        {folder, "Is a directory"},
        {path("brak.sql"), "No such file or directory"},
    };
    for (const auto& [file, reason] : refused) {
        EXPECT_EQ(failureOf([&] { readTextFile(file, polish); }),
                  "Cannot open file \"" + file.toStdString() + "\". " + reason);
    }
    // The UTF-8 mark must win over the Polish codec passed in, which would turn each two-byte
    // letter into two characters, and must not remain in the text.
    put(path("zwykły.sql"), "\xEF\xBB\xBFżółw");
    EXPECT_EQ(readTextFile(path("zwykły.sql"), polish).text, "żółw");
}
