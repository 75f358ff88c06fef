#include "sql/StatementHistory.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The permission bits of the file at `path` in octal; empty when there is none.
QString modeOf(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
        return {};
    }
    return QString::number(status.st_mode & 07777, 8);
}

// Sets the process's file creation mask for its lifetime.
class CreationMask {
public:
    explicit CreationMask(mode_t mask) : old_(::umask(mask)) {}
    ~CreationMask() { ::umask(old_); }
    CreationMask(const CreationMask&) = delete;
    CreationMask& operator=(const CreationMask&) = delete;

private:
    mode_t old_;
};

} // namespace

// Statements may hold passwords: the history is the user's alone, as the settings file is, and
// is replaced whole at every write.
TEST(StatementHistory, FileIsReadableByItsOwnerAlone) {
    // The usual mask, which leaves new files readable by everyone.
    const CreationMask mask(022);
    const struct {
        const char* name;
        // The mode of a file that is there before, or 0 for none.
        int existingMode;
    } cases[] = {
        {"a new file", 0},
        {"a file an earlier run left readable by everyone", 0644},
        {"a file everyone may write", 0666},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString path = folder.filePath("Lumbra-SQL-historia.json");
        if (c.existingMode != 0) {
            QFile existing(path);
            ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
            existing.write("[\"SELECT 1 FROM RDB$DATABASE\"]");
            existing.close();
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode_t(c.existingMode)), 0);
        }
        StatementHistory history(path);
        history.add("CREATE USER ADAM PASSWORD 'hasło'");

        EXPECT_EQ(modeOf(path), "600");
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{"Lumbra-SQL-historia.json"});
        EXPECT_EQ(StatementHistory(path).statements().last(), "CREATE USER ADAM PASSWORD 'hasło'");
    }
}
