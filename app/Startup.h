#pragma once

#include <QString>

class QApplication;
struct StartupEnvironment;

// Creates the main window, then the data module, runs the event loop and tears down in the
// order the program ends in. Returns the exit code: 1 when the data module cannot be created.
// A non-empty `databaseName` takes the place of the stored one in the main window for this run.
int runLumbra(QApplication& application, const StartupEnvironment& environment,
              const QString& databaseName = {});
