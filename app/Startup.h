#pragma once

class QApplication;
struct StartupEnvironment;

// Creates the main window, then the data module, runs the event loop and tears down in the
// order the program ends in. Returns the exit code: 1 when the data module cannot be created.
int runLumbra(QApplication& application, const StartupEnvironment& environment);
