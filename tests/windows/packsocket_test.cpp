// HPSocket4C-SSL.dll as the client sees it: loaded by LoadLibrary from beside
// this program, every function bound by GetProcAddress under its plain name,
// and driven against the scripted server (tests/support) on the test's own
// loopback address and a free port, reading and writing the raw bytes of the
// wire.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "packsocket/pack_codec.h"
#include "packsocket/packsocket.h"
#include "tests/support/scripted_server.h"

namespace {

using Bytes = std::vector<uint8_t>;
// <chrono> does not compile with the GBK execution character set; the
// condition variable takes the deadline through <condition_variable>.
constexpr auto kDeadline = std::chrono::seconds(30);
constexpr int kDeadlineMs = kScriptDeadlineMs;

// One list of names drives the members of Api, their binding and the export test. That test
// compares the list with the whole export table, so a function added to the library or taken out
// of it has to be changed here as well.
#define PACKSOCKET_FUNCTIONS(X)                                                                          \
  X(Create_HP_TcpClientListener) X(Create_HP_TcpPackClient) X(Destroy_HP_TcpPackClient)                  \
  X(Destroy_HP_TcpClientListener) X(HP_Set_FN_Client_OnPrepareConnect) X(HP_Set_FN_Client_OnConnect)     \
  X(HP_Set_FN_Client_OnHandShake) X(HP_Set_FN_Client_OnSend) X(HP_Set_FN_Client_OnReceive)               \
  X(HP_Set_FN_Client_OnPullReceive) X(HP_Set_FN_Client_OnClose) X(HP_Client_Start)                       \
  X(HP_Client_StartWithBindAddress) X(HP_Client_Stop) X(HP_Client_Send) X(HP_Client_SendPart)            \
  X(HP_Client_SendPackets) X(HP_Client_SetExtra) X(HP_Client_GetExtra) X(HP_Client_HasStarted)           \
  X(HP_Client_GetState) X(HP_Client_GetLastError) X(HP_Client_GetLastErrorDesc)                          \
  X(HP_Client_GetConnectionID) X(HP_Client_GetLocalAddress) X(HP_Client_GetPendingDataLength)            \
  X(HP_Client_SetFreeBufferPoolSize) X(HP_Client_SetFreeBufferPoolHold)                                  \
  X(HP_Client_GetFreeBufferPoolSize) X(HP_Client_GetFreeBufferPoolHold) X(HP_TcpClient_SendSmallFile)    \
  X(HP_TcpClient_SetSocketBufferSize) X(HP_TcpClient_SetKeepAliveTime) X(HP_TcpClient_SetKeepAliveInterval) \
  X(HP_TcpClient_GetSocketBufferSize) X(HP_TcpClient_GetKeepAliveTime) X(HP_TcpClient_GetKeepAliveInterval) \
  X(HP_TcpPackClient_SetMaxPackSize) X(HP_TcpPackClient_SetPackHeaderFlag)                               \
  X(HP_TcpPackClient_GetMaxPackSize) X(HP_TcpPackClient_GetPackHeaderFlag)

// A full path keeps the loader from searching other directories for a file of the same name. The +
// 1 keeps the backslash; without any backslash, npos + 1 is 0 and only the bare file name remains.
std::string LibraryPath() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string p = path;
  return p.substr(0, p.find_last_of('\\') + 1) + "HPSocket4C-SSL.dll";
}

// The library's functions, bound by name as the client binds them.
struct Api {
// Each pointer takes its type from the declaration in the header. The leading :: is needed because
// the member has the same name as the function.
#define PACKSOCKET_MEMBER(n) decltype(&::n) n = nullptr;
  PACKSOCKET_FUNCTIONS(PACKSOCKET_MEMBER)
#undef PACKSOCKET_MEMBER
  HMODULE module = nullptr;
  // Names that the library did not export, kept so that a failing test can say which one it was.
  std::vector<std::string> missing;

  // Returns false when the library does not load or a function is absent. Binding goes on past an
  // absent function, so the list of missing names is complete.
  bool Load() {
    module = LoadLibraryA(LibraryPath().c_str());
    if (!module) return false;
#define PACKSOCKET_BIND(n)                                                       \
  n = reinterpret_cast<decltype(&::n)>(reinterpret_cast<void*>(GetProcAddress(module, #n)));              \
  if (!n) missing.push_back(#n);
    PACKSOCKET_FUNCTIONS(PACKSOCKET_BIND)
#undef PACKSOCKET_BIND
    return missing.empty();
  }
};

// The library is loaded on first use and is not unloaded here, so its function pointers stay valid
// for all tests. The result of Load is dropped because SetUp checks the module and the missing
// names itself.
Api& Lib() {
  static Api api;
  static bool loaded = api.Load();
  (void)loaded;
  return api;
}

// ---- events, as the handlers saw them ----

enum class Kind { kPrepare, kConnect, kSend, kReceive, kClose };

// The handlers fill this by position, so the order of the fields matters. Only close events set
// operation and error, and only connect and close events ask for startedInHandler.
struct Event {
  Kind kind;
  HP_CONNID id = 0;
  Bytes bytes;
  int operation = 0;
  int error = 0;
  DWORD thread = 0;
  bool startedInHandler = false;  // HasStarted, asked inside the handler
};

// Passes events from the library's worker to the test thread. Everything is guarded by one mutex,
// and the queries return copies, so a test can examine events while more are arriving.
class Recorder {
 public:
  void Add(Event e) {
    {
      std::lock_guard lock(mutex_);
      // An event that comes after MarkStopped is counted as late but still stored, so a failing
      // test can show what it was.
      if (stopped_) lateEvents_++;
      events_.push_back(std::move(e));
    }
    // Notified after the lock is released, so that a woken test does not run straight into the
    // held mutex.
    changed_.notify_all();
  }
  // Waits until pred(events) holds; false after the deadline.
  bool WaitFor(const std::function<bool(const std::vector<Event>&)>& pred) {
    std::unique_lock lock(mutex_);
    // The condition is tested before the first wait, so events that have already come return at
    // once. It runs with the mutex held and must not call the members that lock it again.
    return changed_.wait_for(lock, kDeadline, [&] { return pred(events_); });
  }
  // Counts all events of the kind since the last Clear, not new ones: waiting for a second
  // connection means asking for 2. It uses the static Count because the other one would lock the
  // mutex a second time.
  bool WaitCount(Kind kind, size_t n) {
    return WaitFor([&](const std::vector<Event>& ev) { return Count(ev, kind) >= n; });
  }
  static size_t Count(const std::vector<Event>& ev, Kind kind) {
    size_t n = 0;
    for (const Event& e : ev) n += e.kind == kind;
    return n;
  }
  size_t Count(Kind kind) {
    std::lock_guard lock(mutex_);
    return Count(events_, kind);
  }
  std::vector<Event> Of(Kind kind) {
    std::lock_guard lock(mutex_);
    std::vector<Event> out;
    for (const Event& e : events_)
      if (e.kind == kind) out.push_back(e);
    return out;
  }
  std::vector<Event> All() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // Has to be called before Start. Called afterwards, it could throw away the prepare event, which
  // the worker may already have recorded.
  void Clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
    stopped_ = false;
    lateEvents_ = 0;
  }
  // From now on every event counts as late (after Stop returned).
  void MarkStopped() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  int LateEvents() {
    std::lock_guard lock(mutex_);
    return lateEvents_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
  bool stopped_ = false;
  int lateEvents_ = 0;
};

// Global because the library's handlers are plain functions that receive a connection id but no
// pointer to the test.
Recorder g_events;
// The client that the handlers ask about. A test that replaces client_ has to change this too, or
// the handlers would ask a destroyed one.
HP_Client g_client = nullptr;
// Run inside the prepare, receive and close handlers after the event is recorded.
std::function<void(const Event&)> g_onPrepare;
// Its result becomes the answer the library gets from the receive handler; without a hook the
// answer is HR_OK.
std::function<int(const Event&)> g_onReceive;
std::function<void(const Event&)> g_onClose;

int HPCALL OnPrepare(HP_CONNID id, HP_SOCKET) {
  Event e{Kind::kPrepare, id, {}, 0, 0, GetCurrentThreadId()};
  g_events.Add(e);
  // The event is recorded before the hook runs, so a test can see the prepare event while the hook
  // is still holding the worker.
  if (g_onPrepare) g_onPrepare(e);
  return HR_OK;
}
int HPCALL OnConnect(HP_CONNID id) {
  // HasStarted is asked on the worker itself, inside the handler, because by the time the test
  // looks the state may have changed.
  g_events.Add({Kind::kConnect, id, {}, 0, 0, GetCurrentThreadId(), Lib().HP_Client_HasStarted(g_client) != 0});
  return HR_OK;
}
int HPCALL OnSend(HP_CONNID id, const uint8_t* data, int length) {
  // The bytes are copied, so the event does not depend on the library's buffer after the handler
  // returns.
  g_events.Add({Kind::kSend, id, Bytes(data, data + length), 0, 0, GetCurrentThreadId()});
  return HR_OK;
}
int HPCALL OnReceive(HP_CONNID id, const uint8_t* data, int length) {
  Event e{Kind::kReceive, id, Bytes(data, data + length), 0, 0, GetCurrentThreadId()};
  g_events.Add(e);
  return g_onReceive ? g_onReceive(e) : HR_OK;
}
int HPCALL OnClose(HP_CONNID id, int operation, int error) {
  // HasStarted is asked before the hook runs. A hook that starts again would otherwise make the
  // ended session look as if it were still running.
  Event e{Kind::kClose, id, {}, operation, error, GetCurrentThreadId(), Lib().HP_Client_HasStarted(g_client) != 0};
  g_events.Add(e);
  if (g_onClose) g_onClose(e);
  return HR_OK;
}

// ---- the scripted server ----

using Peer = ScriptedPeer;

// The shared scripted server on this test's own loopback address and a free
// port; the test accepts each connection itself.
struct ScriptServer : ScriptedServer {
  ScriptServer() : ScriptedServer(NextTestAddress(), 0, Mode::kAcceptedByTest) {}
  const char* host() const { return Address().c_str(); }
  unsigned short port() const { return Port(); }
};

// Makes bytes that show up misplaced data. The product alone repeats every 256 bytes, and the
// shift adds one more every 512, so byte 0 is the seed and byte 512 the seed plus 1. Two
// neighbouring blocks of 512 swapped in transit would not compare equal.
Bytes Body(size_t size, uint8_t seed) {
  Bytes b(size);
  for (size_t i = 0; i < size; ++i) b[i] = uint8_t(seed + i * 13 + (i >> 9));
  return b;
}

std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// "c17": the numbered body of a pack in a sequence.
std::string Numbered(char prefix, int i) {
  // Room for the prefix, the 11 characters of the longest int and the zero byte, 13 in all.
  char text[16];
  snprintf(text, sizeof text, "%c%d", prefix, i);
  return text;
}

// A listener with the test's handlers and a pack client on it.
class PackSocket : public ::testing::Test {
 protected:
  void SetUp() override {
    WSADATA data;
    // For the sockets the test opens itself; TearDown has the matching WSACleanup.
    WSAStartup(MAKEWORD(2, 2), &data);
    // A failed assertion here skips the test body, so no test runs with null function pointers.
    ASSERT_TRUE(Lib().module) << "HPSocket4C-SSL.dll not found beside the test";
    ASSERT_TRUE(Lib().missing.empty()) << Lib().missing.front();
    listener_ = api.Create_HP_TcpClientListener();
    ASSERT_TRUE(listener_);
    api.HP_Set_FN_Client_OnPrepareConnect(listener_, &OnPrepare);
    api.HP_Set_FN_Client_OnConnect(listener_, &OnConnect);
    api.HP_Set_FN_Client_OnSend(listener_, &OnSend);
    api.HP_Set_FN_Client_OnReceive(listener_, &OnReceive);
    api.HP_Set_FN_Client_OnClose(listener_, &OnClose);
    // g_client is set together with client_, before any Start, because the handlers read it from
    // the first event on.
    g_client = client_ = api.Create_HP_TcpPackClient(listener_);
    ASSERT_TRUE(client_);
  }
  void TearDown() override {
    // TearDown also runs when SetUp or the test stopped early, so either handle may be null; tests
    // that destroy the client themselves set client_ to null for the same reason. The client goes
    // before the listener it was created on.
    if (client_) api.Destroy_HP_TcpPackClient(client_);
    if (listener_) api.Destroy_HP_TcpClientListener(listener_);
    // The hooks are cleared only after the client is gone, since until then its worker could be
    // about to call one.
    g_onPrepare = nullptr;
    g_onReceive = nullptr;
    g_onClose = nullptr;
    WSACleanup();
  }

  // These are the largest values that Start accepts. They have to be set before Start, which is
  // when the connection takes them.
  void UseWireSettings() {
    api.HP_TcpPackClient_SetMaxPackSize(client_, 0x3FFFFF);
    api.HP_TcpPackClient_SetPackHeaderFlag(client_, 1023);
  }
  // Starts, accepts and waits for the connect event.
  Peer Connect(ScriptServer& server) {
    // Returns once the server has accepted. The client's own connect event may still be on its
    // way, which is why the tests wait for it with WaitCount afterwards. EXPECT is used because
    // ASSERT cannot leave a function that returns a value.
    EXPECT_TRUE(api.HP_Client_Start(client_, server.host(), server.port(), TRUE));
    Peer peer = server.Accept();
    EXPECT_TRUE(peer);
    return peer;
  }
  bool Send(std::string_view text) {
    return api.HP_Client_Send(client_, reinterpret_cast<const uint8_t*>(text.data()), int(text.size())) != 0;
  }
  bool Send(const Bytes& b) { return api.HP_Client_Send(client_, b.data(), int(b.size())) != 0; }

  Api& api = Lib();
  HP_TcpClientListener listener_ = nullptr;
  HP_Client client_ = nullptr;
};

// ---- the library file ----

TEST(PackSocketLibrary, ExportsEveryFunctionUnderItsPlainName) {
  HMODULE m = LoadLibraryA(LibraryPath().c_str());
  ASSERT_TRUE(m);
  const char* names[] = {
#define PACKSOCKET_NAME(n) #n,
      PACKSOCKET_FUNCTIONS(PACKSOCKET_NAME)
#undef PACKSOCKET_NAME
  };
  for (const char* n : names) {
    EXPECT_TRUE(GetProcAddress(m, n)) << n;
    // In 32-bit code a stdcall export can carry a leading underscore and the byte count of its
    // arguments, @16 for the four arguments of HP_Client_Start. GetProcAddress needs the exact
    // name, so neither form may take the place of the plain one.
    EXPECT_FALSE(GetProcAddress(m, (std::string("_") + n).c_str())) << n;
  }
  EXPECT_FALSE(GetProcAddress(m, "HP_Client_Start@16"));
  // And nothing else: the export table names exactly these.
  const auto* base = reinterpret_cast<const uint8_t*>(m);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  // An image without exports has 0 here, and the code below would then read the file header as if
  // it were an export table.
  ASSERT_NE(dir.VirtualAddress, 0u);
  const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
  const auto* nameRvas = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
  std::vector<std::string> exported;
  for (DWORD i = 0; i < exports->NumberOfNames; ++i) exported.push_back(reinterpret_cast<const char*>(base + nameRvas[i]));
  std::vector<std::string> expected(std::begin(names), std::end(names));
  // The list above follows the header's grouping and the table has an order of its own, so both
  // are sorted before they are compared.
  std::sort(exported.begin(), exported.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(exported, expected);
  FreeLibrary(m);
}

TEST(PackSocketLibrary, VersionResourceSaysThreeFiveTwo) {
  const std::string path = LibraryPath();
  DWORD size = GetFileVersionInfoSizeA(path.c_str(), nullptr);
  ASSERT_GT(size, 0u);
  std::vector<char> info(size + 1);
  ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size + 1, info.data()));
  void* value = nullptr;
  UINT length = 0;
  // The translation entry is a pair of 16-bit values, language and code page, which is why at
  // least 4 bytes are needed. The same pair written in hex, 080404B0, names the string block that
  // is read below.
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", &value, &length));
  ASSERT_GE(length, 4u);
  const WORD* translation = static_cast<const WORD*>(value);
  EXPECT_EQ(translation[0], 0x0804);
  EXPECT_EQ(translation[1], 0x04B0);
  struct Case {
    const char* name;
    std::string expected;
  } cases[] = {
      {"FileVersion", "3.5.2"},
      {"InternalName", "HPSocket4C-SSL"},
      {"CompanyName", "墨隼团队"},
      {"LegalCopyright", "版权所有 (C) 墨隼团队"},
      {"FileDescription", "墨隼验证码平台网络通信库"},
  };
  for (const Case& c : cases) {
    std::string key = std::string("\\StringFileInfo\\080404B0\\") + c.name;
    char* text = nullptr;
    ASSERT_TRUE(VerQueryValueA(info.data(), key.c_str(), reinterpret_cast<void**>(&text), &length)) << c.name;
    EXPECT_EQ(std::string(text), c.expected) << c.name;
  }
}

// ---- settings and refusals before any connection ----

TEST_F(PackSocket, DefaultsAndStoredSettings) {
  // A client cannot exist without a listener to report to, so creation answers null.
  EXPECT_EQ(api.Create_HP_TcpPackClient(nullptr), nullptr);
  // The defaults are read before any setter runs. They are the same pack size, flag and keep-alive
  // values that PackClient sends when its setters are called without an argument.
  EXPECT_EQ(api.HP_TcpPackClient_GetMaxPackSize(client_), 0x40000u);
  EXPECT_EQ(api.HP_TcpPackClient_GetPackHeaderFlag(client_), 0);
  EXPECT_EQ(api.HP_TcpClient_GetKeepAliveTime(client_), 30000u);
  EXPECT_EQ(api.HP_TcpClient_GetKeepAliveInterval(client_), 10000u);
  EXPECT_EQ(api.HP_Client_GetState(client_), SS_STOPPED);
  EXPECT_FALSE(api.HP_Client_HasStarted(client_));

  api.HP_Client_SetFreeBufferPoolSize(client_, 10);
  api.HP_Client_SetFreeBufferPoolHold(client_, 30);
  api.HP_TcpClient_SetKeepAliveTime(client_, 1234);
  api.HP_TcpClient_SetKeepAliveInterval(client_, 567);
  api.HP_TcpClient_SetSocketBufferSize(client_, 8192);
  UseWireSettings();
  // Only the address is used, as a pointer the library has to hand back unchanged.
  int anchor = 0;
  api.HP_Client_SetExtra(client_, &anchor);
  EXPECT_EQ(api.HP_Client_GetFreeBufferPoolSize(client_), 10u);
  EXPECT_EQ(api.HP_Client_GetFreeBufferPoolHold(client_), 30u);
  EXPECT_EQ(api.HP_TcpClient_GetKeepAliveTime(client_), 1234u);
  EXPECT_EQ(api.HP_TcpClient_GetKeepAliveInterval(client_), 567u);
  EXPECT_EQ(api.HP_TcpClient_GetSocketBufferSize(client_), 8192u);
  EXPECT_EQ(api.HP_TcpPackClient_GetMaxPackSize(client_), 0x3FFFFFu);
  EXPECT_EQ(api.HP_TcpPackClient_GetPackHeaderFlag(client_), 1023);
  EXPECT_EQ(api.HP_Client_GetExtra(client_), &anchor);
}

TEST_F(PackSocket, RefusesWhatCannotWorkWithoutAnyEvent) {
  g_events.Clear();
  EXPECT_FALSE(Send("x"));  // not started
  EXPECT_EQ(api.HP_Client_GetLastError(client_), SE_ILLEGAL_STATE);
  EXPECT_STRNE(api.HP_Client_GetLastErrorDesc(client_), "");
  EXPECT_FALSE(api.HP_Client_Stop(client_));
  // Neither the pending length nor the local address can be asked of a client that has no
  // connection.
  int pending = -1;
  EXPECT_FALSE(api.HP_Client_GetPendingDataLength(client_, &pending));
  char address[20];
  int length = sizeof address;
  unsigned short port = 0;
  EXPECT_FALSE(api.HP_Client_GetLocalAddress(client_, address, &length, &port));

  ScriptServer server;
  for (const char* bad : {"", "not an address", "127.0.0.256", "localhost"}) {
    EXPECT_FALSE(api.HP_Client_Start(client_, bad, server.port(), TRUE)) << bad;
    EXPECT_EQ(api.HP_Client_GetLastError(client_), SE_INVALID_PARAM) << bad;
  }
  EXPECT_FALSE(api.HP_Client_Start(client_, nullptr, server.port(), TRUE));
  // The setters store 0x400000 and 1024 without complaint, and it is Start that refuses them. Each
  // is one above the largest accepted value.
  api.HP_TcpPackClient_SetMaxPackSize(client_, 0x400000);
  EXPECT_FALSE(api.HP_Client_Start(client_, server.host(), server.port(), TRUE));
  // A valid size is put back first, so that the next refusal can only be caused by the flag.
  api.HP_TcpPackClient_SetMaxPackSize(client_, 0x3FFFFF);
  api.HP_TcpPackClient_SetPackHeaderFlag(client_, 1024);
  EXPECT_FALSE(api.HP_Client_Start(client_, server.host(), server.port(), TRUE));
  EXPECT_FALSE(api.HP_Client_HasStarted(client_));
  // No refused Start may have reached the server, and the empty event list below shows that not
  // even the prepare handler ran.
  EXPECT_FALSE(server.Accept(200));
  EXPECT_TRUE(g_events.All().empty());
}

// ---- connecting ----

TEST_F(PackSocket, ConnectsAsynchronouslyOnAWorkerThread) {
  ScriptServer server;
  UseWireSettings();
  g_events.Clear();
  ASSERT_TRUE(api.HP_Client_Start(client_, server.host(), server.port(), TRUE));
  // Start returned before the server accepted anything.
  EXPECT_TRUE(api.HP_Client_HasStarted(client_));
  EXPECT_FALSE(api.HP_Client_Start(client_, server.host(), server.port(), TRUE));  // while connecting
  EXPECT_EQ(api.HP_Client_GetLastError(client_), SE_ILLEGAL_STATE);
  Peer peer = server.Accept();
  ASSERT_TRUE(peer);
  ASSERT_TRUE(g_events.WaitCount(Kind::kConnect, 1));
  std::vector<Event> ev = g_events.All();
  ASSERT_GE(ev.size(), 2u);
  // The prepare event comes before the connect event, and the connect event comes from a thread
  // other than the one that called Start.
  EXPECT_EQ(ev[0].kind, Kind::kPrepare);
  EXPECT_EQ(ev[1].kind, Kind::kConnect);
  EXPECT_NE(ev[1].thread, GetCurrentThreadId());
  EXPECT_TRUE(ev[1].startedInHandler);
  EXPECT_EQ(ev[1].id, api.HP_Client_GetConnectionID(client_));
  EXPECT_EQ(api.HP_Client_GetState(client_), SS_STARTED);

  // The local address is the one the server sees as its peer.
  sockaddr_in seen{};
  int seenLength = sizeof seen;
  getpeername(peer.get(), reinterpret_cast<sockaddr*>(&seen), &seenLength);
  char address[20];
  int length = sizeof address;
  unsigned short port = 0;
  ASSERT_TRUE(api.HP_Client_GetLocalAddress(client_, address, &length, &port));
  char seenText[16] = {};
  inet_ntop(AF_INET, &seen.sin_addr, seenText, sizeof seenText);
  EXPECT_STREQ(address, seenText);
  EXPECT_EQ(length, int(strlen(seenText)));
  EXPECT_EQ(port, ntohs(seen.sin_port));
  length = 5;
  EXPECT_FALSE(api.HP_Client_GetLocalAddress(client_, address, &length, &port));

  EXPECT_FALSE(api.HP_Client_Start(client_, server.host(), server.port(), TRUE));  // while connected
  // The refused Start must not have disturbed the connection that was already there.
  ASSERT_TRUE(Send("still here"));
  Bytes body;
  ASSERT_TRUE(peer.NextPack(body));
  EXPECT_EQ(Text(body), "still here");
}

// The connect happens on the worker: Start returns while the prepare handler
// still holds the connection back. A Start that waited for the outcome would
// wait for ever here, so a watchdog lets the handler go after the deadline
// and the test fails.
TEST_F(PackSocket, StartReturnsWhileThePrepareHandlerHoldsTheConnect) {
  ScriptServer server;
  UseWireSettings();
  // All three events stay set once signalled, so it does not matter whether the waiting or the
  // signalling comes first.
  HANDLE entered = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE returned = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::atomic<bool> watchdogFired{false};
  // The hook refers to locals of this test, so the test has to let it go before leaving. Setting
  // release does that.
  g_onPrepare = [&](const Event&) {
    SetEvent(entered);
    WaitForSingleObject(release, INFINITE);
  };
  std::thread watchdog([&] {
    if (WaitForSingleObject(returned, kDeadlineMs) != WAIT_OBJECT_0) {
      watchdogFired = true;
      SetEvent(release);
    }
  });
  g_events.Clear();
  const bool started = api.HP_Client_Start(client_, server.host(), server.port(), TRUE) != 0;
  SetEvent(returned);
  // After the join the watchdog can no longer change its flag, so the check below reads the final
  // value.
  watchdog.join();
  EXPECT_TRUE(started);
  EXPECT_FALSE(watchdogFired) << "Start waited for the prepare handler";
  // Start may return before the worker has reached the handler, so the state is examined only
  // after the handler has reported in.
  ASSERT_EQ(WaitForSingleObject(entered, kDeadlineMs), WAIT_OBJECT_0);
  // Held in the handler: still connecting, nothing but the prepare event.
  EXPECT_TRUE(api.HP_Client_HasStarted(client_));
  // A client that is still connecting already counts as started, yet Send is refused until the
  // state is SS_STARTED.
  EXPECT_EQ(api.HP_Client_GetState(client_), SS_STARTING);
  EXPECT_FALSE(Send("too early"));
  EXPECT_EQ(g_events.Count(Kind::kConnect), 0u);
  SetEvent(release);
  Peer peer = server.Accept();
  ASSERT_TRUE(peer);
  ASSERT_TRUE(g_events.WaitCount(Kind::kConnect, 1));
  EXPECT_EQ(api.HP_Client_GetState(client_), SS_STARTED);
  for (HANDLE h : {entered, release, returned}) CloseHandle(h);
}

// A port of the test's own loopback address that is bound but not
// listening: it refuses connections.
SOCKET BoundButNotListening(sockaddr_in& at, std::string& address) {
  address = NextTestAddress();
  SOCKET taken = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  at = {};
  at.sin_family = AF_INET;
  inet_pton(AF_INET, address.c_str(), &at.sin_addr);
  // The port in the address is 0, so the system picks a free one and getsockname reads it back
  // into the caller's structure. Keeping the socket bound reserves the port; the caller owns the
  // socket and closes it.
  bind(taken, reinterpret_cast<sockaddr*>(&at), sizeof at);
  int length = sizeof at;
  getsockname(taken, reinterpret_cast<sockaddr*>(&at), &length);
  return taken;
}

TEST_F(PackSocket, FailedConnectIsOneCloseEvent) {
  sockaddr_in at{};
  std::string refusing;
  SOCKET taken = BoundButNotListening(at, refusing);
  g_events.Clear();
  // Start itself succeeds, as the refusal is only known later on the worker. It arrives as a close
  // event for the connect operation, with the socket error.
  ASSERT_TRUE(api.HP_Client_Start(client_, refusing.c_str(), ntohs(at.sin_port), TRUE));
  ASSERT_TRUE(g_events.WaitCount(Kind::kClose, 1));
  std::vector<Event> close = g_events.Of(Kind::kClose);
  EXPECT_EQ(close[0].operation, SO_CONNECT);
  EXPECT_EQ(close[0].error, WSAECONNREFUSED);
  EXPECT_FALSE(close[0].startedInHandler);
  EXPECT_EQ(g_events.Count(Kind::kConnect), 0u);
  EXPECT_FALSE(Send("x"));
  EXPECT_EQ(api.HP_Client_GetLastError(client_), SE_ILLEGAL_STATE);
  EXPECT_FALSE(api.HP_Client_HasStarted(client_));
  // The close event has already ended the session, so nothing is left to stop.
  EXPECT_FALSE(api.HP_Client_Stop(client_));

  // The same objects connect again once someone listens.
  listen(taken, 1);
  // Nobody calls accept here. The system completes the connection from the listen backlog, which
  // is enough for the connect event.
  ASSERT_TRUE(api.HP_Client_Start(client_, refusing.c_str(), ntohs(at.sin_port), TRUE));
  ASSERT_TRUE(g_events.WaitCount(Kind::kConnect, 1));
  EXPECT_EQ(g_events.Count(Kind::kClose), 1u);
  closesocket(taken);
}

TEST_F(PackSocket, SynchronousStartReportsTheOutcomeItself) {
  ScriptServer server;
  g_events.Clear();
  // With FALSE as the last argument Start returns only when the outcome is known, so the state is
  // SS_STARTED at once and no wait is needed before Send.
  ASSERT_TRUE(api.HP_Client_Start(client_, server.host(), server.port(), FALSE));
  EXPECT_EQ(api.HP_Client_GetState(client_), SS_STARTED);
  ASSERT_TRUE(Send("at once"));  // accepted right after Start
  Peer peer = server.Accept();
  Bytes body;
  ASSERT_TRUE(peer.NextPack(body));
  EXPECT_EQ(Text(body), "at once");
  EXPECT_TRUE(g_events.WaitCount(Kind::kConnect, 1));
  ASSERT_TRUE(api.HP_Client_Stop(client_));

  sockaddr_in at{};
  std::string refusing;
  SOCKET taken = BoundButNotListening(at, refusing);
  // Stopping the first connection has already caused a close event, so the count is taken now. The
  // failed synchronous Start must add none, because its return value has reported the failure.
  size_t closes = g_events.Count(Kind::kClose);
  EXPECT_FALSE(api.HP_Client_Start(client_, refusing.c_str(), ntohs(at.sin_port), FALSE));
  EXPECT_EQ(api.HP_Client_GetLastError(client_), SE_CONNECT_SERVER);
  EXPECT_FALSE(api.HP_Client_HasStarted(client_));
  EXPECT_EQ(g_events.Count(Kind::kClose), closes);
  closesocket(taken);
}

// ---- framing ----

TEST_F(PackSocket, FramesBothWaysWithFlag1023) {
  ScriptServer server;
  UseWireSettings();
  g_events.Clear();
  Peer peer = Connect(server);
  ASSERT_TRUE(g_events.WaitCount(Kind::kConnect, 1));

  ASSERT_TRUE(Send(R"({"code":"pall"})"));
  Bytes wire;
  ASSERT_TRUE(peer.ReadExactly(4 + 15, wire));
  // The header is one little-endian 32-bit number with the flag in the upper 10 bits and the
  // length in the lower 22. Flag 1023 and length 15 give 0xFFC0000F, sent as 0F 00 C0 FF.
  EXPECT_EQ(Bytes(wire.begin(), wire.begin() + 4), Bytes({0x0F, 0x00, 0xC0, 0xFF}));
  EXPECT_EQ(std::string(wire.begin() + 4, wire.end()), R"({"code":"pall"})");
  ASSERT_TRUE(g_events.WaitCount(Kind::kSend, 1));
  Event sent = g_events.Of(Kind::kSend)[0];
  EXPECT_EQ(Text(sent.bytes), R"({"code":"pall"})");
  EXPECT_NE(sent.thread, GetCurrentThreadId());  // OnSend comes from the worker

  // Two packs in one write, then one pack cut inside its header.
  Bytes two = pack::FramePack("first", 1023);
  // The length is given because a plain string literal would end at the zero byte: 6 + 1 + 4 makes
  // 11. A body may contain zeros and has to arrive whole.
  Bytes second = pack::FramePack(std::string_view("second\0half", 11), 1023);
  two.insert(two.end(), second.begin(), second.end());
  ASSERT_TRUE(peer.SendAll(two));
  Bytes third = pack::FramePack("third", 1023);
  // Two of the four header bytes go first, so the client may have to keep half a header until the
  // rest arrives.
  ASSERT_TRUE(peer.SendAll(Bytes(third.begin(), third.begin() + 2)));
  ASSERT_TRUE(peer.SendAll(Bytes(third.begin() + 2, third.end())));
  ASSERT_TRUE(g_events.WaitCount(Kind::kReceive, 3));
  std::vector<Event> got = g_events.Of(Kind::kReceive);
  EXPECT_EQ(Text(got[0].bytes), "first");
  EXPECT_EQ(got[1].bytes.size(), 11u);
  EXPECT_EQ(Text(got[1].bytes), std::string("second\0half", 11));
  EXPECT_EQ(Text(got[2].bytes), "third");
  EXPECT_EQ(g_events.Count(Kind::kClose), 0u);
}

// The wire settings are left out on purpose, which keeps the default flag 0. In that state packs
// with flag 5 and flag 0 are both delivered.
TEST_F(PackSocket, FlagZeroTakesPacksOfAnyFlag) {
  ScriptServer server;
  g_events.Clear();
  Peer peer = Connect(server);
  ASSERT_TRUE(g_events.WaitCount(Kind::kConnect, 1));
  ASSERT_TRUE(peer.SendPack("five", 5));
  ASSERT_TRUE(peer.SendPack("zero", 0));
  ASSERT_TRUE(g_events.WaitCount(Kind::kReceive, 2));
  ASSERT_TRUE(Send("out"));
  Bytes wire;
  // Seven bytes are the header and the three of the text. With flag 0 the header is simply the
  // length, 3.
  ASSERT_TRUE(peer.ReadExactly(7, wire));
  EXPECT_EQ(Bytes(wire.begin(), wire.begin() + 4), Bytes({3, 0, 0, 0}));
}

TEST_F(PackSocket, LargestPackTravelsWholeEachWay) {
  ScriptServer server;
  UseWireSettings();
  g_events.Clear();
  Peer peer = Connect(server);
  ASSERT_TRUE(g_events.WaitCount(Kind::kConnect, 1));
  // 0x3FFFFF fills all 22 length bits of the header, so no longer body could be described.
  const Bytes big = Body(0x3FFFFF, 3);

  ASSERT_TRUE(Send(big));
  Bytes body;
  ASSERT_TRUE(peer.NextPack(body));
  // Compared inside EXPECT_TRUE so that a difference does not print megabytes of bytes.
  EXPECT_TRUE(body == big);

  // Written from a second thread, because the write may block until the client has read enough,
  // while this thread waits for the event under a deadline.
  std::thread writer([&] { peer.SendAll(pack::FramePack(pack::Bytes(big), 1023)); });
  ASSERT_TRUE(g_events.WaitCount(Kind::kReceive, 1));
  writer.join();
  std::vector<Event> got = g_events.Of(Kind::kReceive);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].bytes.size(), big.size());
  EXPECT_TRUE(got[0].bytes == big);
}

TEST_F(PackSocket, SendRefusesEmptyAndOversizedBodies) {
  ScriptServer server;
  g_events.Clear();
  Peer peer = Connect(server);
  ASSERT_TRUE(g_events.WaitCount(Kind::kConnect, 1));
  struct Case {
    uint32_t maxPackSize;
    size_t size;
    bool accepted;
  } cases[] = {
      {0x40000, 0, false},        {0x40000, 0x40000, true},     {0x40000, 0x40001, false},
      {0x3FFFFF, 0x3FFFFF, true}, {0x3FFFFF, 0x400000, false},  {100, 100, true},
      {100, 101, false},
  };
  // The maximum pack size is taken at Start: reconnect for each one.
  for (const Case& c : cases) {
    api.HP_Client_Stop(client_);
    peer.Close();
    api.HP_TcpPackClient_SetMaxPackSize(client_, c.maxPackSize);
    // Taken before Start, so that the wait below is for the new connection and not met by an
    // earlier one.
    size_t connects = g_events.Count(Kind::kConnect);
    ASSERT_TRUE(api.HP_Client_Start(client_, server.host(), server.port(), TRUE));
    peer = server.Accept();
    ASSERT_TRUE(g_events.WaitCount(Kind::kConnect, connects + 1));
    Bytes body = Body(c.size, 1);
    EXPECT_EQ(api.HP_Client_Send(client_, c.size ? body.data() : nullptr, int(c.size)) != 0, c.accepted)
        << c.maxPackSize << " " << c.size;
    if (!c.accepted) {
      EXPECT_EQ(api.HP_Client_GetLastError(client_), SE_INVALID_PARAM);
    }
    // Shows that a refused body left nothing on the wire: the marker must then be the very next
    // pack. After an accepted body it comes second.
    ASSERT_TRUE(Send("marker"));
    Bytes got;
    if (c.accepted) {
      ASSERT_TRUE(peer.NextPack(got));
      EXPECT_EQ(got.size(), c.size);
    }
    ASSERT_TRUE(peer.NextPack(got));
    EXPECT_EQ(Text(got), "marker") << c.maxPackSize << " " << c.size;
  }
  EXPECT_FALSE(api.HP_Client_Send(client_, nullptr, -1));
}

TEST_F(PackSocket, TenThousandSmallPacksInOrderEachWay) {
  ScriptServer server;
  UseWireSettings();
  g_events.Clear();
  Peer peer = Connect(server);
  ASSERT_TRUE(g_events.WaitCount(Kind::kConnect, 1));
  constexpr int kPacks = 10000;
  // The server reads nothing until all packs have been handed over. Together they take 88,890
  // bytes, 40,000 of them headers.
  for (int i = 0; i < kPacks; ++i) ASSERT_TRUE(Send(Numbered('c', i)));
  Bytes body;
  for (int i = 0; i < kPacks; ++i) {
    ASSERT_TRUE(peer.NextPack(body)) << i;
    ASSERT_EQ(Text(body), Numbered('c', i));
  }
  ASSERT_TRUE(g_events.WaitCount(Kind::kSend, kPacks));
  std::vector<Event> sent = g_events.Of(Kind::kSend);
  // Each pack has its own send event, in the order of the Send calls.
  for (int i = 0; i < kPacks; ++i) ASSERT_EQ(Text(sent[i].bytes), Numbered('c', i));

  Bytes stream;
  // All packs go out as one stream, so the client has to find every boundary by the lengths in the
  // headers.
  for (int i = 0; i < kPacks; ++i) pack::AppendPack(stream, Numbered('s', i), 1023);
  ASSERT_TRUE(peer.SendAll(stream));
  ASSERT_TRUE(g_events.WaitCount(Kind::kReceive, kPacks));
  std::vector<Event> got = g_events.Of(Kind::kReceive);
  ASSERT_EQ(got.size(), size_t(kPacks));
  for (int i = 0; i < kPacks; ++i) ASSERT_EQ(Text(got[i].bytes), Numbered('s', i));
}

TEST_F(PackSocket, SendPacketsSendPartAndSmallFileSendOnePackEach) {
  ScriptServer server;
  UseWireSettings();
  g_events.Clear();
  Peer peer = Connect(server);
  ASSERT_TRUE(g_events.WaitCount(Kind::kConnect, 1));

  char a[] = "{\"code\":", b[] = "", c[] = "\"pall\"}";
  // The parts are joined into one body of 8 + 0 + 7 = 15 bytes; an empty part between others is
  // allowed and adds nothing.
  HP_WsaBuf buffers[] = {{8, a}, {0, b}, {7, c}};
  ASSERT_TRUE(api.HP_Client_SendPackets(client_, buffers, 3));
  const uint8_t whole[] = "0123456789";
  // The length comes before the offset: 4 bytes starting at index 3 of the digits are 3456.
  ASSERT_TRUE(api.HP_Client_SendPart(client_, whole, 4, 3));

  char path[MAX_PATH];
  GetTempPathA(MAX_PATH, path);
  std::string file = std::string(path) + "packsocket_small_file.txt";
  HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(h, "file body", 9, &written, nullptr);
  CloseHandle(h);
  char head[] = "<", tail[] = ">";
  HP_WsaBuf headBuffer{1, head}, tailBuffer{1, tail};
  // The head and the tail are put around the file's content inside the same pack. Both may be
  // null, as the next call shows.
  ASSERT_TRUE(api.HP_TcpClient_SendSmallFile(client_, file.c_str(), &headBuffer, &tailBuffer));
  ASSERT_TRUE(api.HP_TcpClient_SendSmallFile(client_, file.c_str(), nullptr, nullptr));
  EXPECT_FALSE(api.HP_TcpClient_SendSmallFile(client_, (file + ".missing").c_str(), &headBuffer, nullptr));
  HP_WsaBuf empty[] = {{0, b}};
  // Parts that add up to nothing are refused, just as Send refuses an empty body.
  EXPECT_FALSE(api.HP_Client_SendPackets(client_, empty, 1));
  DeleteFileA(file.c_str());

  const char* expected[] = {R"({"code":"pall"})", "3456", "<file body>", "file body"};
  for (const char* e : expected) {
    Bytes body;
    ASSERT_TRUE(peer.NextPack(body));
    EXPECT_EQ(Text(body), e);
  }
  ASSERT_TRUE(g_events.WaitCount(Kind::kSend, 4));
}

// Lengths whose sum passes 4 GiB are refused as too large, never summed
// modulo 2^32 into a small pack; the connection carries on.
TEST_F(PackSocket, PartLengthsThatWrapIn32BitsAreRefused) {
  ScriptServer server;
  UseWireSettings();
  g_events.Clear();
  Peer peer = Connect(server);
  ASSERT_TRUE(g_events.WaitCount(Kind::kConnect, 1));

  // 1,024 parts of 4 MiB (all naming one block) and one of 10 bytes.
  std::vector<char> block(4u << 20, 'q');
  std::vector<HP_WsaBuf> parts(1024, HP_WsaBuf{4u << 20, block.data()});
  parts.push_back(HP_WsaBuf{10, block.data()});
  // 1,024 times 4 MiB is exactly 2^32, so with the last part the true sum is 4,294,967,306. Kept
  // in 32 bits it would be 10, which would look like a valid small pack.
  EXPECT_FALSE(api.HP_Client_SendPackets(client_, parts.data(), int(parts.size())));
  EXPECT_EQ(api.HP_Client_GetLastError(client_), SE_INVALID_PARAM);
  // One part above 2 GiB alone: not taken for a negative or empty length.
  HP_WsaBuf huge{0x80000004u, block.data()};
  // As a signed 32-bit number this length would be -2,147,483,644, which a check for large values
  // alone would let through.
  EXPECT_FALSE(api.HP_Client_SendPackets(client_, &huge, 1));

  // A head and a tail that wrap to 8 bytes around a 2-byte file. Only the
  // lengths are hostile: a refusal reads none of the bytes they claim.
  char path[MAX_PATH];
  GetTempPathA(MAX_PATH, path);
  const std::string file = std::string(path) + "packsocket_wrap.txt";
  HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(h, "ab", 2, &written, nullptr);
  CloseHandle(h);
  char small[16] = {};
  // 0xFFFFFFF8 plus 0x10 is 8 in 32 bits, and the file's two bytes would make it 10, again a size
  // that looks valid.
  HP_WsaBuf head{0xFFFFFFF8u, small}, tail{0x10, small};
  EXPECT_FALSE(api.HP_TcpClient_SendSmallFile(client_, file.c_str(), &head, &tail));
  EXPECT_EQ(api.HP_Client_GetLastError(client_), SE_INVALID_PARAM);
  DeleteFileA(file.c_str());

  // The next pack arrives with a correct header, so the refused calls have written no part of
  // themselves.
  ASSERT_TRUE(Send("still framed"));
  Bytes body;
  ASSERT_TRUE(peer.NextPack(body));
  EXPECT_EQ(Text(body), "still framed");
  EXPECT_EQ(g_events.Count(Kind::kClose), 0u);
}

TEST_F(PackSocket, PendingDataIsWhatTheSocketHasNotTakenYet) {
  ScriptServer server;
  UseWireSettings();
  g_events.Clear();
  Peer peer = Connect(server);
  ASSERT_TRUE(g_events.WaitCount(Kind::kConnect, 1));
  // More than the loopback socket buffers hold while the server does not read.
  const Bytes big = Body(0x3FFFFF, 5);
  // Eight bodies of 4,194,303 bytes come to 33,554,424. Send accepts them all without waiting for
  // the server, so the rest has to be held by the client.
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(Send(big));
  int pending = 0;
  ASSERT_TRUE(api.HP_Client_GetPendingDataLength(client_, &pending));
  EXPECT_GT(pending, 0);
  // The send event of a pack comes only after the socket has taken it, so not all eight can have
  // been reported yet.
  EXPECT_LT(g_events.Count(Kind::kSend), 8u);
  Bytes body;
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(peer.NextPack(body));
  // The pending length is asked again only after the last send event, since the server may have
  // read everything before the client has finished its accounting.
  ASSERT_TRUE(g_events.WaitCount(Kind::kSend, 8));
  ASSERT_TRUE(api.HP_Client_GetPendingDataLength(client_, &pending));
  EXPECT_EQ(pending, 0);
}

// ---- the end of a connection ----

TEST_F(PackSocket, PeerCloseIsOneCloseEventAndStartConnectsAgain) {
  ScriptServer server;
  UseWireSettings();
  // A close between two packs is a normal end, with SO_CLOSE and error 0. The other two tails
  // break off inside a pack: one has two of the four header bytes, the other announces 0x64, which
  // is 100 bytes, and delivers three. Those are reported as a failed receive that met the end of
  // the data.
  struct Case {
    const char* what;
    Bytes tail;  // written by the server just before it closes
    int operation;
    int error;
  } cases[] = {
      {"at a pack boundary", pack::FramePack("bye", 1023), SO_CLOSE, 0},
      {"inside a header", Bytes{0x64, 0x00}, SO_RECEIVE, ERROR_HANDLE_EOF},
      {"inside a body", Bytes{0x64, 0x00, 0xC0, 0xFF, 'a', 'b', 'c'}, SO_RECEIVE, ERROR_HANDLE_EOF},
  };
  for (bool fromHandler : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (fromHandler ? ", restarted by the close handler" : ""));
      g_events.Clear();
      Peer peer = Connect(server);
      ASSERT_TRUE(g_events.WaitCount(Kind::kConnect, 1));
      ASSERT_TRUE(peer.SendAll(c.tail));
      if (fromHandler) {
        g_onClose = [this, &server](const Event&) {
          EXPECT_TRUE(api.HP_Client_Start(client_, server.host(), server.port(), TRUE));
        };
      }
      peer.Close();
      ASSERT_TRUE(g_events.WaitCount(Kind::kClose, 1));
      std::vector<Event> close = g_events.Of(Kind::kClose);
      EXPECT_EQ(close[0].operation, c.operation);
      EXPECT_EQ(close[0].error, c.error);
      EXPECT_FALSE(close[0].startedInHandler);
      // Only the complete pack of the first case is delivered; the bytes of a pack that was cut
      // short never reach the receive handler.
      EXPECT_EQ(g_events.Count(Kind::kReceive), c.operation == SO_CLOSE ? 1u : 0u);

      // Again on the same objects; the second connect event is the sync
      // point after which no second close of the first connection can come.
      if (!fromHandler) {
        // When the close handler has restarted the client, a new session is already under way, so
        // this refusal and the Start after it belong only to the other variant.
        EXPECT_FALSE(Send("gone"));
        ASSERT_TRUE(api.HP_Client_Start(client_, server.host(), server.port(), TRUE));
      }
      Peer again = server.Accept();
      ASSERT_TRUE(again);
      ASSERT_TRUE(g_events.WaitCount(Kind::kConnect, 2));
      // Removed before the Stop at the end of the round, whose close event would otherwise make
      // the handler start yet another session.
      g_onClose = nullptr;
      EXPECT_EQ(g_events.Count(Kind::kClose), 1u);
      std::vector<Event> connects = g_events.Of(Kind::kConnect);
      // A restarted client gets a new connection id, which tells the events of the two connections
      // apart.
      EXPECT_NE(connects[0].id, connects[1].id);
      ASSERT_TRUE(Send("again"));
      Bytes body;
      ASSERT_TRUE(again.NextPack(body));
      EXPECT_EQ(Text(body), "again");
      // Events came in order: the close before the new connection's.
      std::vector<Event> all = g_events.All();
      size_t closeAt = 0, secondConnectAt = 0;
      // Finds the position of the close event and that of the second connect event; the first
      // connect belongs to the connection that was closed.
      for (size_t i = 0, seen = 0; i < all.size(); ++i) {
        if (all[i].kind == Kind::kClose) closeAt = i;
        if (all[i].kind == Kind::kConnect && ++seen == 2) secondConnectAt = i;
      }
      EXPECT_LT(closeAt, secondConnectAt);
      ASSERT_TRUE(api.HP_Client_Stop(client_));
    }
  }
}

TEST_F(PackSocket, BadHeaderClosesWithOneCloseEvent) {
  ScriptServer server;
  // The flag is checked before the length. 00 00 40 00 reads as flag 1 with length 0, wrong on
  // both counts, and is reported as invalid data. 02 00 40 01 is flag 5, and the letters GET with
  // a space read as flag 129. With the right flag, length 0 and 0x3E9, which is 1001 against a
  // maximum of 1000, are bad lengths.
  struct Case {
    const char* what;
    uint32_t maxPackSize;
    Bytes header;
    int error;
  } cases[] = {
      {"another flag", 0x3FFFFF, {0x02, 0x00, 0x40, 0x01}, ERROR_INVALID_DATA},
      {"flag 0", 0x3FFFFF, {0x02, 0x00, 0x00, 0x00}, ERROR_INVALID_DATA},
      {"length 0", 0x3FFFFF, {0x00, 0x00, 0xC0, 0xFF}, ERROR_BAD_LENGTH},
      {"above the maximum pack size", 1000, {0xE9, 0x03, 0xC0, 0xFF}, ERROR_BAD_LENGTH},
      {"0x400000 bytes", 0x3FFFFF, {0x00, 0x00, 0x40, 0x00}, ERROR_INVALID_DATA},
      {"garbage", 0x3FFFFF, {'G', 'E', 'T', ' ', '/', ' ', 'H', 'T', 'T', 'P'}, ERROR_INVALID_DATA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    api.HP_TcpPackClient_SetPackHeaderFlag(client_, 1023);
    api.HP_TcpPackClient_SetMaxPackSize(client_, c.maxPackSize);
    g_events.Clear();
    Peer peer = Connect(server);
    ASSERT_TRUE(g_events.WaitCount(Kind::kConnect, 1));
    Bytes stream = pack::FramePack("good", 1023);
    stream.insert(stream.end(), c.header.begin(), c.header.end());
    // A valid pack follows the bad header. It must not be delivered, since after a bad header the
    // client cannot know where the next pack begins.
    Bytes after = pack::FramePack("never", 1023);
    stream.insert(stream.end(), after.begin(), after.end());
    ASSERT_TRUE(peer.SendAll(stream));
    ASSERT_TRUE(g_events.WaitCount(Kind::kClose, 1));
    std::vector<Event> close = g_events.Of(Kind::kClose);
    EXPECT_EQ(close[0].operation, SO_RECEIVE);
    EXPECT_EQ(close[0].error, c.error);
    EXPECT_FALSE(close[0].startedInHandler);
    EXPECT_EQ(api.HP_Client_GetLastError(client_), SE_DATA_PROC);
    // The client hung up on the server.
    EXPECT_TRUE(peer.WaitClosed());
    std::vector<Event> got = g_events.Of(Kind::kReceive);
    // The pack before the bad header is still delivered, although it may have come in the same
    // read.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(Text(got[0].bytes), "good");
    EXPECT_FALSE(Send("x"));
    // Exactly one close: the next connection's connect event comes after it.
    ASSERT_TRUE(api.HP_Client_Start(client_, server.host(), server.port(), TRUE));
    Peer again = server.Accept();
    ASSERT_TRUE(g_events.WaitCount(Kind::kConnect, 2));
    EXPECT_EQ(g_events.Count(Kind::kClose), 1u);
    ASSERT_TRUE(api.HP_Client_Stop(client_));
  }
}

TEST_F(PackSocket, StopWhileTheWorkerIsInAHandlerDuringTraffic) {
  ScriptServer server;
  UseWireSettings();
  g_events.Clear();
  Peer peer = Connect(server);
  ASSERT_TRUE(g_events.WaitCount(Kind::kConnect, 1));

  // The server floods the client; the client sends back as fast as it can.
  std::atomic<bool> flooding{true};
  // Each burst holds 200 packs of 1,004 bytes with their headers, so there are always more packs
  // waiting behind the one the handler is holding.
  std::thread flood([&] {
    Bytes burst;
    for (int i = 0; i < 200; ++i) pack::AppendPack(burst, pack::Bytes(Body(1000, uint8_t(i))), 1023);
    while (flooding && peer.SendAll(burst)) {
    }
  });
  // Keeps reading what the client sends, so that its packs do not pile up. It ends when a read
  // returns 0 or when flooding is switched off.
  std::thread drain([&] {
    uint8_t sink[65536];
    while (flooding && peer.ReadSome(sink, sizeof sink, 1000) != 0) {
    }
  });

  // The first receive handler stays inside until Stop has begun, which it
  // sees as Send being refused.
  HANDLE inHandler = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> handlerCalls{0};
  std::atomic<bool> handlerSawStop{false};
  g_onReceive = [&](const Event&) {
    // Only the first call waits. Should a later pack be delivered, its call returns at once, but
    // the count then gives it away.
    if (handlerCalls++ == 0) {
      SetEvent(inHandler);
      // The loop has a limit of its own, so that a Stop that never made Send fail would end in a
      // failed check and not in a hanging test.
      const ULONGLONG until = GetTickCount64() + kDeadlineMs;
      while (GetTickCount64() < until) {
        if (!Send("from the handler")) {
          handlerSawStop = true;
          break;
        }
        Sleep(1);
      }
    }
    return HR_OK;
  };
  for (int i = 0; i < 1000; ++i) Send(Body(500, uint8_t(i)));
  // Stop is called only when the worker is known to be inside the handler, which is the situation
  // under test.
  ASSERT_EQ(WaitForSingleObject(inHandler, kDeadlineMs), WAIT_OBJECT_0);
  // Stop has to wait for the handler to return and for the close event, so everything below can be
  // checked without further waiting.
  EXPECT_TRUE(api.HP_Client_Stop(client_));
  g_events.MarkStopped();
  EXPECT_TRUE(handlerSawStop);
  EXPECT_EQ(handlerCalls, 1);  // no pack delivered after the stop was asked
  EXPECT_EQ(g_events.Count(Kind::kClose), 1u);
  // A stop asked for by the client itself is reported like a normal close, not as an error.
  EXPECT_EQ(g_events.Of(Kind::kClose)[0].operation, SO_CLOSE);
  EXPECT_FALSE(api.HP_Client_HasStarted(client_));
  EXPECT_FALSE(Send("after"));

  // The client has closed its end: the flood's writes fail and the drain
  // reads the end of the stream (a shutdown from here would leave a read
  // begun meanwhile waiting under Wine).
  flooding = false;
  flood.join();
  drain.join();
  CloseHandle(inHandler);
  // Destroyed here and not in TearDown, so that the count of late events also covers what Destroy
  // does.
  api.Destroy_HP_TcpPackClient(client_);
  client_ = nullptr;
  EXPECT_EQ(g_events.LateEvents(), 0);
}

// Runs `work` on a thread and waits for it up to the deadline. A call that
// never returns would hang the run: the process ends with the failure.
void WithinDeadline(const char* what, const std::function<void()>& work) {
  HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::thread t([&] {
    work();
    SetEvent(done);
  });
  if (WaitForSingleObject(done, kDeadlineMs) != WAIT_OBJECT_0) {
    // Joining a stuck thread would hang the run, and destroying an unjoined std::thread ends the
    // program without a word. The failure is therefore reported first and flushed, because
    // TerminateProcess does not write out buffered output.
    ADD_FAILURE() << what << " did not return";
    fflush(stdout);
    TerminateProcess(GetCurrentProcess(), 3);
  }
  t.join();
  CloseHandle(done);
}

// A close handler that starts again (a client that reconnects from its close
// event) must not keep Destroy waiting on a session nobody stopped: Destroy
// stops the session the handler started, and every Start from then on is
// refused, the last close handler's included.
TEST_F(PackSocket, DestroyEndsTheSessionsThatCloseHandlersStart) {
  ScriptServer server;
  UseWireSettings();
  // In the first round the handler has restarted the client before Destroy is called. In the
  // second the handler is held back until Destroy is about to run, so its Start and Destroy meet;
  // that Start may go either way, and only the last answer is fixed.
  for (bool restartedBeforeDestroy : {true, false}) {
    SCOPED_TRACE(restartedBeforeDestroy ? "restarted before Destroy" : "restarting while Destroy runs");
    HANDLE inClose = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE destroying = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::mutex startsMutex;
    std::vector<bool> starts;  // what each close handler's Start answered
    g_onClose = [&](const Event&) {
      SetEvent(inClose);
      if (!restartedBeforeDestroy) WaitForSingleObject(destroying, kDeadlineMs);
      const bool accepted = api.HP_Client_Start(client_, server.host(), server.port(), TRUE) != 0;
      // The handlers run on the library's workers, so their answers are collected under a lock.
      std::lock_guard lock(startsMutex);
      starts.push_back(accepted);
    };
    g_events.Clear();
    Peer peer = Connect(server);
    ASSERT_TRUE(g_events.WaitCount(Kind::kConnect, 1));
    peer.Close();
    ASSERT_EQ(WaitForSingleObject(inClose, kDeadlineMs), WAIT_OBJECT_0);
    Peer again;
    if (restartedBeforeDestroy) {
      again = server.Accept();  // the restarted session reached the server
      ASSERT_TRUE(again);
    }
    WithinDeadline("Destroy", [&] {
      // Set right before the call, on the same thread, so that the waiting handler wakes as close
      // to Destroy as possible.
      SetEvent(destroying);
      api.Destroy_HP_TcpPackClient(client_);
    });
    g_events.MarkStopped();
    // Cleared before the assertions, because one that fails leaves the test and TearDown must not
    // destroy the client again.
    g_client = client_ = nullptr;
    {
      std::lock_guard lock(startsMutex);
      ASSERT_FALSE(starts.empty());
      EXPECT_FALSE(starts.back()) << "a Start after Destroy began was accepted";
      if (restartedBeforeDestroy) {
        // The first close came from the server, and its Start was accepted. The second came from
        // Destroy stopping that new session, and its Start was refused.
        EXPECT_EQ(starts, std::vector<bool>({true, false}));
      }
    }
    // Nothing is left talking to the server.
    if (!again) again = server.Accept(0);
    // In the second round the handler's Start may have reached the server before Destroy stopped
    // it. If so, that connection has to be closed by now as well.
    if (again) {
      EXPECT_TRUE(again.WaitClosed());
    }
    EXPECT_EQ(g_events.LateEvents(), 0);
    // The hook refers to locals of this round and to the two events closed below, so it has to go
    // first.
    g_onClose = nullptr;
    CloseHandle(inClose);
    CloseHandle(destroying);
    // The next round needs a new client on the same listener. A new client has the default
    // settings, so the wire settings are applied again.
    g_client = client_ = api.Create_HP_TcpPackClient(listener_);
    UseWireSettings();
  }
}

TEST_F(PackSocket, StopAndDestroyFromInsideAHandler) {
  ScriptServer server;
  UseWireSettings();
  std::atomic<bool> destroy{false};
  std::atomic<int> result{-1};
  HANDLE worker = nullptr;  // the handler's own thread, to see it end
  g_onReceive = [&](const Event&) {
    // GetCurrentThread gives a pseudo-handle that means whichever thread uses it. The duplicate is
    // a real handle to the worker, which the test thread can wait on.
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &worker, SYNCHRONIZE, FALSE, 0);
    if (destroy) {
      api.Destroy_HP_TcpPackClient(client_);
      // Destroy has no result to store, so 1 is set by hand once it has returned and both variants
      // share the check below.
      result = 1;
    } else {
      // Called on the worker, Stop must not wait for that same worker to end, or it would never
      // return.
      result = api.HP_Client_Stop(client_);
    }
    return HR_OK;
  };
  // Stop comes first because it leaves a client that can connect again; after Destroy there is
  // none for another round.
  for (bool destroying : {false, true}) {
    SCOPED_TRACE(destroying ? "Destroy" : "Stop");
    destroy = destroying;
    g_events.Clear();
    Peer peer = Connect(server);
    ASSERT_TRUE(g_events.WaitCount(Kind::kConnect, 1));
    Bytes three = pack::FramePack("one", 1023);
    for (const char* t : {"two", "three"}) pack::AppendPack(three, t, 1023);
    // All three packs go out in one write, yet only the first may be delivered, since its handler
    // ends the session.
    ASSERT_TRUE(peer.SendAll(three));
    ASSERT_TRUE(g_events.WaitCount(Kind::kClose, 1));
    EXPECT_TRUE(peer.WaitClosed());
    // The worker ends once the handler has returned: it never waits for
    // itself. (It took its handle before the close event was recorded.)
    ASSERT_TRUE(worker);
    EXPECT_EQ(WaitForSingleObject(worker, kDeadlineMs), WAIT_OBJECT_0);
    CloseHandle(worker);
    worker = nullptr;
    EXPECT_EQ(result, 1);
    result = -1;
    std::vector<Event> all = g_events.All();
    ASSERT_GE(all.size(), 2u);
    // The close event is the last thing recorded, so nothing of the other two packs came after it.
    EXPECT_EQ(all.back().kind, Kind::kClose);
    EXPECT_EQ(all.back().operation, SO_CLOSE);
    EXPECT_EQ(g_events.Count(Kind::kReceive), 1u);
    if (destroying) {
      // The handler has already destroyed the client, so TearDown must find null here.
      client_ = nullptr;
    } else {
      EXPECT_FALSE(api.HP_Client_HasStarted(client_));
    }
  }
}

}  // namespace
