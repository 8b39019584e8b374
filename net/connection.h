// The connection to the server and the network events. The library calls the
// event functions on its worker threads; they only copy the event into a FIFO
// queue under one mutex, post a wake-up message to MainWindow and return. On
// the window thread each wake-up drains the queue, one reaction at a time, in
// arrival order.
//
// A drain runs in slices: after kDrainSliceMilliseconds (or kDrainSliceEvents
// events) the window thread goes back to its message loop, so that a server
// that keeps sending cannot hold it. The next slice comes from a wake-up
// posted at once when nothing else waits (ResumeNetworkDrainWhenIdle), else
// from a USER_TIMER_MINIMUM timer: posted messages are fetched before input,
// painting and timers, so a wake-up posted while they wait would answer a
// sent message yet starve the clicks, the paint, the tips' timers and 时钟1.
#pragma once

#include <windows.h>

#include <string>

class PackClient;
class ReplyView;

constexpr int kServerPort = 5555;
constexpr UINT kNetworkWakeMessage = WM_APP + 1;
// The timer of MainWindow that resumes a drain; its WM_TIMER drains as the
// wake-up does.
constexpr UINT_PTR kNetworkResumeTimerId = 0x4E455452u;  // "NETR"
// The budget of one slice of a drain. Past kDrainSliceMilliseconds a slice
// goes on while no input, paint, timer or posted message waits for the
// window thread (looked at every kDrainQueueLookEvents events), up to
// kDrainLongSliceMilliseconds:
// each slice's end costs the view a repaint of its changes, so an unwatched
// burst is taken in fewer, longer slices, and anything that arrives ends
// the slice within a few events.
constexpr unsigned kDrainSliceMilliseconds = 20;
constexpr unsigned kDrainLongSliceMilliseconds = 30;
constexpr int kDrainQueueLookEvents = 64;
constexpr int kDrainSliceEvents = 20000;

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

// One slice of the drain (on each wake-up message and resume timer); returns
// how many events it performed. Does nothing while a reaction is already
// running further down the stack: a reaction showing a message box runs a
// nested message loop in which further wake-ups arrive, and the rest waits
// for the box. One wake-up is posted for any number of events queued until
// a slice finds the queue empty; a slice that leaves events sets the resume
// timer.
int DrainNetworkEvents(ReplyView& view);
// After a slice and once its changes are shown: when events wait and no
// input, painting or timer does, the next slice is posted at once instead of
// waiting for the timer. When only painting waits (what the slice changed),
// the window is painted first, as the message loop would paint it next, and
// the next slice is posted once nothing else of the thread waits to paint.
void ResumeNetworkDrainWhenIdle();

// After Destroy: queued events and every later one are dropped unperformed.
void StopNetworkEvents();
// True before a window is set and after StopNetworkEvents.
bool NetworkEventsStopped();

// Receive path: the pack's bytes up to, not including, the first zero byte.
std::string PackText(const std::string& bytes);
