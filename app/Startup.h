#pragma once

#include <QString>

class QApplication;
struct StartupEnvironment;

// Creates the main window, then the data module, runs the event loop and tears down in the
// order the program ends in. Returns the exit code: 1 when the data module cannot be created.
// A non-empty `databaseName` takes the place of the stored one in the main window for this run.
int runLumbra(QApplication& application, const StartupEnvironment& environment,
              const QString& databaseName = {});

// The client library converts a database path, user name or password it is given in UTF-8 into
// the character set of the process's character types. In the C or POSIX locale, and where the
// locale the environment names is not installed, that set is ASCII and "Kraków.fdb" cannot pass:
// the character types are then taken from C.UTF-8, which the C library always has. To be called
// after the application object, which sets the locale from the environment, and before the
// client library is loaded, which may settle its conversion as it starts.
void useUtf8CharacterTypesInsteadOfC();
