#pragma once

#include <QString>
#include <QStringList>

// What the program's arguments ask for. The program takes one optional database (a local path,
// or a server name, a colon and a path on that server) and the options --help, --version and
// --ddl (which needs the database).
// Qt's own options are not taken: the toolkit's environment variables do their work.
struct CommandLine {
    enum class Action { Run, Help, Version, Ddl, UsageError };

    Action action = Action::Run;
    // For Run: the database for the "IB Serwer" box, empty when none was given; for Ddl: the
    // database whose structure is written.
    QString databaseName;
    // For UsageError: what was wrong, in one line.
    QString error;

    // `arguments` without the program's name. A relative path of an existing file becomes
    // absolute, so that the box names the file the user meant whatever folder the program is
    // in later; anything else is kept as given.
    static CommandLine parse(const QStringList& arguments);

    // The texts the program prints: help and version on standard output, the usage error and
    // the short usage on standard error.
    static QString helpText();
    static QString versionText();
    static QString usageText();
};
