#pragma once

#include <QString>

#include <functional>

class Database;

// Runs a call that waits for the server (a statement running, its first row) on a worker thread
// while the user interface waits with it and repaints. After about half a second a progress
// window says what the server is doing; its "Przerwij" asks the server to cancel the statement,
// and the call then ends with the server's own error. The rest of the program takes no input
// meanwhile, and nothing else uses the connection. What the call throws is thrown here.
void waitForServer(Database& database, const QString& what, const std::function<void()>& call);
