#pragma once

class ClientLibrary;

// The client library catches SIGINT and SIGTERM itself and shuts every attachment down, throwing
// away the work waiting in their transactions, while the program goes on. This refuses that
// shutdown, so that the program ends the connection itself (committing first), and calls
// `notify` instead, which must be safe in a signal handler or on another thread (it writes to a
// pipe the event loop watches). Only the shutdown a signal asks for is refused: the one at
// process exit must go ahead. A later call replaces `notify`; null stops the refusals. Returns
// false where the library cannot be asked.
bool keepConnectionsOnSignals(ClientLibrary& library, void (*notify)());
