#include "db/Database.h"
#include "schema/SchemaReader.h"
#include "schema/SchemaScript.h"
#include "text/TextCodec.h"

#include "../support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

// The whole database's DDL carried to an empty database: the script databaseScript() writes,
// applied with the server's own isql, must give a database whose `isql -x` is the original's.

namespace {

const QString employeeScript =
    QStringLiteral("/usr/share/doc/firebird3.0-common-doc/examples/employee.sql.gz");

struct RoundTripCase {
    const char* name;
    int server;
    // Made from Firebird's EMPLOYEE example rather than from the fixtures.
    bool employee;
    QStringList fixtures;
    QString characterSet;
};

void PrintTo(const RoundTripCase& c, std::ostream* out) {
    *out << c.name;
}

const std::vector<RoundTripCase> cases{
    {"EmployeeFirebird3Embedded", 3, true, {}, "NONE"},
    {"RichFirebird3Embedded", 3, false, {"rich_fb3"}, "UTF8"},
    {"PlainFirebird3Embedded", 3, false, {"plain_fb3"}, "UTF8"},
    {"EmployeeFirebird4", 4, true, {}, "NONE"},
    {"RichFirebird4", 4, false, {"rich_fb3", "rich_fb4"}, "UTF8"},
    {"EmployeeFirebird5", 5, true, {}, "NONE"},
    {"RichFirebird5", 5, false, {"rich_fb3", "rich_fb4", "rich_fb5"}, "UTF8"},
};

struct IsqlResult {
    int exitCode = -1;
    QString out;
    QString err;
};

// The isql of one server: Debian's 3.0 isql-fb embedded, the 4.0 server's own inside its root,
// the 5.0 server's own through its script.
class Isql {
public:
    Isql(int server, const TestDatabase& database) : server_(server), database_(database) {}

    // Runs `script` from a file the isql can read (a script fed on standard input loses
    // nothing on 3.0 and 4.0, but 5.0's isql doubles the line ends after non-ASCII lines).
    IsqlResult runScript(const QByteArray& script, const QString& fileName) {
        QString seen;
        QString path;
        if (server_ == 4) {
            // The database's own folder inside the root, as the server names it.
            seen = QFileInfo(pathOnServer()).path() + QLatin1Char('/') + fileName;
            path = testServer4Root() + seen;
        } else {
            seen = path = folder_.filePath(fileName);
        }
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(script) != script.size()) {
            return {-1, {}, QStringLiteral("cannot write ") + path};
        }
        file.close();
        file.setPermissions(file.permissions() | QFileDevice::ReadOther);
        return run({QStringLiteral("-ch"), QStringLiteral("UTF8"), QStringLiteral("-i"), seen,
                    database_.name()});
    }

    IsqlResult extract() {
        return run({QStringLiteral("-x"), QStringLiteral("-ch"), QStringLiteral("UTF8"),
                    database_.name()});
    }

private:
    QString pathOnServer() const {
        const QString name = database_.name();
        return server_ == 3 ? name : name.mid(name.indexOf(QLatin1Char(':')) + 1);
    }

    IsqlResult run(const QStringList& arguments) {
        QStringList command;
        if (server_ == 3) {
            command << QStringLiteral("isql-fb");
        } else if (server_ == 4) {
            command << QStringLiteral("chroot") << testServer4Root()
                    << QStringLiteral("/usr/bin/isql-fb");
        } else {
            command << QProcess::splitCommand(qEnvironmentVariable("FB5_ISQL"));
        }
        command << QStringLiteral("-q") << QStringLiteral("-user") << QStringLiteral("SYSDBA")
                << QStringLiteral("-password") << database_.password() << arguments;
        QProcess process;
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(command.takeFirst(), command);
        IsqlResult result;
        if (!process.waitForFinished(300000)) {
            result.err = QStringLiteral("isql did not finish: ") + process.errorString();
            process.kill();
            process.waitForFinished();
            return result;
        }
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    int server_;
    const TestDatabase& database_;
    QTemporaryDir folder_;
};

QByteArray fileContents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// employee.sql without its CREATE DATABASE line: the statements go into a database made here.
QByteArray employeeStatements(bool dropSuspend) {
    QProcess gunzip;
    gunzip.start(QStringLiteral("gzip"), {QStringLiteral("-dc"), employeeScript});
    gunzip.waitForFinished(60000);
    const QByteArray text = gunzip.readAllStandardOutput();
    QByteArray kept;
    bool withoutResults = false;
    for (const QByteArray& line : text.split('\n')) {
        if (line.trimmed().toLower().startsWith("create database")) {
            continue;
        }
        if (line.toUpper().startsWith("CREATE PROCEDURE")) {
            withoutResults = !line.toUpper().contains("RETURNS");
        } else if (line.toUpper().contains("RETURNS")) {
            withoutResults = false;
        }
        // Firebird 4.0 refuses SUSPEND in a procedure without RETURNS, which three of the 3.0
        // example's procedures have; 4.0's own example dropped those SUSPENDs.
        if (dropSuspend && withoutResults && line.trimmed().toUpper() == "SUSPEND;") {
            kept += '\n';
            continue;
        }
        kept += line + '\n';
    }
    return kept;
}

// The script of the whole database, read through a UTF8 connection.
QString scriptOf(const TestDatabase& database) {
    Database connection(testLibrary(), TextCodec::utf8());
    connection.setParameters(database.parameters(QStringLiteral("UTF8")));
    connection.setDatabaseName(database.name());
    const QString script = databaseScript(readSchema(connection));
    connection.disconnect();
    return script;
}

// `isql -x` without the commented-out CREATE DATABASE line, which names the file.
QStringList extractedLines(const QString& text) {
    QStringList lines = text.split(QLatin1Char('\n'));
    lines.removeIf([](const QString& line) { return line.contains("CREATE DATABASE"); });
    return lines;
}

// A unified diff of the two texts' lines (a longest common subsequence), its first hunks.
std::string difference(const QStringList& original, const QStringList& copy) {
    const qsizetype n = original.size();
    const qsizetype m = copy.size();
    // common[i][j]: the longest common subsequence of original[i..] and copy[j..].
    std::vector<std::vector<int>> common(n + 1, std::vector<int>(m + 1, 0));
    for (qsizetype i = n - 1; i >= 0; --i) {
        for (qsizetype j = m - 1; j >= 0; --j) {
            common[i][j] = original[i] == copy[j] ? common[i + 1][j + 1] + 1
                                                  : std::max(common[i + 1][j], common[i][j + 1]);
        }
    }
    struct Line {
        char mark;
        QString text;
        qsizetype originalLine;
        qsizetype copyLine;
    };
    std::vector<Line> lines;
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < n || j < m) {
        if (i < n && j < m && original[i] == copy[j]) {
            lines.push_back({' ', original[i], i++, j++});
        } else if (i < n && (j == m || common[i + 1][j] >= common[i][j + 1])) {
            lines.push_back({'-', original[i], i++, j});
        } else {
            lines.push_back({'+', copy[j], i, j++});
        }
    }
    constexpr qsizetype context = 3;
    constexpr int shownLimit = 80;
    std::string text;
    int shown = 0;
    qsizetype printedUpTo = 0;
    for (qsizetype k = 0; k < static_cast<qsizetype>(lines.size()) && shown < shownLimit; ++k) {
        if (lines[k].mark == ' ') {
            continue;
        }
        const qsizetype from = std::max(printedUpTo, k - context);
        if (from > printedUpTo || printedUpTo == 0) {
            text += "@@ original line " + std::to_string(lines[from].originalLine + 1) +
                    ", copy line " + std::to_string(lines[from].copyLine + 1) + " @@\n";
        }
        qsizetype end = k;
        // The hunk goes on while the next change is near.
        for (qsizetype quiet = 0;
             end < static_cast<qsizetype>(lines.size()) && quiet <= 2 * context; ++end) {
            quiet = lines[end].mark == ' ' ? quiet + 1 : 0;
        }
        end = std::min<qsizetype>(end, static_cast<qsizetype>(lines.size()));
        for (qsizetype l = from; l < end && shown < shownLimit; ++l, ++shown) {
            text += lines[l].mark + lines[l].text.toStdString() + "\n";
        }
        printedUpTo = end;
        k = end - 1;
    }
    if (shown >= shownLimit) {
        text += "...\n";
    }
    return text;
}

std::string isqlFailure(const IsqlResult& result) {
    return "exit code " + std::to_string(result.exitCode) + "\n" + result.err.toStdString() +
           result.out.left(4000).toStdString();
}

TestDatabaseOptions optionsFor(const RoundTripCase& c, const QString& fileName) {
    TestDatabaseOptions options;
    options.characterSet = c.characterSet;
    options.onServer4 = c.server == 4;
    options.onServer5 = c.server == 5;
    options.fileName = fileName;
    return options;
}

class SchemaRoundTrip : public testing::TestWithParam<RoundTripCase> {};

std::string caseName(const testing::TestParamInfo<RoundTripCase>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Of, SchemaRoundTrip, testing::ValuesIn(cases), caseName);

} // namespace

TEST_P(SchemaRoundTrip, CopyMadeFromTheScriptHasTheSameStructure) {
    const RoundTripCase& c = GetParam();
    if (c.server == 5 && !testServer5Present()) {
        GTEST_SKIP() << "no Firebird 5.0 server here (../shared/firebird5): scripts/test starts "
                        "one only from that folder beside the repository";
    }
    if (c.employee) {
        ASSERT_TRUE(QFileInfo::exists(employeeScript))
            << "install firebird3.0-examples (scripts/setup) for " << employeeScript.toStdString();
    }

    // Everything isql does with a database comes before this process reads it: the embedded
    // engine keeps a database it has opened to itself while it lingers (LINGER TO 30).
    TestDatabase original({}, optionsFor(c, QStringLiteral("original.fdb")));
    Isql originalIsql(c.server, original);
    std::vector<std::pair<QString, QByteArray>> scripts;
    if (c.employee) {
        scripts.emplace_back(QStringLiteral("employee.sql"), employeeStatements(c.server >= 4));
    }
    for (const QString& fixture : c.fixtures) {
        scripts.emplace_back(fixture + QStringLiteral(".sql"),
                             fileContents(QStringLiteral(LUMBRA_SCHEMA_FIXTURES "/") + fixture +
                                          QStringLiteral(".sql")));
    }
    for (const auto& [fileName, text] : scripts) {
        ASSERT_FALSE(text.isEmpty()) << fileName.toStdString();
        const IsqlResult applied = originalIsql.runScript(text, fileName);
        ASSERT_TRUE(applied.exitCode == 0 && applied.err.isEmpty())
            << fileName.toStdString() << ": " << isqlFailure(applied);
    }
    const IsqlResult originalExtract = originalIsql.extract();
    ASSERT_EQ(originalExtract.exitCode, 0) << isqlFailure(originalExtract);

    const QString script = scriptOf(original);
    ASSERT_FALSE(script.isEmpty());

    TestDatabase copy({}, optionsFor(c, QStringLiteral("copy.fdb")));
    Isql copyIsql(c.server, copy);
    const IsqlResult applied = copyIsql.runScript(script.toUtf8(), QStringLiteral("ddl.sql"));
    EXPECT_TRUE(applied.exitCode == 0 && applied.err.isEmpty()) << isqlFailure(applied);
    const IsqlResult copyExtract = copyIsql.extract();
    ASSERT_EQ(copyExtract.exitCode, 0) << isqlFailure(copyExtract);

    const QStringList originalLines = extractedLines(originalExtract.out);
    const QStringList copyLines = extractedLines(copyExtract.out);
    EXPECT_TRUE(originalLines == copyLines) << difference(originalLines, copyLines);

    // Our own reading of the copy gives the same script again.
    const QString copyScript = scriptOf(copy);
    EXPECT_TRUE(copyScript == script)
        << difference(script.split(QLatin1Char('\n')), copyScript.split(QLatin1Char('\n')));
}
