// MainWindow ended while something below it on the stack still runs: a drain
// of the network events whose reaction shows an information box, and a
// reconnection tick inside its one-second wait. The window's state is freed
// at its WM_NCDESTROY; under the guarded allocations (guarded/guarded_heap.h)
// any later read of it ends the program with "FAILED: memory used after it
// was freed", so a case that returns has touched nothing freed.
//
// MainWindow is the program's own, made in this process over the recording
// library, whose Start hands the event functions the connection and packs as
// the library's worker would.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/connection.h"
#include "net/pack_client.h"
#include "net/wait_pumping.h"
#include "shell/program_keys.h"
#include "shell/program_state.h"
#include "tests/support/pump_and_capture.h"
#include "tests/windows/guarded/guarded_heap.h"
#include "tests/windows/support/recording_library.h"
#include "ui/control_ids.h"
#include "ui/keyboard.h"
#include "ui/main_window.h"
#include "ui/main_window_layout.h"
#include "ui/main_window_state.h"
#include "ui/main_window_view.h"
#include "ui/window_table.h"

namespace {

HP_FN_Client_OnConnect g_onConnect = nullptr;
HP_FN_Client_OnReceive g_onReceive = nullptr;
void HPCALL CatchConnect(HP_TcpClientListener, HP_FN_Client_OnConnect function) { g_onConnect = function; }
void HPCALL CatchReceive(HP_TcpClientListener, HP_FN_Client_OnReceive function) { g_onReceive = function; }

// What the library's worker delivers when the start-up sequence starts the
// connection: the connect event, then the packs. A later Start, as a tick's,
// finds the client started and is refused.
std::vector<std::string> g_packs;
int g_starts = 0;
// Where a tick's Start, just before the tick's wait, posts a key, and which.
HWND g_keyAtTheTick = nullptr;
WPARAM g_keyPosted = VK_ESCAPE;

HP_BOOL HPCALL StartAndDeliver(HP_Client, const char*, unsigned short, HP_BOOL) {
  if (g_starts++ > 0) {
    if (g_keyAtTheTick) PostMessageA(g_keyAtTheTick, WM_KEYDOWN, g_keyPosted, 0x00010001);
    return FALSE;
  }
  std::thread worker([] {
    g_onConnect(1);
    for (const std::string& pack : g_packs) g_onReceive(1, reinterpret_cast<const uint8_t*>(pack.data()),
                                                        static_cast<int>(pack.size()));
  });
  worker.join();
  return TRUE;
}

HWND g_main = nullptr;
bool g_boxSeen = false;

BOOL CALLBACK FindBox(HWND window, LPARAM found) {
  char name[16] = {};
  GetClassNameA(window, name, sizeof name);
  if (std::string(name) == "#32770" && IsWindowVisible(window)) *reinterpret_cast<HWND*>(found) = window;
  return TRUE;
}

// Runs in the box's own message loop: MainWindow ends first, then the box
// is answered, if it is still there (a box LoginWindow owns goes with it).
void CALLBACK EndMainWindowFromTheBox(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND box = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindBox, reinterpret_cast<LPARAM>(&box));
  if (!box) return;
  KillTimer(nullptr, timer);
  g_boxSeen = true;
  DestroyWindow(g_main);
  if (IsWindow(box)) SendMessageA(box, WM_COMMAND, IDOK, 0);
}

class MainWindowLifetime : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = Hp();
    InstallRecordingLibrary();
    Hp().HP_Set_FN_Client_OnConnect = &CatchConnect;
    Hp().HP_Set_FN_Client_OnReceive = &CatchReceive;
    g_starts = 0;
    g_connected = 0;
    Hp().HP_Client_Start = &StartAndDeliver;
    g_results = {{"Create_HP_TcpClientListener", 0x10}, {"Create_HP_TcpPackClient", 0x20}};
    g_client = std::make_unique<PackClient>();
  }

  void TearDown() override {
    g_keyAtTheTick = nullptr;
    g_keyPosted = VK_ESCAPE;
    SetWaitKeyRoutine(nullptr);
    g_client.reset();
    Hp() = saved_;
  }

 private:
  HpLibrary saved_;
};

TEST_F(MainWindowLifetime, MainWindowEndedFromABoxDuringADrainTouchesNothingFreed) {
  // Each box is followed by a log line of the same reply, and by a reply
  // that would change the window.
  const struct {
    const char* box;
    const char* reply;
  } cases[] = {
      {"owned by LoginWindow", "{\"code\":\"login\",\"uid\":\"\",\"money\":\"\",\"msg\":\"密码错误\"}"},
      {"without an owner", "{\"code\":\"tmpnumber\",\"number\":\"\",\"msg\":\"没有号码\"}"},
      {"of a text that is no JSON", "号码"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.box);
    GuardedAllocations guard(c.box);
    g_packs = {c.reply, "{\"code\":\"money\",\"money\":\"9.99\"}", "{\"code\":\"tmpnumber\",\"number\":\"1\"}"};
    g_boxSeen = false;
    g_starts = 0;
    g_main = LoadMainWindow(GetModuleHandleA(nullptr));
    ASSERT_NE(g_main, nullptr);
    ASSERT_NE(MainWindowStateOf(g_main), nullptr);
    UINT_PTR timer = SetTimer(nullptr, 0, 20, EndMainWindowFromTheBox);
    const long long code = PumpUntilQuit();
    KillTimer(nullptr, timer);
    EXPECT_TRUE(g_boxSeen);
    EXPECT_FALSE(IsWindow(g_main));
    EXPECT_EQ(code, 0) << "-1: no quit message";
  }
}

// MainWindow made in full, connected, with the program's keys handed to the
// tick's wait; null when it did not connect.
HWND ConnectedMainWindow() {
  SetWaitKeyRoutine(&TranslateProgramKeys);
  g_packs = {};
  HWND main = LoadMainWindow(GetModuleHandleA(nullptr));
  if (!main) return nullptr;
  PumpUntil([&] { return g_connected == 1 && MainWindowStateOf(main)->complete; }, 10);
  g_calls.clear();
  return g_connected == 1 ? main : nullptr;
}

int Sends() {
  return static_cast<int>(std::count_if(g_calls.begin(), g_calls.end(),
                                        [](const std::string& call) { return call.rfind("HP_Client_Send", 0) == 0; }));
}

// The program's keys in the tick's wait, as the entry routine hands them
// over: Esc there ends MainWindow at once, and the tick then sends nothing.
TEST_F(MainWindowLifetime, EscDuringATicksWaitEndsMainWindowAndTheTickTouchesNothingFreed) {
  GuardedAllocations guard("Esc during a tick's wait");
  HWND main = ConnectedMainWindow();
  ASSERT_NE(main, nullptr);
  // The tick; the key arrives as it begins its wait (a message already
  // waiting when the wait begins does not wake it).
  g_keyAtTheTick = FindControl(main, MainControl::列表框_输出);
  PostMessageA(main, WM_TIMER, kClock1TimerId, 0);
  ULONGLONG start = GetTickCount64();
  const long long code = PumpUntilQuit();
  EXPECT_GE(GetTickCount64() - start, 900u) << "the quit came before the tick's wait ended";
  EXPECT_FALSE(IsWindow(main));
  EXPECT_EQ(code, 0) << "-1: no quit message";
  EXPECT_EQ(Sends(), 0) << "the tick sent its login after the window had ended";
}

// Where the focus is as the tick, its wait over, sends the login.
bool g_loginSent = false;
HWND g_focusAtTheLogin = nullptr;
HP_BOOL HPCALL NoteTheFocusAndSend(HP_Client, const uint8_t*, int) {
  if (!g_loginSent) g_focusAtTheLogin = GetFocus();
  g_loginSent = true;
  return TRUE;
}

// Tab in the wait moves the focus on at once, and the tick goes on to its
// login. (The focus follows the desktop's foreground window: the cases run
// alone.)
TEST_F(MainWindowLifetime, TabDuringATicksWaitMovesTheFocusAndTheTickGoesOn) {
  GuardedAllocations guard("Tab during a tick's wait");
  HWND main = ConnectedMainWindow();
  ASSERT_NE(main, nullptr);
  ShowWindow(main, SW_SHOW);
  HWND log = FindControl(main, MainControl::列表框_输出);
  SetFocus(log);
  ASSERT_EQ(GetFocus(), log);
  HWND next = NextInTabOrder(main, MainWindowControls(), log, false);
  ASSERT_NE(next, log);
  ASSERT_NE(next, nullptr);
  g_keyAtTheTick = log;
  g_keyPosted = VK_TAB;
  g_loginSent = false;
  Hp().HP_Client_Send = &NoteTheFocusAndSend;
  PostMessageA(main, WM_TIMER, kClock1TimerId, 0);
  ASSERT_TRUE(PumpUntil([] { return g_loginSent; }, 10)) << "the tick never sent its login";
  EXPECT_EQ(g_focusAtTheLogin, next) << "the focus did not move on during the wait";
  DestroyWindow(main);
  EXPECT_EQ(PumpUntilQuit(), 0);
}

}  // namespace

namespace {

// A window of a class of the same name as MainWindow's, from another module
// (the name is all a class atom knows), its extra bytes holding what is not
// a state of this program.
HWND Impostor(const char* className) {
  WNDCLASSEXA impostor = {};
  impostor.cbSize = sizeof impostor;
  impostor.lpfnWndProc = DefWindowProcA;
  impostor.cbWndExtra = sizeof(LONG_PTR);
  impostor.hInstance = GetModuleHandleA("gdi32.dll");
  impostor.lpszClassName = className;
  RegisterClassExA(&impostor);
  HWND window = CreateWindowExA(0, className, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, impostor.hInstance, nullptr);
  SetWindowLongPtrA(window, 0, 0x5EED0000);
  return window;
}

TEST_F(MainWindowLifetime, OnlyTheProgramsOwnMainWindowHasAState) {
  HWND main = LoadMainWindow(GetModuleHandleA(nullptr));
  ASSERT_NE(main, nullptr);
  MainWindowState* state = MainWindowStateOf(main);
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->window, main);
  HWND impostor = Impostor(kMainWindowClass);
  ASSERT_NE(impostor, nullptr);
  HWND log = FindControl(main, MainControl::列表框_输出);
  struct {
    const char* what;
    HWND window;
  } others[] = {{"no window", nullptr}, {"a control of MainWindow", log},
                {"a window of the same class name from another module", impostor}};
  for (const auto& other : others) EXPECT_EQ(MainWindowStateOf(other.window), nullptr) << other.what;
  DestroyWindow(impostor);
  DestroyWindow(main);
  EXPECT_EQ(MainWindowStateOf(main), nullptr) << "an ended MainWindow";
  PumpUntilQuit(1);
}

}  // namespace
