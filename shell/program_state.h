// Program-wide state: the one connection, the connection flag and the count
// of the program's open windows, all used on the window thread only; the
// user id is protocol/dispatch.h's.
//
// Every variable that lasts as long as the program, and the file that owns
// it (none is reached but through its file's routines, except the first
// three):
//
//   g_client, g_connected, the open windows     shell/program_state.cpp
//   g_uid, the user id                          protocol/dispatch.cpp
//   the request sender                          protocol/requests.cpp
//   the event queue, its mutex and byte count,
//     the wake-up window and its flags          net/connection.cpp
//   the network library's function table        net/hp_library.cpp
//   the stored-account reader                   net/reconnection.cpp
//   the wait's timer calls and key routine      net/wait_pumping.cpp
//   the log's list box, its mirror file and
//     its clock                                 shell/activity_log.cpp
//   the late-bound modules, the end under way   shell/late_binding.cpp
//   LoginWindow's state                         ui/login_window.cpp
//   RegisterWindow's state                      ui/register_window.cpp
//   MainWindow's class (its state is the
//     window's own, ui/main_window_state.h)     ui/main_window.cpp
//   the program's window chain and its links    ui/window_chain.cpp
//   the flash call                              ui/sms_list_extras.cpp
//   the status line's text and its lines        ui/status_line.cpp
//   the call that marks the engine file         env/skin.cpp
//   the name hash and comparison count of
//     the tests                                 protocol/json/object.cpp
//   comctl32 loaded                             ui/common_controls.cpp
//   the bound crypt32 functions                 ui/login_settings.cpp
#pragma once

#include <memory>

class PackClient;

// 1 from the connect event, 0 from the close event; read by the reconnection timer.
extern int g_connected;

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
