/*
 * Turns the argument list into one CommandLine value and holds the fixed texts for help, version
 * and usage. parse scans the arguments once, gathering the action, the --ddl flag and the plain
 * names, and settles how they combine after the loop, since --ddl may stand before or after its
 * database. An unknown option ends the scan at once, so it wins even over an earlier --help.
 */
#include "app/CommandLine.h"

#include <QDir>
#include <QFileInfo>

namespace {

CommandLine usageError(const QString& error) {
    return {CommandLine::Action::UsageError, {}, error};
}

QString databaseNameFor(const QString& argument) {
    const QFileInfo file(argument);
    // A name such as server:/data/x.fdb also counts as relative; the isFile test leaves it
    // unchanged unless a file of that very name exists here.
    return file.isRelative() && file.isFile() ? QDir::cleanPath(file.absoluteFilePath()) : argument;
}

} // namespace

CommandLine CommandLine::parse(const QStringList& arguments) {
    CommandLine result;
    bool optionsEnded = false;
    bool ddl = false;
    QStringList names;
    for (const QString& argument : arguments) {
        // After "--" a leading dash is part of a name: "-- -x.fdb" gives the database "-x.fdb".
        if (!optionsEnded && argument == QLatin1String("--")) {
            optionsEnded = true;
        } else if (!optionsEnded &&
                   (argument == QLatin1String("--help") || argument == QLatin1String("-h"))) {
            result.action = Action::Help;
        } else if (!optionsEnded && argument == QLatin1String("--version")) {
            // Help outranks version in either order: a later --help overwrites Version, and this
            // test keeps an earlier one.
            if (result.action != Action::Help) {
                result.action = Action::Version;
            }
        } else if (!optionsEnded && argument == QLatin1String("--ddl")) {
            ddl = true;
        } else if (!optionsEnded && argument.startsWith(QLatin1Char('-'))) {
            return usageError(QStringLiteral("nieznana opcja: %1").arg(argument));
        } else {
            names << argument;
        }
    }
    if (names.size() > 1) {
        return usageError(
            QStringLiteral("za dużo argumentów: %1").arg(names.join(QLatin1Char(' '))));
    }
    // Beside --help or --version, --ddl is ignored and needs no database.
    if (result.action == Action::Run && ddl) {
        if (names.isEmpty()) {
            return usageError(QStringLiteral("--ddl wymaga bazy danych"));
        }
        result.action = Action::Ddl;
    }
    if ((result.action == Action::Run || result.action == Action::Ddl) && !names.isEmpty()) {
        result.databaseName = databaseNameFor(names.first());
    }
    return result;
}

QString CommandLine::helpText() {
    return QStringLiteral(
        "Użycie: Lumbra [OPCJA] [BAZA]\n"
        "Przeglądanie i edycja baz danych Firebird i InterBase.\n"
        "\n"
        "  BAZA           baza danych wpisana w pole \"IB Serwer\": ścieżka pliku\n"
        "                 albo serwer:ścieżka (np. 127.0.0.1:/dane/sklep.fdb)\n"
        "      --ddl      wypisuje DDL całej bazy BAZA (UTF-8) na standardowe wyjście\n"
        "                 i kończy; użytkownik i hasło z ISC_USER i ISC_PASSWORD\n"
        "  -h, --help     pokazuje tę pomoc i kończy\n"
        "      --version  pokazuje wersję i kończy\n");
}

QString CommandLine::versionText() {
    return QStringLiteral("Lumbra " LUMBRA_VERSION "\n");
}

QString CommandLine::usageText() {
    return QStringLiteral("Użycie: Lumbra [--help] [--version] [--ddl] [BAZA]\n");
}
