// The project list's two ways of picking, in-process on MainWindow: a pick in
// the open list arrives as CBN_SELENDOK (the CBN_SELCHANGE while the list is
// open only follows the pointer), a keyboard choice in the closed list as
// CBN_SELCHANGE alone. Each must set the project captions exactly once.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "tests/windows/support/main_window_suite.h"
#include "ui/control_ids.h"
#include "ui/control_text.h"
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

// Entries past 511 characters, as a peer may send them: a choice by key
// (the box then paints its face, asking its list for the text), the face
// and the open list drawn, a pick. Each keeps the whole entry as the item
// and puts its whole id and name in the captions; the program survives each
// (an ANSI read of such an item through a procedure of the other character
// set overran a 512-character buffer on the stack under Wine).
TEST_F(ProjectPick, EntriesOfAnyLengthOrShapeAreChosenDrawnAndPickedAsTheirPiecesSay) {
  auto repeated = [](const std::string& piece, size_t bytes) {
    std::string text;
    while (text.size() < bytes) text += piece;
    return text;
  };
  struct Case {
    const char* what;
    std::string name;
  };
  const Case cases[] = {
      {"511 bytes", std::string(511 - 13, 'n')},  // with "1001[-]" and "[-]接收": 511
      {"512 bytes", std::string(512 - 13, 'n')},
      {"600 bytes of GBK", repeated("淘宝", 600)},
      {"a name of 1 MiB", repeated("京东", 1 << 20)},
      {"a name of 4 MiB", repeated("ab", 4 << 20)},
  };
  HWND list = nullptr;
  COMBOBOXINFO info = {sizeof info};
  if (GetComboBoxInfo(combo_, &info)) list = info.hwndList;
  ASSERT_NE(list, nullptr);
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 600, 400);
  HGDIOBJ old = SelectObject(dc, bitmap);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string entry = "1001[-]" + c.name + "[-]接收";
    LRESULT index = SendMessageA(combo_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
    ASSERT_GE(index, 0);
    SendMessageA(combo_, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    Notify(CBN_SELCHANGE);
    SendMessageA(combo_, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    SendMessageA(list, LB_SETTOPINDEX, static_cast<WPARAM>(index), 0);
    SendMessageA(list, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    EXPECT_EQ(ComboItemText(combo_, static_cast<int>(index)), entry);
    EXPECT_EQ(Id(), "1001");
    EXPECT_EQ(WindowText(FindControl(main_, 项目名称)) == c.name, true);
    SendMessageA(combo_, CB_DELETESTRING, static_cast<WPARAM>(index), 0);
  }
  // Entries of odd shapes (each pick's captions unlike the one before, but
  // the last): drawn and picked as their pieces say.
  struct Shape {
    std::string entry, id, name;
  };
  const Shape shapes[] = {
      {"7\x01[-]\x1b\x07名\r\n[-]接收", "7\x01", "\x1b\x07名\r\n"},
      {"[-][-][-]", "", ""},
      {"8[-][-]发送[-][-]", "8", ""},
      {"[-]", "", ""},
      {"", "", ""},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.entry);
    LRESULT index = SendMessageA(combo_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shape.entry.c_str()));
    ASSERT_GE(index, 0);
    SendMessageA(combo_, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    Notify(CBN_SELCHANGE);
    SendMessageA(combo_, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    SendMessageA(list, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    EXPECT_EQ(ComboItemText(combo_, static_cast<int>(index)), shape.entry);
    EXPECT_EQ(Id(), shape.id);
    EXPECT_EQ(Name(), shape.name);
    SendMessageA(combo_, CB_DELETESTRING, static_cast<WPARAM>(index), 0);
  }
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
}

}  // namespace
