// The connection to the server and the network events. The library calls the
// event functions on its worker threads; they only copy the event into a FIFO
// queue under one mutex, post a wake-up message to MainWindow and return. On
// the window thread each wake-up drains the queue, one reaction at a time, in
// arrival order.
#pragma once

#include <windows.h>

#include <string>

class PackClient;
class ReplyView;

constexpr int kServerPort = 5555;
constexpr UINT kNetworkWakeMessage = WM_APP + 1;

// At most this many bytes of received packs wait in the queue. A receive that
// would go past it is refused (the event function answers HR_ERROR), and the
// library then closes the connection: a server that sends faster than the
// window thread performs, or while a message box holds the drain back, cannot
// exhaust the 32-bit address space. Connect, send and close events are small
// and always taken.
constexpr size_t kMaxQueuedPackBytes = 64u << 20;

// Where wake-ups are posted (MainWindow) and whether events are taken at all.
// Events are accepted from the moment a window is set.
void SetNetworkEventWindow(HWND window);

// Binds the connect, send, receive and close functions to the client.
bool BindNetworkEvents(PackClient& client);

// Pack limits, then an asynchronous Start to the server address setting on
// port 5555; logs whether the start was accepted.
void ConnectServer();

// Called by ConnectServer after its log line when the start was refused while
// no connection is up (an address that is no IPv4 address): no connection
// event follows such a refusal, so nothing else tells the user. A start
// refused because the connection is up (each tick of 时钟1 on a live
// connection) does not call it. The shell hands it in; none by default.
using StartRefusedReaction = void (*)();
void SetStartRefusedReaction(StartRefusedReaction reaction);

// The start-up project-list request could not be sent (the asynchronous
// connect had not completed): the run's first connect reaction sends it, once,
// before anything else that connection carries.
void SendProjectListAtFirstConnection();

// Drains the queue (on each wake-up message); returns how many events it
// performed. Does nothing while a reaction is already running further down
// the stack: a reaction showing a message box runs a nested message loop in
// which further wake-ups arrive. One wake-up is posted for any number of
// events queued before its drain begins.
int DrainNetworkEvents(ReplyView& view);

// After Destroy: queued events and every later one are dropped unperformed.
void StopNetworkEvents();
// True before a window is set and after StopNetworkEvents.
bool NetworkEventsStopped();

// Receive path: the pack's bytes up to, not including, the first zero byte.
std::string PackText(const std::string& bytes);
