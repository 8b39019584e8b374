// Program-wide state: the one connection, the user id (protocol/dispatch.h)
// and the connection flag. Used on the window thread only.
#pragma once

// 1 from the connect event, 0 from the close event; read by the reconnection timer.
extern int g_connected;

#include <memory>

class PackClient;

// The one connection to the server: created empty at the program's entry,
// released at its end. Its library objects live from Create to Destroy.
extern std::unique_ptr<PackClient> g_client;

// The end-of-program release: the client object (its library objects are
// gone with MainWindow by then) and the user id.
void ReleaseProgramState();

// The message loop runs while any window of the program exists: each top-level
// window reports its creation and its final destruction; the last one gone
// ends the loop.
void ProgramWindowOpened();
void ProgramWindowClosed();
