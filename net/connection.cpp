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
// True while a wake-up is posted and its drain has not begun: later events
// need none of their own. A burst of packs then costs one posted message,
// not one each (every post is a round trip to the window system).
std::atomic<bool> g_wakePosted{false};
bool g_reactionRunning = false;  // window thread only
// Window thread only: set by start-up when its "pall" was refused, cleared by
// the run's first connect reaction, which sends it then.
bool g_projectListOwed = false;
bool g_connectedOnce = false;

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

bool TakeEvent(NetworkEvent& event) {
  std::lock_guard<std::mutex> lock(g_queueMutex);
  if (g_queue.empty()) return false;
  event = std::move(g_queue.front());
  g_queue.pop_front();
  g_queuedBytes -= Charge(event);
  return true;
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
}

void SendProjectListAtFirstConnection() {
  if (!g_connectedOnce) g_projectListOwed = true;
}

int DrainNetworkEvents(ReplyView& view) {
  // Before the first take: an event queued from here on posts a new wake-up
  // or is taken by this drain.
  g_wakePosted.store(false);
  if (g_reactionRunning) return 0;
  g_reactionRunning = true;
  int performed = 0;
  NetworkEvent event;
  while (g_accepting.load() && TakeEvent(event)) {
    Perform(event, view);
    ++performed;
  }
  g_reactionRunning = false;
  return performed;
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
