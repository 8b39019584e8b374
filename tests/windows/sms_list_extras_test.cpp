// The SMS list's extras on the real MainWindow, made by the program's own
// LoadMainWindow: when an arrival flashes the taskbar button (the call is
// recorded: without a window manager a flash changes nothing that can be
// seen), and which cells of the real list view show a tip of their text.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include "tests/support/pump_and_capture.h"
#include "tests/windows/support/main_window_in_process.h"
#include "ui/control_ids.h"
#include "ui/main_window_state.h"
#include "ui/main_window_view.h"
#include "ui/sms_list_extras.h"

namespace {

std::vector<FLASHWINFO> g_flashes;

BOOL WINAPI RecordFlash(PFLASHWINFO flash) {
  g_flashes.push_back(*flash);
  return TRUE;
}

class SmsListExtrasTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    main_ = OpenMainWindowInProcess();
    other_ = CreateWindowExA(0, "STATIC", "other", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
    SetFlashWindowCall(RecordFlash);
  }
  static void TearDownTestSuite() {
    SetFlashWindowCall(nullptr);
    DestroyWindow(other_);
    CloseMainWindowInProcess(main_);
  }
  static HWND List() { return GetDlgItem(main_, MainControl::超级列表框1); }

  static HWND main_;
  static HWND other_;
};

HWND SmsListExtrasTest::main_ = nullptr;
HWND SmsListExtrasTest::other_ = nullptr;

TEST_F(SmsListExtrasTest, AnArrivalFlashesTheTaskbarButtonOnlyWhileTheWindowIsVisibleAndNotInFront) {
  ASSERT_NE(main_, nullptr);
  // Each scene but StillBehind starts from MainWindow shown and activated, as
  // when the user has just looked at it. MainWindow is hidden or minimised
  // only once the other window is in front: hiding the active window makes
  // Wine activate some other window, maybe one of another test's programs
  // that is not answering.
  enum class Scene { Hidden, InFront, Behind, StillBehind, Minimised };
  struct Case {
    const char* name;
    Scene scene;
    int rows;  // in one drain
    size_t flashes;
  };
  const Case cases[] = {
      {"hidden, before the login", Scene::Hidden, 1, 0},
      {"in front", Scene::InFront, 1, 0},
      {"behind another window", Scene::Behind, 1, 1},
      {"still behind: the flash under way goes on", Scene::StillBehind, 1, 0},
      {"minimised", Scene::Minimised, 1, 1},
      {"a burst behind another window", Scene::Behind, 200, 1},
      {"hidden again", Scene::Hidden, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.scene != Scene::StillBehind) {
      ShowWindow(main_, SW_RESTORE);
      SetForegroundWindow(main_);
      PumpMessages();
      ASSERT_EQ(GetForegroundWindow(), main_);
    }
    switch (c.scene) {
      case Scene::Hidden:
        ShowWindow(other_, SW_SHOW);
        SetForegroundWindow(other_);
        ShowWindow(main_, SW_HIDE);
        break;
      case Scene::InFront:
      case Scene::StillBehind:
        break;
      case Scene::Behind:
        ShowWindow(other_, SW_SHOW);
        SetForegroundWindow(other_);
        break;
      case Scene::Minimised:
        ShowWindow(other_, SW_SHOW);
        SetForegroundWindow(other_);
        ShowWindow(main_, SW_MINIMIZE);
        break;
    }
    PumpMessages();
    HWND front = GetForegroundWindow();
    ASSERT_EQ(front, c.scene == Scene::InFront ? main_ : other_);
    g_flashes.clear();
    MainWindowView& view = *MainWindowStateOf(main_)->view;
    view.BeginDrain();
    for (int i = 0; i < c.rows; ++i) view.AppendSmsRow("1002", "13900000009", "验证码 " + std::to_string(1000 + i));
    view.EndDrain(true);
    PumpMessages();
    ASSERT_EQ(g_flashes.size(), c.flashes);
    if (c.flashes) {
      EXPECT_EQ(g_flashes[0].cbSize, sizeof(FLASHWINFO));
      EXPECT_EQ(g_flashes[0].hwnd, main_);
      EXPECT_EQ(g_flashes[0].dwFlags, static_cast<DWORD>(FLASHW_TRAY | FLASHW_TIMERNOFG));
      EXPECT_EQ(g_flashes[0].uCount, 0u);
    }
    // Nothing is activated, shown or restored by an arrival.
    EXPECT_EQ(GetForegroundWindow(), front);
    EXPECT_EQ(IsWindowVisible(main_) != FALSE, c.scene != Scene::Hidden);
    EXPECT_EQ(IsIconic(main_) != FALSE, c.scene == Scene::Minimised);
  }
  // One more row outside a drain, behind another window: flashed at once.
  ShowWindow(main_, SW_RESTORE);
  SetForegroundWindow(main_);
  SetForegroundWindow(other_);
  g_flashes.clear();
  MainWindowStateOf(main_)->view->AppendSmsRow("1002", "13900000009", "验证码 4321");
  EXPECT_EQ(g_flashes.size(), 1u);
}

TEST_F(SmsListExtrasTest, TheSmsCellOfARowWhoseTextDoesNotFitShowsItsWholeText) {
  ShowWindow(main_, SW_RESTORE);
  PumpMessages();
  MainWindowState* state = MainWindowStateOf(main_);
  ASSERT_NE(state, nullptr);
  int first = static_cast<int>(state->sms.Count());
  const std::string shortText = "验证码 1234，请勿泄露。";
  const std::string longText = std::string(120, 'a') + " 验证码 1234";
  std::string exactly;  // kTipMaxCharacters characters: whole
  for (size_t i = 0; i < kTipMaxCharacters; ++i) exactly += "验";
  const std::string beyond = exactly + "证码";  // two more: cut
  MainWindowView& view = *MainWindowStateOf(main_)->view;
  for (const std::string& text : {shortText, longText, exactly, beyond}) view.AppendSmsRow("1", "2", text);
  PumpMessages();
  HWND list = List();
  ASSERT_TRUE(ListView_EnsureVisible(list, first + 3, FALSE));
  PumpMessages();
  auto centreOf = [&](int row, int column) {
    RECT cell = {LVIR_BOUNDS, column, 0, 0};
    SendMessageA(list, LVM_GETSUBITEMRECT, row, reinterpret_cast<LPARAM>(&cell));
    // Column 0's bounds are the whole row's.
    int right = column == 0 ? cell.left + 100 : cell.right;
    return POINT{(cell.left + right) / 2, (cell.top + cell.bottom) / 2};
  };
  struct Case {
    const char* name;
    int row;  // after the first new row
    int column;
    std::string tip;
  };
  const Case cases[] = {
      {"a short text fits", 0, 2, ""},
      {"a long text", 1, 2, longText},
      {"the long row's project column", 1, 0, ""},
      {"the long row's number column", 1, 1, ""},
      {"as many characters as a tip shows", 2, 2, exactly},
      {"more than a tip shows: cut, with an ellipsis", 3, 2, exactly + "…"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(state->smsExtras.HoverTextAt(centreOf(first + c.row, c.column)), c.tip);
  }
  // On the column headers above the rows, nothing.
  EXPECT_EQ(state->smsExtras.HoverTextAt({300, 5}), "");
  // The user narrows the SMS column: the short text no longer fits.
  ASSERT_TRUE(ListView_SetColumnWidth(list, 2, 60));
  EXPECT_EQ(state->smsExtras.HoverTextAt(centreOf(first, 2)), shortText);
  ASSERT_TRUE(ListView_SetColumnWidth(list, 2, 600));
  EXPECT_EQ(state->smsExtras.HoverTextAt(centreOf(first, 2)), "");
}

}  // namespace
