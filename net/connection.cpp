#include "net/connection.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <utility>

#include "net/pack_client.h"
#include "protocol/dispatch.h"
#include "protocol/reply_view.h"
#include "protocol/requests.h"
#include "shell/activity_log.h"
#include "shell/program_state.h"
#include "net/server_setting.h"

namespace {

enum class EventKind { Connect, Send, Receive, Close };

struct NetworkEvent {
  EventKind kind;
  std::string bytes;  // receive only: a copy of the pack
};

std::mutex g_queueMutex;
std::deque<NetworkEvent> g_queue;
size_t g_queuedBytes = 0;  // Charge() of the records in g_queue, under g_queueMutex
std::atomic<HWND> g_wakeWindow{nullptr};
std::atomic<bool> g_accepting{false};
// True from a posted wake-up until a slice of the drain finds the queue
// empty (under g_queueMutex): later events need no wake-up of their own, the
// drain or its resume timer takes them. A burst of packs then costs one
// posted message, not one each (every post is a round trip to the window
// system), and no wake-up overtakes the input that waits between slices.
std::atomic<bool> g_wakePosted{false};
bool g_reactionRunning = false;  // window thread only
bool g_resumeDue = false;        // window thread only: a slice left events
// Window thread only: set by start-up when its "pall" was refused, cleared by
// the run's first connect reaction, which sends it then.
bool g_projectListOwed = false;
bool g_connectedOnce = false;
StartRefusedReaction g_startRefused = nullptr;

// What a record costs the queue: its bytes and a share for the record itself,
// so that a flood of tiny packs is bounded as well.
size_t Charge(const NetworkEvent& event) { return event.bytes.size() + 64; }

// False when a received pack would take the queue past its bound.
bool QueueEvent(NetworkEvent event) {
  if (!g_accepting.load()) return true;
  {
    std::lock_guard<std::mutex> lock(g_queueMutex);
    size_t charge = Charge(event);
    if (event.kind == EventKind::Receive && g_queuedBytes + charge > kMaxQueuedPackBytes) return false;
    g_queuedBytes += charge;
    g_queue.push_back(std::move(event));
  }
  // Posted, never sent: the library's thread must not wait for the window
  // thread, which may at this moment be waiting for the library to stop.
  if (g_wakePosted.exchange(true)) return true;
  if (!PostMessageA(g_wakeWindow.load(), kNetworkWakeMessage, 0, 0)) g_wakePosted.store(false);
  return true;
}

int HPCALL OnConnectEvent(HP_CONNID) {
  QueueEvent({EventKind::Connect, {}});
  return HR_OK;
}

int HPCALL OnSendEvent(HP_CONNID, const uint8_t*, int) {
  QueueEvent({EventKind::Send, {}});
  return HR_OK;
}

int HPCALL OnReceiveEvent(HP_CONNID, const uint8_t* data, int length) {
  NetworkEvent event{EventKind::Receive, {}};
  if (data && length > 0) event.bytes.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
  return QueueEvent(std::move(event)) ? HR_OK : HR_ERROR;
}

int HPCALL OnCloseEvent(HP_CONNID, int, int) {
  QueueEvent({EventKind::Close, {}});
  return HR_OK;
}

// Under g_queueMutex: an empty queue ends the drain, and the next event
// posts a wake-up.
bool QueueEmpty() {
  if (!g_queue.empty()) return false;
  g_wakePosted.store(false);
  return true;
}

// At a slice's end: whether events wait for the next slice.
bool EventsLeft() {
  std::lock_guard<std::mutex> lock(g_queueMutex);
  return !QueueEmpty();
}

bool TakeEvent(NetworkEvent& event) {
  std::lock_guard<std::mutex> lock(g_queueMutex);
  if (QueueEmpty()) return false;
  event = std::move(g_queue.front());
  g_queue.pop_front();
  g_queuedBytes -= Charge(event);
  return true;
}

// The slice's clock, in performance-counter ticks.
LONGLONG Ticks() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

LONGLONG TicksOf(unsigned milliseconds) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return frequency.QuadPart * milliseconds / 1000;
}

// Whether a slice past its budget ends: at its longest, or as soon as input,
// paint, a timer or a posted message waits. A sent message (another
// program reading a control, a probe's WM_NULL) does not: it waits at most
// the longest slice and the view's update after it.
bool SliceEnds(LONGLONG now, LONGLONG longest, int performed) {
  if (now >= longest) return true;
  constexpr UINT kWaiting = QS_INPUT | QS_PAINT | QS_TIMER | QS_POSTMESSAGE | QS_HOTKEY;
  return performed % kDrainQueueLookEvents == 0 && HIWORD(GetQueueStatus(kWaiting)) != 0;
}

void Perform(const NetworkEvent& event, ReplyView& view) {
  switch (event.kind) {
    case EventKind::Connect:
      AppendLog(" > [请求与服务器连接]....");
      g_connected = 1;
      view.ShowConnectionState(true);
      if (!std::exchange(g_connectedOnce, true) && std::exchange(g_projectListOwed, false)) RequestProjectList();
      break;
    case EventKind::Send:
      AppendLog(" > [提交数据]....");
      break;
    case EventKind::Receive:
      AppendLog(" > [数据到达]....");
      DispatchReply(view, PackText(event.bytes));
      break;
    case EventKind::Close:
      AppendLog(" > [与服务器连接中断]....");
      view.SetTimerPeriod(5000);
      g_connected = 0;
      view.ShowConnectionState(false);
      break;
  }
}

}  // namespace

void SetNetworkEventWindow(HWND window) {
  g_wakeWindow.store(window);
  // A new window has no wake-up posted to it yet.
  g_wakePosted.store(false);
  g_resumeDue = false;
  g_accepting.store(window != nullptr);
}

bool BindNetworkEvents(PackClient& client) {
  std::string errorText;
  return client.BindEvents(nullptr, &OnConnectEvent, nullptr, &OnSendEvent, &OnReceiveEvent, &OnCloseEvent,
                           errorText);
}

void ConnectServer() {
  g_client->SetMaxPackSize(0x3FFFFF);
  g_client->SetPackHeaderFlag(1023);
  bool accepted = g_client->Start(ReadServerAddress(), kServerPort, true);
  AppendLog(accepted ? ">[初始化搜索完毕]" : ">[初始化配置错误]");
  if (!accepted && g_connected != 1 && g_startRefused) g_startRefused();
}

void SetStartRefusedReaction(StartRefusedReaction reaction) { g_startRefused = reaction; }

void SendProjectListAtFirstConnection() {
  if (!g_connectedOnce) g_projectListOwed = true;
}

int DrainNetworkEvents(ReplyView& view) {
  if (g_reactionRunning) return 0;
  HWND window = g_wakeWindow.load();
  KillTimer(window, kNetworkResumeTimerId);
  g_resumeDue = false;
  g_reactionRunning = true;
  static const LONGLONG sliceTicks = TicksOf(kDrainSliceMilliseconds);
  static const LONGLONG longSliceTicks = TicksOf(kDrainLongSliceMilliseconds);
  LONGLONG start = Ticks();
  LONGLONG end = start + sliceTicks;
  LONGLONG longest = start + longSliceTicks;
  int performed = 0;
  NetworkEvent event;
  bool more = true;
  while (g_accepting.load()) {
    LONGLONG now = Ticks();
    if (performed == kDrainSliceEvents || (now >= end && SliceEnds(now, longest, performed))) {
      // A slice that has used its budget on the last events (one long
      // reaction, a message box) leaves no resume behind: the next event
      // posts its wake-up at once instead of waiting for the timer.
      more = EventsLeft();
      break;
    }
    if (!TakeEvent(event)) {
      more = false;
      break;
    }
    Perform(event, view);
    ++performed;
  }
  g_reactionRunning = false;
  // The events left wait for the next slice; the timer is there in case no
  // wake-up is posted for it.
  if (more && g_accepting.load() && IsWindow(window)) {
    g_resumeDue = true;
    SetTimer(window, kNetworkResumeTimerId, USER_TIMER_MINIMUM, nullptr);
  }
  return performed;
}

void ResumeNetworkDrainWhenIdle() {
  if (!g_resumeDue || g_reactionRunning) return;
  constexpr UINT kWaiting = QS_INPUT | QS_PAINT | QS_TIMER;
  UINT waiting = HIWORD(GetQueueStatus(kWaiting));
  HWND window = g_wakeWindow.load();
  if (waiting == QS_PAINT) {
    RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    waiting = HIWORD(GetQueueStatus(kWaiting));
  }
  if (waiting != 0) return;
  if (!PostMessageA(window, kNetworkWakeMessage, 0, 0)) return;
  KillTimer(window, kNetworkResumeTimerId);
  g_resumeDue = false;
}

void StopNetworkEvents() {
  g_accepting.store(false);
  std::lock_guard<std::mutex> lock(g_queueMutex);
  g_queue.clear();
  g_queuedBytes = 0;
}

bool NetworkEventsStopped() { return !g_accepting.load(); }

std::string PackText(const std::string& bytes) {
  size_t zero = bytes.find('\0');
  return zero == std::string::npos ? bytes : bytes.substr(0, zero);
}
