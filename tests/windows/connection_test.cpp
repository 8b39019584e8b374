// The connection and its events against the recording library: the calls
// ConnectServer and the start-up make, and each event function called as the
// library's worker would call it, then performed on this thread's message
// loop through a window, with a recording view in place of MainWindow. The
// log is read from its mirror file, so that every line counts, not only the
// three the list box keeps.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "net/connection.h"
#include "net/pack_client.h"
#include "net/reconnection.h"
#include "protocol/md5.h"
#include "protocol/reply_view.h"
#include "protocol/requests.h"
#include "shell/activity_log.h"
#include "shell/program_state.h"
#include "shell/startup.h"
#include "net/server_setting.h"
#include "tests/support/pump_and_capture.h"
#include "tests/windows/support/recording_library.h"
#include "tests/windows/support/test_window.h"
#include "ui/control_ids.h"
#include "ui/login_window.h"
#include "ui/main_window.h"
#include "ui/main_window_layout.h"
#include "ui/main_window_state.h"
#include "ui/main_window_view.h"
#include "ui/window_table.h"

namespace {

constexpr char kStartAccepted[] = ">[初始化搜索完毕]";
constexpr char kStartRefused[] = ">[初始化配置错误]";
constexpr char kConnected[] = " > [请求与服务器连接]....";
constexpr char kSent[] = " > [提交数据]....";
constexpr char kArrived[] = " > [数据到达]....";
constexpr char kClosed[] = " > [与服务器连接中断]....";

// What the reactions asked of the windows, in order.
class RecordingView final : public ReplyView {
 public:
  std::vector<std::string> calls;
  std::function<void()> duringInformationBox;

  int NumberCount() override { return 0; }
  std::string NumberAt(int) override { return {}; }
  void ClearNumbers() override { calls.push_back("ClearNumbers"); }
  void AppendNumber(const std::string& n) override { calls.push_back("AppendNumber " + n); }
  void AppendSmsRow(const std::string&, const std::string&, const std::string&) override {
    calls.push_back("AppendSmsRow");
  }
  void RefillProjects(const std::vector<std::string>&) override { calls.push_back("RefillProjects"); }
  void SetBalance(const std::string& money) override { calls.push_back("SetBalance " + money); }
  void ShowMainWindow() override { calls.push_back("ShowMainWindow"); }
  void HideLoginWindow() override { calls.push_back("HideLoginWindow"); }
  void InformationBox(const std::string& text, bool) override {
    calls.push_back("InformationBox " + text);
    // A message box runs a message loop of its own.
    if (duringInformationBox) duringInformationBox();
  }
  void AppendLog(const std::string& message) override { calls.push_back("AppendLog " + message); }
  void SetTimerPeriod(int milliseconds) override { calls.push_back("SetTimerPeriod " + std::to_string(milliseconds)); }
  void ShowAnswer(const std::string& msg) override {
    calls.push_back("ShowAnswer " + msg);
    if (duringAnswer) duringAnswer();
  }
  std::function<void()> duringAnswer;
  void ShowConnectionState(bool connected) override {
    calls.push_back(connected ? "ShowConnectionState connected" : "ShowConnectionState closed");
  }
};

RecordingView* g_view = nullptr;

LRESULT CALLBACK EventWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kNetworkWakeMessage || (message == WM_TIMER && wParam == kNetworkResumeTimerId)) {
    DrainNetworkEvents(*g_view);
    ResumeNetworkDrainWhenIdle();
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// The event functions the client bound, caught from the listener setters.
HP_FN_Client_OnConnect g_onConnect = nullptr;
HP_FN_Client_OnSend g_onSend = nullptr;
HP_FN_Client_OnReceive g_onReceive = nullptr;
HP_FN_Client_OnClose g_onClose = nullptr;
template <typename F, void(HPCALL* Record)(HP_TcpClientListener, F), F* Slot>
void HPCALL Catch(HP_TcpClientListener listener, F function) {
  Record(listener, function);
  *Slot = function;
}

// The requests sent, and the account the tick reads.
std::vector<std::string> g_sent;
bool RecordRequest(std::string_view bytes) {
  g_sent.emplace_back(bytes);
  return true;
}
StoredAccount g_stored;
int g_accountReads = 0;
StoredAccount ReadAccount() {
  ++g_accountReads;
  return g_stored;
}

// Runs fn on a thread of its own, as the library's worker calls the event
// functions, and gives its result.
template <typename Fn>
int OnWorker(Fn fn) {
  int result = -1;
  std::thread worker([&] { result = fn(); });
  worker.join();
  return result;
}

class ConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = Hp();
    InstallRecordingLibrary();
    Hp().HP_Set_FN_Client_OnConnect = &Catch<HP_FN_Client_OnConnect, Fake_HP_Set_FN_Client_OnConnect, &g_onConnect>;
    Hp().HP_Set_FN_Client_OnSend = &Catch<HP_FN_Client_OnSend, Fake_HP_Set_FN_Client_OnSend, &g_onSend>;
    Hp().HP_Set_FN_Client_OnReceive = &Catch<HP_FN_Client_OnReceive, Fake_HP_Set_FN_Client_OnReceive, &g_onReceive>;
    Hp().HP_Set_FN_Client_OnClose = &Catch<HP_FN_Client_OnClose, Fake_HP_Set_FN_Client_OnClose, &g_onClose>;
    g_calls.clear();
    g_results = {{"Create_HP_TcpClientListener", 0x10}, {"Create_HP_TcpPackClient", 0x20}, {"HP_Client_Start", 1}};
    g_view = &view_;
    g_connected = 0;
    g_sent.clear();
    g_accountReads = 0;
    SetRequestSender(&RecordRequest);
    SetStoredAccountReader(&ReadAccount);

    window_ = CreateHiddenTestWindow("ConnectionTestWindow", &EventWindowProc);
    list_ = CreateWindowExA(0, "LISTBOX", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    SetActivityLogListBox(list_);
    OpenMirror();
    SetNetworkEventWindow(window_);
    g_client = std::make_unique<PackClient>();
  }

  void TearDown() override {
    SetStartRefusedReaction(nullptr);
    StopNetworkEvents();
    SetNetworkEventWindow(nullptr);
    g_client.reset();
    CloseActivityLogMirror();
    SetActivityLogListBox(nullptr);
    DestroyWindow(window_);
    DestroyWindow(list_);
    PumpMessages();
    DeleteFileA(settings_.c_str());
    DeleteFileA(mirror_.c_str());
    RemoveDirectoryA(folder_.c_str());
    Hp() = saved_;
  }

  void OpenMirror() {
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    folder_ = std::string(temp) + "mosun-connection-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(folder_.c_str(), nullptr);
    settings_ = folder_ + "\\user配置.ini";
    mirror_ = folder_ + "\\log.txt";
    DeleteFileA(mirror_.c_str());  // left by an earlier run that ended abruptly
    FILE* f = std::fopen(settings_.c_str(), "wb");
    std::fputs("[diagnostics]\r\nlogfile=log.txt\r\n", f);
    std::fclose(f);
    ASSERT_TRUE(OpenActivityLogMirror(settings_));
  }

  // Every message logged so far, without its time.
  std::vector<std::string> Log() {
    std::vector<std::string> messages;
    FILE* f = std::fopen(mirror_.c_str(), "rb");
    if (!f) return messages;
    char line[4096];
    while (std::fgets(line, sizeof line, f)) {
      std::string text = line;
      if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) text.resize(text.size() - 2);
      size_t at = text.find("]-");
      messages.push_back(at == std::string::npos ? text : text.substr(at + 2));
    }
    std::fclose(f);
    return messages;
  }

  // A created client with its events bound, the calls of creation forgotten.
  void Bound() {
    ASSERT_TRUE(g_client->Create());
    ASSERT_TRUE(BindNetworkEvents(*g_client));
    ASSERT_NE(g_onReceive, nullptr);
    g_calls.clear();
  }

  int Receive(const std::string& bytes) {
    return OnWorker([&] {
      return g_onReceive(1, bytes.empty() ? nullptr : reinterpret_cast<const uint8_t*>(bytes.data()),
                         static_cast<int>(bytes.size()));
    });
  }

  HpLibrary saved_;
  RecordingView view_;
  HWND window_ = nullptr;
  HWND list_ = nullptr;
  std::string folder_;
  std::string settings_;
  std::string mirror_;
};

TEST_F(ConnectionTest, ConnectServerSetsThePackLimitsThenStartsAsynchronouslyAndLogsTheOutcome) {
  Bound();
  static int refusals;
  refusals = 0;
  SetStartRefusedReaction([] { ++refusals; });
  const std::string start = "HP_Client_Start(0x20,\"" + ReadServerAddress() + "\",5555,1)";
  struct Case {
    uintptr_t started;  // HP_Client_HasStarted
    uintptr_t accepted;  // HP_Client_Start
    int connected;       // g_connected on the window thread
    std::vector<std::string> calls;
    const char* logged;
    int refusals;  // of the start-refused reaction, after the log line
  };
  const Case cases[] = {
      {0, 1, 0,
       {"HP_TcpPackClient_SetMaxPackSize(0x20,4194303)", "HP_TcpPackClient_SetPackHeaderFlag(0x20,1023)",
        "HP_Client_HasStarted(0x20)", start},
       kStartAccepted, 0},
      // An address the library cannot use: no connection event will come.
      {0, 0, 0,
       {"HP_TcpPackClient_SetMaxPackSize(0x20,4194303)", "HP_TcpPackClient_SetPackHeaderFlag(0x20,1023)",
        "HP_Client_HasStarted(0x20)", start},
       kStartRefused, 1},
      // Already connecting: refused without touching the connection; its
      // close or connect event is still to come.
      {1, 1, 0,
       {"HP_TcpPackClient_SetMaxPackSize(0x20,4194303)", "HP_TcpPackClient_SetPackHeaderFlag(0x20,1023)",
        "HP_Client_HasStarted(0x20)"},
       kStartRefused, 1},
      // Connected (a tick of 时钟1 on a live connection): nothing is wrong.
      {1, 1, 1,
       {"HP_TcpPackClient_SetMaxPackSize(0x20,4194303)", "HP_TcpPackClient_SetPackHeaderFlag(0x20,1023)",
        "HP_Client_HasStarted(0x20)"},
       kStartRefused, 0},
  };
  std::vector<std::string> expectedLog;
  for (const Case& c : cases) {
    g_results["HP_Client_HasStarted"] = c.started;
    g_results["HP_Client_Start"] = c.accepted;
    g_connected = c.connected;
    refusals = 0;
    ConnectServer();
    EXPECT_EQ(g_calls, c.calls);
    g_calls.clear();
    expectedLog.push_back(c.logged);
    EXPECT_EQ(Log(), expectedLog);
    EXPECT_EQ(refusals, c.refusals) << c.logged << " connected " << c.connected;
    EXPECT_EQ(g_connected, c.connected);
  }
  SetStartRefusedReaction(nullptr);
  g_connected = 0;
  ConnectServer();  // none handed in: only the log line
  EXPECT_EQ(refusals, 0);
  EXPECT_EQ(Log().back(), kStartRefused);
  EXPECT_TRUE(view_.calls.empty());
}

TEST_F(ConnectionTest, EachEventGivesItsReaction) {
  Bound();
  struct Case {
    const char* name;
    std::function<int()> fire;
    std::vector<std::string> log;
    std::vector<std::string> view;
    int connected;
  };
  const Case cases[] = {
      {"connect", [] { return g_onConnect(1); }, {kConnected}, {"ShowConnectionState connected"}, 1},
      {"send", [] { return g_onSend(1, reinterpret_cast<const uint8_t*>("{}"), 2); }, {kSent}, {}, 1},
      {"receive", [this] { return Receive(std::string("{\"msg\":\"hi\"}\0{junk", 17)); }, {kArrived},
       {"ShowAnswer hi", "AppendLog >[hi]"}, 1},
      {"receive nothing", [this] { return Receive(""); }, {kArrived}, {"InformationBox "}, 1},
      {"receive a zero first", [this] { return Receive(std::string("\0{\"msg\":\"x\"}", 12)); }, {kArrived},
       {"InformationBox "}, 1},
      {"close", [] { return g_onClose(1, SO_RECEIVE, 10054); }, {kClosed},
       {"SetTimerPeriod 5000", "ShowConnectionState closed"}, 0},
      {"send after the close", [] { return g_onSend(1, reinterpret_cast<const uint8_t*>("{}"), 2); }, {kSent}, {}, 0},
      {"connect again", [] { return g_onConnect(1); }, {kConnected}, {"ShowConnectionState connected"}, 1},
  };
  std::vector<std::string> expectedLog;
  for (const Case& c : cases) {
    view_.calls.clear();
    // The library carries on normally: every event function answers 0 at once.
    EXPECT_EQ(OnWorker(c.fire), HR_OK) << c.name;
    EXPECT_TRUE(view_.calls.empty()) << c.name << ": performed on the library's thread";
    PumpMessages();
    expectedLog.insert(expectedLog.end(), c.log.begin(), c.log.end());
    EXPECT_EQ(Log(), expectedLog) << c.name;
    EXPECT_EQ(view_.calls, c.view) << c.name;
    EXPECT_EQ(g_connected, c.connected) << c.name;
  }
  EXPECT_TRUE(g_calls.empty()) << "the reactions call no library function";
}

TEST_F(ConnectionTest, EventsArrivingDuringAMessageBoxWaitForItInOrder) {
  Bound();
  std::vector<std::string> duringBox;
  std::vector<std::string> logDuringBox;
  bool boxShown = false;
  view_.duringInformationBox = [&] {
    if (boxShown) return;
    boxShown = true;
    Receive("{\"msg\":\"a\"}");
    Receive("{\"msg\":\"b\"}");
    OnWorker([] { return g_onClose(1, SO_RECEIVE, 0); });
    PumpMessages();  // the box's message loop: the wake-ups arrive here
    duringBox = view_.calls;
    logDuringBox = Log();
  };
  Receive("hello");
  PumpMessages();
  EXPECT_EQ(duringBox, std::vector<std::string>{"InformationBox hello"});
  EXPECT_EQ(logDuringBox, std::vector<std::string>{kArrived});
  EXPECT_EQ(view_.calls,
            (std::vector<std::string>{"InformationBox hello", "ShowAnswer a", "AppendLog >[a]", "ShowAnswer b",
                                      "AppendLog >[b]", "SetTimerPeriod 5000", "ShowConnectionState closed"}));
  EXPECT_EQ(Log(), (std::vector<std::string>{kArrived, kArrived, kArrived, kClosed}));
}

// A reaction longer than a slice ends its slice; when it was the last event,
// the next pack is woken for at once, not by the resume timer (10 ms and
// more later, behind the input, paint and timers that wait: here a timer
// that came due during the reaction).
TEST_F(ConnectionTest, AReactionLongerThanASliceLeavesTheNextPackItsOwnWakeUp) {
  Bound();
  constexpr UINT_PTR kOtherTimer = 77;
  view_.duringAnswer = [this] {
    SetTimer(window_, kOtherTimer, USER_TIMER_MINIMUM, nullptr);
    Sleep(kDrainLongSliceMilliseconds + 10);
  };
  Receive("{\"msg\":\"long\"}");
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, window_, kNetworkWakeMessage, kNetworkWakeMessage, PM_REMOVE));
  DispatchMessageA(&msg);
  KillTimer(window_, kOtherTimer);
  ASSERT_EQ(view_.calls, (std::vector<std::string>{"ShowAnswer long", "AppendLog >[long]"}));
  view_.duringAnswer = nullptr;
  Receive("{\"msg\":\"next\"}");
  EXPECT_TRUE(PeekMessageA(&msg, window_, kNetworkWakeMessage, kNetworkWakeMessage, PM_NOREMOVE))
      << "the next pack waits for the resume timer";
  PumpMessages();
  EXPECT_EQ(view_.calls.back(), "AppendLog >[next]");
}

// A slice that leaves events, and leaves only painting of the window
// waiting (what it changed): the window is painted then, and the next slice
// is posted at once instead of waiting for the resume timer.
TEST_F(ConnectionTest, ASliceLeavingOnlyPaintWaitingPaintsThenPostsTheNextSlice) {
  Bound();
  HWND shown = window_;
  ShowWindow(shown, SW_SHOWNOACTIVATE);
  PumpMessages();
  view_.duringAnswer = [&] {
    InvalidateRect(shown, nullptr, TRUE);
    Sleep(kDrainLongSliceMilliseconds + 10);
  };
  Receive("{\"msg\":\"first\"}");
  Receive("{\"msg\":\"second\"}");
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, window_, kNetworkWakeMessage, kNetworkWakeMessage, PM_REMOVE));
  DispatchMessageA(&msg);
  view_.duringAnswer = nullptr;
  EXPECT_EQ(view_.calls, (std::vector<std::string>{"ShowAnswer first", "AppendLog >[first]"}));
  EXPECT_FALSE(GetUpdateRect(shown, nullptr, FALSE)) << "not painted before the next slice";
  EXPECT_TRUE(PeekMessageA(&msg, window_, kNetworkWakeMessage, kNetworkWakeMessage, PM_NOREMOVE))
      << "the next slice waits for the resume timer";
  PumpMessages();
  EXPECT_EQ(view_.calls.back(), "AppendLog >[second]");
  ShowWindow(shown, SW_HIDE);
}

TEST_F(ConnectionTest, AfterTheEventsAreStoppedNothingIsPerformedOrPosted) {
  Bound();
  OnWorker([] { return g_onConnect(1); });
  Receive("{\"msg\":\"queued\"}");
  StopNetworkEvents();  // as MainWindow's destruction does, before the wake-ups are handled
  PumpMessages();
  EXPECT_EQ(OnWorker([] { return g_onClose(1, SO_CLOSE, 0); }), HR_OK);
  EXPECT_EQ(Receive("{\"msg\":\"later\"}"), HR_OK);
  MSG msg;
  EXPECT_FALSE(PeekMessageA(&msg, window_, kNetworkWakeMessage, kNetworkWakeMessage, PM_NOREMOVE));
  PumpMessages();
  EXPECT_TRUE(Log().empty());
  EXPECT_TRUE(view_.calls.empty());
  EXPECT_EQ(g_connected, 0);
}

// A server that sends faster than the window thread performs (or while a
// message box holds the drain back) must not fill the 32-bit address space
// with copies of its packs: past the bound the receive is refused, which has
// the library close the connection; what was queued is still performed, the
// close after it, and once performed the queue takes packs again.
TEST_F(ConnectionTest, AFloodOfPacksIsBoundedAndEndsTheConnection) {
  Bound();
  // Valid JSON, so that each performed pack costs the view nothing.
  const std::string pack = "{}" + std::string(0x3FFFFF - 2, ' ');
  int accepted = 0;
  int result = HR_OK;
  for (int i = 0; i < 64 && result == HR_OK; ++i) {
    result = Receive(pack);
    if (result == HR_OK) ++accepted;
  }
  EXPECT_EQ(result, HR_ERROR);
  // Refused only once one more pack (and its record, well under a KiB) would
  // have gone past the bound.
  EXPECT_GT(static_cast<size_t>(accepted + 1) * (pack.size() + 1024), kMaxQueuedPackBytes);
  EXPECT_LE(static_cast<size_t>(accepted) * pack.size(), kMaxQueuedPackBytes);
  // The library's close after the refusal is taken although the queue is full.
  EXPECT_EQ(OnWorker([] { return g_onClose(1, SO_RECEIVE, 0); }), HR_OK);
  PumpMessages();
  std::vector<std::string> expected(static_cast<size_t>(accepted), kArrived);
  expected.push_back(kClosed);
  EXPECT_EQ(Log(), expected);
  EXPECT_EQ(Receive("{\"msg\":\"again\"}"), HR_OK);
  PumpMessages();
  EXPECT_EQ(view_.calls.back(), "AppendLog >[again]");
}

TEST_F(ConnectionTest, StartUpCreatesBindsSetsThePoolsAndThePackLimitsBeforeStart) {
  RunStartUpSequence(window_);
  // Up to Start; the project-list request and the login window follow.
  std::vector<std::string> calls(g_calls.begin(), g_calls.begin() + std::min<size_t>(g_calls.size(), 12));
  EXPECT_EQ(calls, (std::vector<std::string>{
                       "Create_HP_TcpClientListener()",
                       "Create_HP_TcpPackClient(0x10)",
                       "HP_Set_FN_Client_OnConnect(0x10,fn)",
                       "HP_Set_FN_Client_OnSend(0x10,fn)",
                       "HP_Set_FN_Client_OnReceive(0x10,fn)",
                       "HP_Set_FN_Client_OnClose(0x10,fn)",
                       "HP_Client_SetFreeBufferPoolSize(0x20,10)",
                       "HP_Client_SetFreeBufferPoolHold(0x20,30)",
                       "HP_TcpPackClient_SetMaxPackSize(0x20,4194303)",
                       "HP_TcpPackClient_SetPackHeaderFlag(0x20,1023)",
                       "HP_Client_HasStarted(0x20)",
                       "HP_Client_Start(0x20,\"" + ReadServerAddress() + "\",5555,1)",
                   }));
  for (const std::string& call : g_calls) {
    EXPECT_EQ(call.find("OnPrepareConnect"), std::string::npos) << call;
    EXPECT_EQ(call.find("OnHandShake"), std::string::npos) << call;
    EXPECT_EQ(call.find("OnPullReceive"), std::string::npos) << call;
  }
  EXPECT_EQ(Log(), std::vector<std::string>{kStartAccepted});
}

// ---- the tick of 时钟1

std::string LoginPack(const std::string& name, const std::string& password) {
  return "{\"code\":\"2\",\"username\":\"" + name + "\",\"md5\":\"" + Md5Hex(password) + "\"}";
}

TEST_F(ConnectionTest, TickWithoutAConnectionOnlyStartsOne) {
  Bound();
  g_results["HP_Client_HasStarted"] = 0;
  ULONGLONG start = GetTickCount64();
  ReconnectionTick();
  // The wait this rules out takes a whole second (at least 980 ms, see the
  // next test); a loaded machine may be slow with the rest of the tick.
  EXPECT_LT(GetTickCount64() - start, 900u) << "no wait without a connection";
  EXPECT_EQ(g_calls.back(), "HP_Client_Start(0x20,\"" + ReadServerAddress() + "\",5555,1)");
  EXPECT_EQ(Log(), std::vector<std::string>{kStartAccepted});
  EXPECT_TRUE(g_sent.empty());
  EXPECT_EQ(g_accountReads, 0);
}

TEST_F(ConnectionTest, TickOnAConnectionWaitsASecondThenLogsTheStoredAccountIn) {
  Bound();
  struct Case {
    StoredAccount stored;
  };
  // Nothing stored: the empty name and the digest of the empty text.
  for (Case c : {Case{{"孙悟空", "金箍棒#72"}}, Case{{"", ""}}}) {
    g_stored = c.stored;
    g_sent.clear();
    OnWorker([] { return g_onConnect(1); });
    PumpMessages();
    ASSERT_EQ(g_connected, 1);
    g_results["HP_Client_HasStarted"] = 1;  // connected: Start is refused
    g_calls.clear();
    ULONGLONG start = GetTickCount64();
    ReconnectionTick();
    ULONGLONG took = GetTickCount64() - start;
    EXPECT_GE(took, 980u);
    EXPECT_LT(took, 4000u);
    EXPECT_EQ(g_calls.back(), "HP_Client_HasStarted(0x20)") << "Start is not called while connected";
    EXPECT_EQ(Log().back(), kStartRefused);
    EXPECT_EQ(g_sent, std::vector<std::string>{LoginPack(c.stored.username, c.stored.password)});
  }
}

TEST_F(ConnectionTest, TickTestsTheConnectionOnceBeforeItsWait) {
  Bound();
  g_stored = {"alice", "s3cret"};
  OnWorker([] { return g_onConnect(1); });
  PumpMessages();
  g_results["HP_Client_HasStarted"] = 1;
  // The connection ends during the wait: its close is performed there.
  OnWorker([] { return g_onClose(1, SO_RECEIVE, 10054); });
  ReconnectionTick();
  EXPECT_EQ(g_connected, 0);
  EXPECT_EQ(view_.calls, (std::vector<std::string>{"ShowConnectionState connected", "SetTimerPeriod 5000",
                                                    "ShowConnectionState closed"}));
  std::vector<std::string> log = Log();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()), (std::vector<std::string>{kStartRefused, kClosed}));
  // The request still goes; on a closed connection the client cannot send it.
  EXPECT_EQ(g_sent, std::vector<std::string>{LoginPack("alice", "s3cret")});
}

TEST_F(ConnectionTest, TickDoesNothingOnceTheEventsAreStopped) {
  Bound();
  g_connected = 1;
  StopNetworkEvents();  // MainWindow destroyed, or a fatal error box up
  ReconnectionTick();
  EXPECT_TRUE(g_calls.empty());
  EXPECT_TRUE(g_sent.empty());
  EXPECT_TRUE(Log().empty());
}

TEST_F(ConnectionTest, MainWindowDestroyedDuringTheTicksWaitEndsItAndTheProgramCleanly) {
  HWND main = LoadMainWindow(GetModuleHandleA(nullptr));
  ASSERT_NE(main, nullptr);
  g_results["HP_Client_HasStarted"] = 1;
  g_connected = 1;
  g_calls.clear();
  // Handled by WaitPumping, as a click on the close button would be.
  PostMessageA(main, WM_CLOSE, 0, 0);
  ReconnectionTick();
  EXPECT_FALSE(IsWindow(main));
  auto destroyed = std::find(g_calls.begin(), g_calls.end(), "Destroy_HP_TcpPackClient(0x20)");
  ASSERT_NE(destroyed, g_calls.end());
  EXPECT_EQ(std::find_if(destroyed, g_calls.end(), [](const std::string& call) { return call.rfind("HP_Client_Send", 0) == 0; }),
            g_calls.end());
  EXPECT_EQ(std::count_if(destroyed, g_calls.end(), [](const std::string& call) { return call.rfind("HP_", 0) == 0; }),
            0) << "the library reached after Destroy";
  // The last window gone: the quit message waits for the main loop, code 0.
  MSG message;
  ASSERT_TRUE(PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(message.wParam, 0u);
}

}  // namespace

// The connection can be up and a reply in before MainWindow has made the
// controls it makes after LoginWindow's paint: the first wake-up makes them
// before the reply is performed, so the reply is not lost.
namespace {

// The whole burst a server can send before the window thread looks: the
// connect, the project list, a login, a number and a flood of pushed SMS.
constexpr int kBurstSms = 300;

HP_BOOL HPCALL StartAndDeliverABurst(HP_Client client, const char* address, unsigned short port, HP_BOOL async) {
  g_calls.push_back("HP_Client_Start(" + Format(client) + "," + Format(address) + "," + Format(port) + "," +
                    Format(async) + ")");
  OnWorker([] {
    std::vector<std::string> packs = {
        "{\"code\":\"pall\",\"project\":\"12[-]淘宝[-]接收\"}",
        "{\"code\":\"login\",\"uid\":\"15\",\"money\":\"128.50\",\"msg\":\"登陆成功\"}",
        "{\"code\":\"tmpnumber\",\"number\":\"13800138000\"}",
    };
    for (int i = 0; i < kBurstSms; ++i) {
      packs.push_back("{\"code\":\"receive\",\"pid\":\"12\",\"number\":\"13800138000\",\"msg\":\"验证码" +
                      std::to_string(100000 + i) + "\"}");
    }
    g_onConnect(1);
    for (const std::string& pack : packs) {
      if (g_onReceive(1, reinterpret_cast<const uint8_t*>(pack.data()), static_cast<int>(pack.size())) != HR_OK) {
        return 0;
      }
    }
    return 1;
  });
  return TRUE;
}

}  // namespace

TEST_F(ConnectionTest, AReplyBeforeMainWindowIsCompleteReachesItsControls) {
  Hp().HP_Client_Start = &StartAndDeliverABurst;
  HWND main = LoadMainWindow(GetModuleHandleA(nullptr));
  ASSERT_NE(main, nullptr);
  ASSERT_EQ(FindControl(main, MainControl::组合框1), nullptr) << "the list is made later than the reply comes";
  // The drain goes in slices, the first one making the controls as well.
  PumpUntil([&] {
    HWND sms = FindControl(main, MainControl::超级列表框1);
    return sms && SendMessageA(sms, LVM_GETITEMCOUNT, 0, 0) == kBurstSms;
  });
  HWND projects = FindControl(main, MainControl::组合框1);
  ASSERT_NE(projects, nullptr);
  ASSERT_EQ(SendMessageA(projects, CB_GETCOUNT, 0, 0), 2);
  char item[64] = {};
  SendMessageA(projects, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(item));
  EXPECT_STREQ(item, "12[-]淘宝[-]接收");
  EXPECT_TRUE(IsWindowVisible(main));
  char balance[32] = {};
  GetWindowTextA(FindControl(main, MainControl::余额), balance, sizeof balance);
  EXPECT_STREQ(balance, "128.50");
  EXPECT_EQ(SendMessageA(FindControl(main, MainControl::列表框1), LB_GETCOUNT, 0, 0), 1);
  EXPECT_EQ(SendMessageA(FindControl(main, MainControl::超级列表框1), LVM_GETITEMCOUNT, 0, 0), kBurstSms);
  DestroyWindow(main);
  MSG message;
  PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
}

// LoginWindow is the first thing the user sees, and MainWindow (hidden until
// a login) makes most of its controls after LoginWindow's first paint. A
// network event is usually waiting by then (a loopback connect, or its
// refusal, comes back within the start-up sequence), and a posted wake-up
// comes before paint messages: the controls come in slices of the completion
// timer, whose ticks come after both.
namespace {

HWND g_loginAtCompletion = nullptr;
bool g_completionSeen = false;
bool g_loginUnpaintedAtCompletion = false;

// Notes, at the first control MainWindow makes after its log, whether some
// part of LoginWindow still waits for its paint.
LRESULT CALLBACK NoteLoginPaintAtCompletion(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND && !g_completionSeen) {
    const CREATESTRUCTA* created = reinterpret_cast<CBT_CREATEWNDA*>(lParam)->lpcs;
    int id = static_cast<int>(reinterpret_cast<INT_PTR>(created->hMenu));
    bool control = (created->style & WS_CHILD) != 0;  // not LoginWindow, which MainWindow owns
    if (control && MainWindowStateOf(created->hwndParent) && id != MainControl::列表框_输出) {
      g_completionSeen = true;
      HWND login = LoginWindowHandle();
      g_loginUnpaintedAtCompletion = !login || PaintPending(login);
      g_loginAtCompletion = login;
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

HP_BOOL HPCALL StartAndConnect(HP_Client, const char*, unsigned short, HP_BOOL) {
  OnWorker([] { return g_onConnect(1); });
  return TRUE;
}

// Nothing listens: the refusal is the first event.
HP_BOOL HPCALL StartAndBeRefused(HP_Client, const char*, unsigned short, HP_BOOL) {
  OnWorker([] { return g_onClose(1, 0, 10061); });
  return TRUE;
}

}  // namespace

TEST_F(ConnectionTest, LoginWindowPaintsBeforeMainWindowMakesItsLaterControls) {
  const struct {
    const char* firstEvent;
    decltype(Hp().HP_Client_Start) start;
  } cases[] = {{"connect", &StartAndConnect}, {"refusal", &StartAndBeRefused}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.firstEvent);
    Hp().HP_Client_Start = c.start;
    g_completionSeen = false;
    g_loginAtCompletion = nullptr;
    HHOOK hook = SetWindowsHookExA(WH_CBT, NoteLoginPaintAtCompletion, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    HWND main = LoadMainWindow(GetModuleHandleA(nullptr));
    ASSERT_NE(main, nullptr);
    MSG message;
    ASSERT_TRUE(PeekMessageA(&message, main, kNetworkWakeMessage, kNetworkWakeMessage, PM_NOREMOVE))
        << "the event waits when the start-up sequence ends";
    PumpUntil([&] { return !IsWindow(main) || (MainWindowStateOf(main) && MainWindowStateOf(main)->complete); });
    UnhookWindowsHookEx(hook);
    EXPECT_TRUE(g_completionSeen);
    EXPECT_NE(g_loginAtCompletion, nullptr);
    EXPECT_FALSE(g_loginUnpaintedAtCompletion) << "LoginWindow waited for MainWindow's controls";
    EXPECT_NE(FindControl(main, MainControl::组合框1), nullptr);
    DestroyWindow(main);
    PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
  }
}

// Every way in to MainWindow before its later controls exist, and what
// they find there afterwards.
namespace {

std::vector<HWND> Children(HWND window) {
  std::vector<HWND> children;
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) children.push_back(child);
  return children;
}

// Every control made: a slice may have made some.
bool Complete(HWND main) { return MainWindowStateOf(main) && MainWindowStateOf(main)->complete; }

}  // namespace

TEST_F(ConnectionTest, BeforeItsLaterControlsMainWindowTakesEveryWayInAndEndsWhole) {
  HWND main = LoadMainWindow(GetModuleHandleA(nullptr));
  ASSERT_NE(main, nullptr);
  ASSERT_FALSE(Complete(main));
  HWND log = FindControl(main, MainControl::列表框_输出);
  ASSERT_NE(log, nullptr);
  // The reconnection timer, an activation, a colour question, the keys the
  // message loop translates for MainWindow.
  SendMessageA(main, WM_TIMER, kClock1TimerId, 0);
  SendMessageA(main, WM_ACTIVATE, WA_ACTIVE, 0);
  HDC dc = GetDC(log);
  SendMessageA(main, WM_CTLCOLORLISTBOX, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(log));
  SendMessageA(main, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), 0);
  ReleaseDC(log, dc);
  MSG tab = {main, WM_KEYDOWN, VK_TAB, 0, 0, {}};
  MainWindowTranslateKey(tab);
  MSG character = {log, WM_CHAR, 'x', 0, 0, {}};
  EXPECT_TRUE(MainWindowTranslateKey(character));
  // LoginWindow's reactions: a login request, then RegisterWindow.
  HWND login = LoginWindowHandle();
  ASSERT_NE(login, nullptr);
  g_calls.clear();
  SendMessageA(FindControl(login, LoginControl::登录按钮), BM_CLICK, 0, 0);
  EXPECT_NE(std::find_if(g_calls.begin(), g_calls.end(),
                         [](const std::string& call) { return call.rfind("HP_Client_Send", 0) == 0; }),
            g_calls.end());
  SendMessageA(FindControl(login, LoginControl::图形按钮2), BM_CLICK, 0, 0);
  EXPECT_NE(FindWindowA(kRegisterWindowClass, nullptr), nullptr);

  ASSERT_TRUE(PumpUntil([&] { return Complete(main); }));
  // Every control of the table once, and the notice written.
  std::vector<HWND> made = Children(main);
  for (const ControlSpec& row : MainWindowControls()) {
    SCOPED_TRACE(row.id);
    EXPECT_NE(FindControl(main, row.id), nullptr);
    EXPECT_LE(std::count_if(made.begin(), made.end(), [&](HWND child) { return GetDlgCtrlID(child) == row.id; }), 1);
  }
  EXPECT_EQ(made.size(), std::size(MainWindowControls()));
  char notice[256] = {};
  GetWindowTextA(FindControl(main, MainControl::透明标签4), notice, sizeof notice);
  EXPECT_EQ(std::string(notice).rfind("充值请加官方客服QQ：", 0), 0u) << notice;
  // The completion timer is gone (left running, it would wake the program a
  // hundred times a second for its whole life), and a second completion (the
  // timer's message, a later wake-up) makes nothing.
  EXPECT_FALSE(KillTimer(main, kCompletionTimerId));
  ASSERT_NE(MainWindowStateOf(main), nullptr);
  HWND tip = MainWindowStateOf(main)->smsExtras.Notice().Window();
  ASSERT_NE(tip, nullptr);
  SendMessageA(main, WM_TIMER, kCompletionTimerId, 0);
  PostMessageA(main, kNetworkWakeMessage, 0, 0);
  PumpMessages();
  EXPECT_EQ(Children(main), made);
  // The SMS list's helpers are not made again: a notice on show would go.
  EXPECT_EQ(MainWindowStateOf(main)->smsExtras.Notice().Window(), tip);
  DestroyWindow(main);
  MSG message;
  PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
}

TEST_F(ConnectionTest, MainWindowDestroyedBeforeItsLaterControlsEndsTheProgramCleanly) {
  // LoginWindow closed at once, as the user may: MainWindow completes without
  // it and goes on hidden.
  HWND main = LoadMainWindow(GetModuleHandleA(nullptr));
  ASSERT_NE(main, nullptr);
  DestroyWindow(LoginWindowHandle());
  ASSERT_TRUE(PumpUntil([&] { return Complete(main); }));
  EXPECT_TRUE(IsWindow(main));
  DestroyWindow(main);
  MSG message;
  PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);

  // Destroyed with a wake-up waiting and its completion timer set.
  Hp().HP_Client_Start = &StartAndConnect;
  main = LoadMainWindow(GetModuleHandleA(nullptr));
  ASSERT_NE(main, nullptr);
  g_calls.clear();
  DestroyWindow(main);
  EXPECT_FALSE(IsWindow(main));
  EXPECT_NE(std::find(g_calls.begin(), g_calls.end(), "Destroy_HP_TcpPackClient(0x20)"), g_calls.end());
  ASSERT_TRUE(PumpUntil([&] { return PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != FALSE; }));
  PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
  EXPECT_EQ(message.wParam, 0u);
  // The wake-up that was waiting finds no window.
  PumpMessages();
}
