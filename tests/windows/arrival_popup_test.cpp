// What arrivals do, on the real MainWindow made by the program's own
// LoadMainWindow: when the popup shows and what it says, the sound (recorded
// through its seam: nothing can be heard under the test display) and
// auto-copy, once per batch of rows; and the [sms] settings that switch
// them, read from a real settings file.
//
// The other window in front here is this process's own, so for the program
// it is one of its windows: the popup then shows only while MainWindow is
// minimised. Another program in front is the end-to-end test's.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include "tests/support/pump_and_capture.h"
#include "tests/windows/support/main_window_in_process.h"
#include "ui/arrival_popup.h"
#include "ui/arrival_settings.h"
#include "ui/clipboard.h"
#include "ui/control_ids.h"
#include "ui/main_window_state.h"
#include "ui/main_window_view.h"

namespace {

using namespace PopupControl;

std::string TempFile(const char* name) {
  char folder[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, folder);
  return std::string(folder) + name;
}

TEST(ArrivalSettings, EachSwitchIsZeroOrOneAndAnythingElseIsItsDefault) {
  struct Case {
    const char* name;
    const char* section;  // the file's whole text
    bool popup, sound, autocopy;
  };
  const Case cases[] = {
      {"no section", "", true, true, false},
      {"all off but auto-copy", "[sms]\r\npopup=0\r\nsound=0\r\nautocopy=1\r\n", false, false, true},
      {"all on", "[sms]\r\npopup=1\r\nsound=1\r\nautocopy=1\r\n", true, true, true},
      {"words and other numbers", "[sms]\r\npopup=no\r\nsound=2\r\nautocopy=true\r\n", true, true, false},
      {"empty values", "[sms]\r\npopup=\r\nsound=\r\nautocopy=\r\n", true, true, false},
      {"another section's keys", "[login]\r\npopup=0\r\nautocopy=1\r\n", true, true, false},
      {"zero with more after it", "[sms]\r\npopup=01\r\nsound=0 \r\nautocopy=1x\r\n", true, false, false},
  };
  std::string file = TempFile("arrival_settings_test.ini");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HANDLE out = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(out, c.section, static_cast<DWORD>(strlen(c.section)), &written, nullptr);
    CloseHandle(out);
    ArrivalSettings settings = ReadArrivalSettings(file);
    EXPECT_EQ(settings.popup, c.popup);
    EXPECT_EQ(settings.sound, c.sound);
    EXPECT_EQ(settings.autocopy, c.autocopy);
  }
  DeleteFileA(file.c_str());
  // No file at all: the defaults.
  ArrivalSettings missing = ReadArrivalSettings(file);
  EXPECT_TRUE(missing.popup && missing.sound && !missing.autocopy);
}

TEST(ArrivalTexts, ThePopupShowsTheTailOfTheNumberAndTheStartOfATextCutAtCharacters) {
  EXPECT_EQ(LastCharacters("13900001234", 4), "1234");
  EXPECT_EQ(LastCharacters("123", 4), "123");
  EXPECT_EQ(LastCharacters("", 4), "");
  EXPECT_EQ(LastCharacters("号码12", 3), "码12");  // never half a character
  EXPECT_EQ(FirstCharacters("您好，欢迎使用", 3), "您好，");
  EXPECT_EQ(FirstCharacters("ab\r\ncd\tef", 6), "ab  cd");  // control bytes as the log shows them
  EXPECT_EQ(FirstCharacters("短", 20), "短");
  EXPECT_EQ(FirstCharacters(std::string("a\x81", 2), 20), std::string("a\x81", 2));  // a cut-off lead byte stays one
  EXPECT_EQ(MoreArrivalsText(0), "");
  EXPECT_EQ(MoreArrivalsText(2), "另有 2 条新短信");
}

TEST(ArrivalTexts, ThePopupGoesToTheBottomCornerOnTheTaskbarsSide) {
  const RECT monitor = {0, 0, 1024, 768};
  const SIZE size = {300, 118};
  struct Case {
    const char* name;
    RECT work;
    POINT place;
  };
  const Case cases[] = {
      {"no taskbar", {0, 0, 1024, 768}, {724, 650}},
      {"taskbar at the bottom", {0, 0, 1024, 728}, {724, 610}},
      {"taskbar on the right", {0, 0, 964, 768}, {664, 650}},
      {"taskbar on the left", {60, 0, 1024, 768}, {60, 650}},
      {"taskbar at the top", {0, 40, 1024, 768}, {724, 650}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    POINT place = PopupPlace(monitor, c.work, size);
    EXPECT_EQ(place.x, c.place.x);
    EXPECT_EQ(place.y, c.place.y);
  }
}

std::vector<UINT> g_sounds;

// What the popup said while a box was open, and the box answered.
struct DuringTheBox {
  bool seen = false;
  bool popupShown = false;
  std::string code;
  size_t sounds = 0;
} g_duringTheBox;
HWND g_popupOfTheBox = nullptr;

BOOL CALLBACK FindBox(HWND window, LPARAM found) {
  char name[16] = {};
  GetClassNameA(window, name, sizeof name);
  if (std::string(name) == "#32770" && IsWindowVisible(window)) *reinterpret_cast<HWND*>(found) = window;
  return TRUE;
}

void CALLBACK LookAndAnswerTheBox(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND box = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindBox, reinterpret_cast<LPARAM>(&box));
  if (!box) return;
  KillTimer(nullptr, timer);
  char code[64] = {};
  GetWindowTextA(GetDlgItem(g_popupOfTheBox, PopupControl::验证码), code, sizeof code);
  g_duringTheBox = {true, IsWindowVisible(g_popupOfTheBox) != FALSE, code, 0};
  SendMessageA(box, WM_COMMAND, IDOK, 0);
}

BOOL WINAPI RecordSound(UINT type) {
  g_sounds.push_back(type);
  return TRUE;
}

class ArrivalPopupTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    main_ = OpenMainWindowInProcess();
    other_ = CreateWindowExA(0, "STATIC", "other", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
    SetMessageBeepCall(RecordSound);
  }
  static void TearDownTestSuite() {
    SetMessageBeepCall(nullptr);
    DestroyWindow(other_);
    CloseMainWindowInProcess(main_);
  }
  void SetUp() override {
    ASSERT_NE(main_, nullptr);
    State().arrivals.Settings() = ArrivalSettings{};
  }

  static MainWindowState& State() { return *MainWindowStateOf(main_); }
  static MainWindowView& View() { return *State().view; }
  static HWND Popup() { return State().arrivals.Popup(); }
  static std::string PopupText(int id) {
    char text[256] = {};
    GetWindowTextA(GetDlgItem(Popup(), id), text, sizeof text);
    return text;
  }
  // One drain's rows, pid 1002 to the number 13900000009.
  static void Drain(const std::vector<std::string>& texts) {
    View().BeginDrain();
    for (const std::string& text : texts) View().AppendSmsRow("1002", "13900000009", text);
    View().EndDrain(true);
    PumpMessages();
  }
  // The user works in another window; MainWindow is shown behind it, or
  // minimised.
  static void LookElsewhere(bool minimised) {
    ShowWindow(main_, SW_RESTORE);
    SetForegroundWindow(main_);
    ShowWindow(other_, SW_SHOW);
    SetForegroundWindow(other_);
    if (minimised) ShowWindow(main_, SW_MINIMIZE);
    PumpMessages();
  }
  // Gone as after its time: the next arrival starts a new count.
  static void HidePopup() {
    if (State().arrivals.PopupShown()) ShowWindow(Popup(), SW_HIDE);
  }

  static HWND main_;
  static HWND other_;
};

HWND ArrivalPopupTest::main_ = nullptr;
HWND ArrivalPopupTest::other_ = nullptr;

TEST_F(ArrivalPopupTest, APopupAndOneSoundPerBatchWhileTheUserCannotSeeTheWindow) {
  enum class Scene { Hidden, InFront, Minimised };
  struct Case {
    const char* name;
    Scene scene;
    int rows;  // in one drain
    bool popup;
    size_t sounds;
  };
  const Case cases[] = {
      {"hidden, before the login", Scene::Hidden, 1, false, 0},
      {"in front", Scene::InFront, 1, false, 1},
      {"minimised", Scene::Minimised, 1, true, 1},
      {"a burst while minimised", Scene::Minimised, 500, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HidePopup();
    switch (c.scene) {
      case Scene::Hidden:
        LookElsewhere(false);
        ShowWindow(main_, SW_HIDE);
        break;
      case Scene::InFront:
        ShowWindow(main_, SW_RESTORE);
        SetForegroundWindow(main_);
        break;
      case Scene::Minimised:
        LookElsewhere(true);
        break;
    }
    PumpMessages();
    HWND front = GetForegroundWindow();
    // Past the previous case's sound.
    Sleep(kSoundMilliseconds + 50);
    g_sounds.clear();
    std::vector<std::string> texts;
    for (int i = 0; i < c.rows; ++i) texts.push_back("验证码 " + std::to_string(100000 + i));
    Drain(texts);
    EXPECT_EQ(State().arrivals.PopupShown(), c.popup);
    ASSERT_EQ(g_sounds.size(), c.sounds);
    if (c.sounds) EXPECT_EQ(g_sounds[0], static_cast<UINT>(MB_ICONINFORMATION));
    // Nothing is activated, shown or restored by an arrival.
    EXPECT_EQ(GetForegroundWindow(), front);
    EXPECT_EQ(IsWindowVisible(main_) != FALSE, c.scene != Scene::Hidden);
    EXPECT_EQ(IsIconic(main_) != FALSE, c.scene == Scene::Minimised);
    if (!c.popup) continue;
    EXPECT_EQ(PopupText(验证码), std::to_string(100000 + c.rows - 1));
    EXPECT_EQ(PopupText(另有), MoreArrivalsText(c.rows - 1));
    LONG exStyle = GetWindowLongA(Popup(), GWL_EXSTYLE);
    EXPECT_EQ(exStyle & (WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW),
              WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW);
    EXPECT_EQ(GetWindow(Popup(), GW_OWNER), nullptr);
    EXPECT_NE(GetActiveWindow(), Popup());
    // At the bottom right of the work area (the test display has no taskbar).
    RECT work = {};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    RECT at = {};
    GetWindowRect(Popup(), &at);
    EXPECT_EQ(at.right, work.right);
    EXPECT_EQ(at.bottom, work.bottom);
  }
}

TEST_F(ArrivalPopupTest, ThePopupNamesTheProjectAndShowsTheNewestRowOfEachBatch) {
  View().RefillProjects({"请下拉选择所要操作的项目", "1002[-]淘宝注册[-]接收", "1003[-][-]发送", "junk"});
  HidePopup();
  LookElsewhere(true);
  Drain({"验证码 1111"});
  ASSERT_TRUE(State().arrivals.PopupShown());
  EXPECT_EQ(PopupText(项目), "淘宝注册");
  EXPECT_EQ(PopupText(号码), "尾号 0009");
  EXPECT_EQ(PopupText(复制), kPopupCopyText);
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(Popup(), 复制)));
  EXPECT_EQ(PopupText(另有), "");
  // Later batches while it shows: the newest row, and the count since it appeared.
  Drain({"验证码 2222", "您的快递已到，取件码 8888"});
  EXPECT_EQ(PopupText(验证码), "8888");
  EXPECT_EQ(PopupText(另有), "另有 2 条新短信");
  // An SMS without a code: its start, and nothing to copy.
  Drain({"\r\n您好，欢迎使用本平台，祝您生活愉快，工作顺利，万事如意"});
  EXPECT_EQ(PopupText(验证码), "  您好，欢迎使用本平台，祝您生活愉快，");
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(Popup(), 复制)));
  EXPECT_EQ(PopupText(另有), "另有 3 条新短信");
  // A pid the list does not name: the pid; a short number: all of it.
  View().BeginDrain();
  View().AppendSmsRow("7777", "123", "code 4455");
  View().EndDrain(true);
  EXPECT_EQ(PopupText(项目), "7777");
  EXPECT_EQ(PopupText(号码), "尾号 123");
  // A refill without the project: its pid again.
  View().RefillProjects({"请下拉选择所要操作的项目"});
  Drain({"验证码 3333"});
  EXPECT_EQ(PopupText(项目), "1002");
}

TEST_F(ArrivalPopupTest, AClickOnTheCodeCopiesItAndAClickElsewhereOpensMainWindowAtThePopupsRow) {
  HidePopup();
  LookElsewhere(true);
  Drain({"验证码 5150"});
  ASSERT_TRUE(State().arrivals.PopupShown());
  auto click = [](int id) {
    SendMessageA(Popup(), WM_COMMAND, MAKEWPARAM(id, STN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(Popup(), id)));
  };
  PutClipboardText(nullptr, "before");
  click(复制);
  EXPECT_EQ(ClipboardText(nullptr), "5150");
  EXPECT_EQ(PopupText(提示), "已复制验证码：5150");
  // A new arrival clears the notice; a click on the start of an SMS without
  // a code copies nothing.
  Drain({"没有码的短信"});
  EXPECT_EQ(PopupText(提示), "");
  PutClipboardText(nullptr, "before");
  click(验证码);
  EXPECT_EQ(ClipboardText(nullptr), "before");
  Drain({"验证码 9190"});
  click(验证码);
  EXPECT_EQ(ClipboardText(nullptr), "9190");
  // A burst past the list's bound drops the oldest rows, the popup's among
  // them, and shifts every index: the popup's row is still the one it shows.
  std::vector<std::string> burst;
  for (std::size_t i = 0; i < SmsList::kMaxRows + 10; ++i) burst.push_back("验证码 " + std::to_string(300000 + i));
  Drain(burst);
  ASSERT_EQ(State().sms.Count(), SmsList::kMaxRows);
  EXPECT_EQ(PopupText(验证码), std::to_string(300000 + SmsList::kMaxRows + 9));
  // Elsewhere: MainWindow restored and in front, at the popup's row, and
  // the popup goes.
  int row = static_cast<int>(State().sms.Count()) - 1;
  HWND list = GetDlgItem(main_, MainControl::超级列表框1);
  ListView_SetItemState(list, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  SendMessageA(Popup(), WM_LBUTTONUP, 0, MAKELPARAM(150, 100));
  EXPECT_FALSE(IsIconic(main_));
  EXPECT_EQ(GetForegroundWindow(), main_);
  EXPECT_EQ(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), row);
  EXPECT_EQ(SendMessageA(list, LVM_GETSELECTEDCOUNT, 0, 0), 1);
  EXPECT_EQ(*State().sms.TextAt(row), "验证码 " + PopupText(验证码));
  EXPECT_TRUE(PumpUntil([&] { return !State().arrivals.PopupShown(); }));
}

TEST_F(ArrivalPopupTest, AutoCopyPutsTheNewestCodeOfEachBatchOnTheClipboardAndSaysSo) {
  State().arrivals.Settings().autocopy = true;
  HidePopup();
  LookElsewhere(true);
  struct Case {
    const char* name;
    std::vector<std::string> batch;
    const char* clipboard;  // after it
    const char* notice;
  };
  const Case cases[] = {
      {"one code", {"验证码 246810"}, "246810", kAutoCopiedNotice},
      {"the newest of several", {"验证码 1111", "验证码 2222", "取件码 3333 请及时领取"}, "3333", kAutoCopiedNotice},
      {"the newest that has one", {"验证码 4444", "没有码的短信"}, "4444", kAutoCopiedNotice},
      {"none has one: the clipboard is left alone", {"您好", "再见"}, "4444", ""},
  };
  PutClipboardText(nullptr, "before");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Drain(c.batch);
    EXPECT_EQ(ClipboardText(nullptr), c.clipboard);
    EXPECT_EQ(PopupText(提示), c.notice);
  }
  // While MainWindow is in front: copied all the same, and no popup.
  HidePopup();
  ShowWindow(main_, SW_RESTORE);
  SetForegroundWindow(main_);
  PumpMessages();
  Drain({"验证码 5555"});
  EXPECT_EQ(ClipboardText(nullptr), "5555");
  EXPECT_FALSE(State().arrivals.PopupShown());
  // Off: the clipboard keeps what it has.
  State().arrivals.Settings().autocopy = false;
  Drain({"验证码 6666"});
  EXPECT_EQ(ClipboardText(nullptr), "5555");
}

TEST_F(ArrivalPopupTest, SettingsSwitchOffThePopupAndTheSound) {
  struct Case {
    const char* name;
    bool popup, sound;
  };
  const Case cases[] = {{"no popup", false, true}, {"no sound", true, false}, {"neither", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    State().arrivals.Settings().popup = c.popup;
    State().arrivals.Settings().sound = c.sound;
    HidePopup();
    LookElsewhere(true);
    Sleep(kSoundMilliseconds + 50);
    g_sounds.clear();
    Drain({"验证码 1234"});
    EXPECT_EQ(State().arrivals.PopupShown(), c.popup);
    EXPECT_EQ(g_sounds.size(), c.sound ? 1u : 0u);
  }
}

TEST_F(ArrivalPopupTest, RowsBeforeABoxInADrainAreAnnouncedOnlyAtTheDrainsEnd) {
  HidePopup();
  LookElsewhere(true);
  Drain({"验证码 1010"});
  ASSERT_TRUE(State().arrivals.PopupShown());
  Sleep(kSoundMilliseconds + 50);
  g_sounds.clear();
  g_popupOfTheBox = Popup();
  g_duringTheBox = {};
  UINT_PTR timer = SetTimer(nullptr, 0, 50, LookAndAnswerTheBox);
  View().BeginDrain();
  View().AppendSmsRow("1002", "13900000009", "验证码 2020");
  View().InformationBox("余额不足", false);
  g_duringTheBox.sounds = g_sounds.size();
  View().EndDrain(true);
  KillTimer(nullptr, timer);
  ASSERT_TRUE(g_duringTheBox.seen);
  // The box saw the popup as it was, still shown; the drain's end announces.
  EXPECT_TRUE(g_duringTheBox.popupShown);
  EXPECT_EQ(g_duringTheBox.code, "1010");
  EXPECT_EQ(g_duringTheBox.sounds, 0u);
  EXPECT_EQ(PopupText(验证码), "2020");
  EXPECT_EQ(PopupText(另有), "另有 1 条新短信");
  EXPECT_EQ(g_sounds.size(), 1u);
}

TEST_F(ArrivalPopupTest, ThePopupStaysWhileABoxIsOpenAndItsTimeStartsAgainWhenTheBoxCloses) {
  HidePopup();
  LookElsewhere(true);
  Drain({"验证码 3030"});
  ASSERT_TRUE(State().arrivals.PopupShown());
  // A box open for longer than the popup's time.
  g_popupOfTheBox = Popup();
  g_duringTheBox = {};
  UINT_PTR timer = SetTimer(nullptr, 0, kPopupMilliseconds + 1000, LookAndAnswerTheBox);
  View().InformationBox("余额不足", false);
  KillTimer(nullptr, timer);
  ASSERT_TRUE(g_duringTheBox.seen);
  EXPECT_TRUE(g_duringTheBox.popupShown);
  ULONGLONG closed = GetTickCount64();
  EXPECT_TRUE(State().arrivals.PopupShown());
  EXPECT_TRUE(PumpUntil([&] { return !State().arrivals.PopupShown(); }, 30));
  EXPECT_GE(GetTickCount64() - closed, kPopupMilliseconds - 500);
}

TEST_F(ArrivalPopupTest, AtMostOneSoundASecond) {
  HidePopup();
  LookElsewhere(true);
  Sleep(kSoundMilliseconds + 50);
  g_sounds.clear();
  DWORD start = GetTickCount();
  for (int batch = 0; batch < 5; ++batch) Drain({"验证码 " + std::to_string(1000 + batch)});
  // Five batches within the second (the test display is quick enough;
  // when it is not, the count says so).
  if (GetTickCount() - start < kSoundMilliseconds) EXPECT_EQ(g_sounds.size(), 1u);
  Sleep(kSoundMilliseconds + 50);
  Drain({"验证码 9999"});
  EXPECT_EQ(g_sounds.size(), 2u);
}

// A project name of a megabyte and an SMS of 64 KiB of control bytes: the
// popup shows them as the log would, and its window still answers.
TEST_F(ArrivalPopupTest, AHugeNameAndAnSmsOfControlBytesShowAsTheLogShowsThem) {
  std::string name;
  for (std::size_t i = 0; i < (1u << 19); ++i) name += "中";
  View().RefillProjects({"请下拉选择所要操作的项目", "1002[-]" + name + "[-]接收"});
  HidePopup();
  LookElsewhere(true);
  Drain({std::string(SmsList::kMaxTextBytes, '\x01')});
  ASSERT_TRUE(State().arrivals.PopupShown());
  EXPECT_EQ(GetWindowTextLengthA(GetDlgItem(Popup(), 项目)), static_cast<int>(name.size()));
  EXPECT_EQ(PopupText(验证码), std::string(kPopupTextCharacters, ' '));
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(Popup(), 复制)));
  RedrawWindow(Popup(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  DWORD_PTR answer = 0;
  EXPECT_NE(SendMessageTimeoutA(Popup(), WM_NULL, 0, 0, SMTO_NORMAL, 1000, &answer), 0);
  View().RefillProjects({"请下拉选择所要操作的项目"});
}

}  // namespace
