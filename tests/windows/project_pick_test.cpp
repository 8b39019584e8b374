// The project list's two ways of picking, in-process on MainWindow: a pick in
// the open list arrives as CBN_SELENDOK (the CBN_SELCHANGE while the list is
// open only follows the pointer), a keyboard choice in the closed list as
// CBN_SELCHANGE alone. Each must set the project captions exactly once.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "tests/windows/support/main_window_suite.h"
#include "ui/control_ids.h"
#include "ui/window_table.h"

namespace {

using namespace MainControl;

std::string Text(HWND window) {
  char text[256] = {};
  GetWindowTextA(window, text, sizeof text);
  return text;
}

class ProjectPick : public MainWindowSuite {
 protected:
  void SetUp() override {
    ASSERT_TRUE(main_);
    combo_ = FindControl(main_, 组合框1);
    SendMessageA(combo_, CB_RESETCONTENT, 0, 0);
    for (const char* item : {"请选择项目", "12[-]淘宝[-]接收", "30[-]微信[-]发送"}) {
      SendMessageA(combo_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    }
    SetWindowTextA(FindControl(main_, 项目ID), "");
    SetWindowTextA(FindControl(main_, 项目名称), "");
  }
  void Notify(UINT code) {
    SendMessageA(main_, WM_COMMAND, MAKEWPARAM(组合框1, code), reinterpret_cast<LPARAM>(combo_));
  }
  std::string Id() { return Text(FindControl(main_, 项目ID)); }
  std::string Name() { return Text(FindControl(main_, 项目名称)); }

  HWND combo_ = nullptr;
};

TEST_F(ProjectPick, AKeyboardChoiceInTheClosedListSetsTheCaptions) {
  SendMessageA(combo_, CB_SETCURSEL, 2, 0);
  ASSERT_FALSE(SendMessageA(combo_, CB_GETDROPPEDSTATE, 0, 0));
  Notify(CBN_SELCHANGE);
  EXPECT_EQ(Id(), "30");
  EXPECT_EQ(Name(), "微信");
}

TEST_F(ProjectPick, InTheOpenListOnlyTheEndOfThePickSetsTheCaptions) {
  SendMessageA(combo_, CB_SHOWDROPDOWN, TRUE, 0);
  if (!SendMessageA(combo_, CB_GETDROPPEDSTATE, 0, 0)) GTEST_FAIL() << "the list did not open";
  SendMessageA(combo_, CB_SETCURSEL, 1, 0);
  Notify(CBN_SELCHANGE);
  EXPECT_EQ(Id(), "") << "a selection that follows the pointer is no pick";
  Notify(CBN_SELENDOK);
  EXPECT_EQ(Id(), "12");
  EXPECT_EQ(Name(), "淘宝");
  SendMessageA(combo_, CB_SHOWDROPDOWN, FALSE, 0);
}

}  // namespace
