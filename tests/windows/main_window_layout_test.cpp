// MainWindow's layout as the user gets it: the real window, made by the
// program's own LoadMainWindow, checked control by control against the
// window's layout tables written out here (place, size, class, styles, text,
// initial states, fonts, colours, the SMS list's columns).
//
// The window is looked at before any message is pumped, so that no network
// event of the start-up sequence can change it first.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include "ui/control_ids.h"
#include "tests/windows/support/main_window_suite.h"
#include "ui/main_window.h"

namespace {

using namespace MainControl;

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kAny = CLR_INVALID;

enum class Face { Default, YaHei16, YaHei14, Underlined12, None };
enum class Back { Any, Colour, Transparent, Picture };

struct Expected {
  int id;
  int parent;  // a group box, or 0 for the window
  int x, y, w, h;
  const char* className;
  DWORD styleBits;    // all of them set
  DWORD absentBits;   // none of them set
  const char* text;
  Face face;
  COLORREF textColour;  // kAny: not set by the layout
  Back back;
  COLORREF backColour;
};

constexpr DWORD kGroup = BS_GROUPBOX;
constexpr DWORD kButtonType = BS_TYPEMASK;

// clang-format off
const Expected kLayout[] = {
    // control              parent   x    y    w    h   class             styles set                      styles absent           text                       font                text   background
    {标签1,                 0,       0,   0, 832,  35, "MosunPictureBox", 0,                              0,                      "",                        Face::None,         kAny,  Back::Any, 0},
    {透明标签1,             0,       8,   8,  72,  32, "Static",          SS_LEFT,                        SS_NOTIFY,              "",                        Face::Default,      kAny,  Back::Transparent, 0},
    {图形按钮3,             0,     724,   0,  35,  35, "Button",          BS_OWNERDRAW,                   0,                      "",                        Face::None,         kAny,  Back::Any, 0},
    {图形按钮2,             0,     759,   0,  35,  35, "Button",          BS_OWNERDRAW,                   0,                      "",                        Face::None,         kAny,  Back::Any, 0},
    {图形按钮1,             0,     794,   0,  35,  35, "Button",          BS_OWNERDRAW,                   0,                      "",                        Face::None,         kAny,  Back::Any, 0},
    {超级列表框1,           0,       4,  44, 820, 204, "SysListView32",   LVS_REPORT | LVS_SINGLESEL,     WS_BORDER | LVS_NOCOLUMNHEADER, "",              Face::Default,      kAny,  Back::Any, 0},
    {透明标签4,             0,      72, 248, 680,  36, "Static",          SS_LEFT,                        SS_NOTIFY,              nullptr,                   Face::YaHei16,      kRed,  Back::Transparent, 0},
    {分组框3,               0,       3, 286, 256, 136, "Button",          kGroup,                         0,                      "取号区",                  Face::Default,      kAny,  Back::Any, 0},
    {标签3,                 分组框3, 8,  30,  56,  20, "Static",          SS_LEFT,                        SS_NOTIFY,              "运营商",                  Face::Default,      kAny,  Back::Any, 0},
    {组合框2,               分组框3,63,  30,  80,  20, "ComboBox",        CBS_DROPDOWNLIST,               0,                      "移动",                    Face::Default,      kAny,  Back::Any, 0},
    {选择框3,               分组框3,160, 18,  80,  20, "Button",          BS_AUTOCHECKBOX,                WS_DISABLED,            "指定运营商",              Face::Default,      kAny,  Back::Any, 0},
    {选择框4,               分组框3,160, 48,  80,  20, "Button",          BS_AUTOCHECKBOX,                WS_DISABLED,            "指定号段",                Face::Default,      kAny,  Back::Any, 0},
    {标签5,                 分组框3, 8,  66,  56,  20, "Static",          SS_LEFT,                        SS_NOTIFY,              "号码段",                  Face::Default,      kAny,  Back::Any, 0},
    {编辑框2,               分组框3,63,  66,  86,  20, "Edit",            WS_BORDER,                      ES_MULTILINE,           "",                        Face::Default,      kAny,  Back::Any, 0},
    {按钮_取手机号,         分组框3,160, 72,  88,  24, "Button",          BS_PUSHBUTTON,                  0,                      "随机取手机号",            Face::Default,      kAny,  Back::Any, 0},
    {编辑框7,               分组框3, 8, 104, 144,  24, "Edit",            WS_BORDER,                      ES_MULTILINE,           "",                        Face::Default,      kAny,  Back::Any, 0},
    {按钮_指定取手机号,     分组框3,160,104,  88,  24, "Button",          BS_PUSHBUTTON,                  0,                      "指定取手机号",            Face::Default,      kAny,  Back::Any, 0},
    {分组框2,               0,     267, 288, 557, 136, "Button",          kGroup,                         0,                      "操作区",                  Face::Default,      kAny,  Back::Any, 0},
    {列表框1,               分组框2, 8,  16, 250,  85, "ListBox",         WS_BORDER,                      0,                      "",                        Face::Default,      kBlue, Back::Colour, kWhite},
    {编辑框1,               分组框2,277, 13, 250,  85, "Edit",            ES_MULTILINE | WS_VSCROLL | WS_BORDER, 0,               "",                        Face::Default,      kAny,  Back::Any, 0},
    {选择框2,               分组框2, 8, 102, 144,  24, "Button",          BS_AUTOCHECKBOX | BS_FLAT,      WS_DISABLED,            "选中自动复制",            Face::Default,      kRed,  Back::Any, 0},
    {按钮_清空手机号,       分组框2,170,101,  88,  25, "Button",          BS_PUSHBUTTON,                  0,                      "清空手机号",              Face::Default,      kAny,  Back::Any, 0},
    {选择框1,               分组框2,277, 99, 112,  24, "Button",          BS_AUTOCHECKBOX | WS_DISABLED,  0,                      "选中即为发短信",          Face::Default,      kRed,  Back::Any, 0},
    {按钮_使用此手机号操作, 分组框2,407, 98, 120,  25, "Button",          BS_PUSHBUTTON,                  0,                      "使用此手机号操作",        Face::Default,      kAny,  Back::Any, 0},
    {分组框1,               0,       4, 432, 820,  72, "Button",          kGroup,                         0,                      "项目操作",                Face::Default,      kAny,  Back::Any, 0},
    {组合框1,               分组框1, 8,  16, 420,  24, "ComboBox",        CBS_DROPDOWNLIST,               0,                      "",                        Face::YaHei14,      kAny,  Back::Any, 0},
    {按钮_更新项目,         分组框1,432, 16,  88,  24, "Button",          BS_PUSHBUTTON,                  0,                      "更新项目",                Face::Default,      kAny,  Back::Any, 0},
    {标签4,                 分组框1,573, 27, 104,  24, "Static",          SS_LEFT,                        SS_NOTIFY,              "帐号余额",                Face::Default,      kAny,  Back::Picture, 0},
    {余额,                  分组框1,676, 27, 112,  24, "Static",          SS_LEFT,                        SS_NOTIFY,              "",                        Face::Underlined12, kAny,  Back::Picture, 0},
    {项目ID,                分组框1,157, 50, 112,  16, "Static",          SS_LEFT,                        SS_NOTIFY,              "",                        Face::Default,      kAny,  Back::Picture, 0},
    {项目名称,              分组框1,422, 50, 112,  16, "Static",          SS_LEFT,                        SS_NOTIFY,              "",                        Face::Default,      kAny,  Back::Picture, 0},
    {透明标签2,             0,      15, 482, 152,  16, "Static",          SS_LEFT,                        SS_NOTIFY,              "项目代码[ProjectNumber]:", Face::Default,     kAny,  Back::Transparent, 0},
    {透明标签3,             0,     291, 482, 152,  16, "Static",          SS_LEFT,                        SS_NOTIFY,              "项目名称[ProjectName]:",  Face::Default,      kAny,  Back::Transparent, 0},
    {列表框_输出,           0,       5, 510, 820, 120, "ListBox",         WS_BORDER,                      0,                      "",                        Face::Default,      kBlack, Back::Colour, kWhite},
};
// clang-format on

std::string Text(HWND control) {
  char text[512] = {};
  GetWindowTextA(control, text, sizeof text);
  return text;
}

std::string ClassOf(HWND control) {
  char name[64] = {};
  GetClassNameA(control, name, sizeof name);
  return name;
}

// A border of any kind (WS_BORDER, or an edge the control draws itself:
// Wine's edit boxes turn WS_BORDER into their own) puts the client area
// inside the window.
bool HasBorder(HWND control) {
  RECT window;
  GetWindowRect(control, &window);
  POINT origin = {0, 0};
  ClientToScreen(control, &origin);
  return origin.x > window.left && origin.y > window.top;
}

// Wine's edit boxes take WS_BORDER off their style and draw the line inside
// their client area: seen in the pixels the box prints, its left column
// unlike the column next to it.
bool DrawsBorder(HWND control) {
  RECT client;
  GetClientRect(control, &client);
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
  HGDIOBJ old = SelectObject(dc, bitmap);
  SendMessageA(control, WM_PRINT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_NONCLIENT | PRF_ERASEBKGND);
  int y = client.bottom / 2;
  bool drawn = GetPixel(dc, 0, y) != GetPixel(dc, 2, y) && GetPixel(dc, 0, y) == GetPixel(dc, 0, y + 1);
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return drawn;
}

RECT PlaceIn(HWND window, HWND control) {
  RECT r;
  GetWindowRect(control, &r);
  MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

const Expected& Row(int id) {
  for (const Expected& e : kLayout) {
    if (e.id == id) return e;
  }
  return kLayout[0];
}

UINT ColourMessage(const std::string& className) {
  if (className == "Edit") return WM_CTLCOLOREDIT;
  if (className == "ListBox") return WM_CTLCOLORLISTBOX;
  return WM_CTLCOLORSTATIC;
}

class MainWindowLayout : public MainWindowSuite {
 protected:
  HWND Control(int id) { return GetDlgItem(main_, id); }
};

TEST_F(MainWindowLayout, TheWindowIsBorderlessHiddenAndCentred) {
  ASSERT_NE(main_, nullptr);
  EXPECT_EQ(Text(main_), "墨隼验证码平台");
  EXPECT_FALSE(IsWindowVisible(main_));
  RECT r;
  GetWindowRect(main_, &r);
  int left = (GetSystemMetrics(SM_CXSCREEN) - 829) / 2;
  int top = (GetSystemMetrics(SM_CYSCREEN) - 635) / 2;
  EXPECT_EQ(r.left, left);
  EXPECT_EQ(r.top, top);
  EXPECT_EQ(r.right - r.left, 829);
  EXPECT_EQ(r.bottom - r.top, 635);
  LONG style = GetWindowLongA(main_, GWL_STYLE);
  EXPECT_TRUE(style & WS_POPUP);
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  EXPECT_FALSE(style & (WS_CAPTION | WS_THICKFRAME | WS_MAXIMIZEBOX | WS_BORDER));
  EXPECT_TRUE(GetWindowLongA(main_, GWL_EXSTYLE) & WS_EX_APPWINDOW);
}

TEST_F(MainWindowLayout, EveryControlHasItsPlaceClassStylesAndText) {
  for (const Expected& e : kLayout) {
    SCOPED_TRACE(e.text ? e.text : "notice");
    SCOPED_TRACE(e.id);
    HWND control = Control(e.id);
    ASSERT_NE(control, nullptr);
    int x = e.x;
    int y = e.y;
    if (e.parent) {
      x += Row(e.parent).x;
      y += Row(e.parent).y;
    }
    RECT r = PlaceIn(main_, control);
    EXPECT_EQ(r.left, x);
    EXPECT_EQ(r.top, y);
    EXPECT_EQ(r.right - r.left, e.w);
    EXPECT_EQ(r.bottom - r.top, e.h);  // a drop-down list: its closed height
    EXPECT_EQ(ClassOf(control), e.className);
    DWORD style = static_cast<DWORD>(GetWindowLongA(control, GWL_STYLE));
    EXPECT_TRUE(style & WS_VISIBLE);
    if (e.className == std::string("Button")) {
      EXPECT_EQ(style & kButtonType, e.styleBits & kButtonType);
    }
    DWORD wanted = e.styleBits & ~WS_BORDER;
    EXPECT_EQ(style & wanted, wanted);
    EXPECT_EQ(style & e.absentBits & ~WS_BORDER, 0u);
    if (e.styleBits & WS_BORDER) {
      EXPECT_TRUE(HasBorder(control) || DrawsBorder(control));
    }
    if (e.absentBits & WS_BORDER) {
      EXPECT_FALSE(HasBorder(control));
    }
    if (e.text) {
      EXPECT_EQ(Text(control), e.text);
    }
  }
}

TEST_F(MainWindowLayout, ControlsOnAGroupBoxLieAboveIt) {
  for (const Expected& e : kLayout) {
    if (!e.parent) continue;
    // Siblings are in Z order, topmost first: the control comes before its group.
    bool controlSeen = false;
    for (HWND w = GetWindow(main_, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
      if (w == Control(e.id)) controlSeen = true;
      if (w == Control(e.parent)) break;
    }
    EXPECT_TRUE(controlSeen) << e.text;
  }
}

TEST_F(MainWindowLayout, FontsAreTheListedOnesOrTheDefaultGuiFont) {
  HGDIOBJ defaultFont = GetStockObject(DEFAULT_GUI_FONT);
  for (const Expected& e : kLayout) {
    if (e.face == Face::None) continue;
    SCOPED_TRACE(e.id);
    auto font = reinterpret_cast<HFONT>(SendMessageA(Control(e.id), WM_GETFONT, 0, 0));
    if (e.face == Face::Default) {
      EXPECT_EQ(font, defaultFont);
      continue;
    }
    LOGFONTA logFont = {};
    ASSERT_TRUE(GetObjectA(font, sizeof logFont, &logFont));
    int height = e.face == Face::YaHei16 ? 16 : e.face == Face::YaHei14 ? 14 : 12;
    EXPECT_EQ(std::abs(logFont.lfHeight), height);
    EXPECT_EQ(logFont.lfUnderline != 0, e.face == Face::Underlined12);
    if (e.face != Face::Underlined12) {
      EXPECT_STREQ(logFont.lfFaceName, "微软雅黑");
    }
  }
}

TEST_F(MainWindowLayout, ColoursAndBackgroundsAreAnsweredFromTheLayout) {
  HDC dc = CreateCompatibleDC(nullptr);
  for (const Expected& e : kLayout) {
    if (e.textColour == kAny && e.back == Back::Any) continue;
    SCOPED_TRACE(e.id);
    SetTextColor(dc, RGB(1, 2, 3));
    SetBkColor(dc, RGB(4, 5, 6));
    SetBkMode(dc, OPAQUE);
    HWND control = Control(e.id);
    auto brush = reinterpret_cast<HBRUSH>(
        SendMessageA(main_, ColourMessage(ClassOf(control)), reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control)));
    ASSERT_NE(brush, nullptr);
    if (e.textColour != kAny) {
      EXPECT_EQ(GetTextColor(dc), e.textColour);
    }
    LOGBRUSH logBrush = {};
    GetObjectA(brush, sizeof logBrush, &logBrush);
    switch (e.back) {
      case Back::Transparent:
        EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
        EXPECT_EQ(logBrush.lbStyle, static_cast<UINT>(BS_HOLLOW));
        break;
      case Back::Picture:
        EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
        EXPECT_TRUE(logBrush.lbStyle == BS_PATTERN || logBrush.lbStyle == BS_DIBPATTERN) << logBrush.lbStyle;
        break;
      case Back::Colour:
        EXPECT_EQ(GetBkColor(dc), e.backColour);
        EXPECT_EQ(logBrush.lbStyle, static_cast<UINT>(BS_SOLID));
        EXPECT_EQ(logBrush.lbColor, e.backColour);
        break;
      case Back::Any:
        break;
    }
  }
  DeleteDC(dc);
}

TEST_F(MainWindowLayout, InitialStatesOfTheCheckBoxesListsAndCaptions) {
  EXPECT_EQ(SendMessageA(Control(选择框1), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_FALSE(IsWindowEnabled(Control(选择框1)));
  EXPECT_EQ(SendMessageA(Control(选择框2), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageA(Control(选择框3), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessageA(Control(选择框4), BM_GETCHECK, 0, 0), BST_UNCHECKED);

  HWND carriers = Control(组合框2);
  ASSERT_EQ(SendMessageA(carriers, CB_GETCOUNT, 0, 0), 3);
  const char* names[] = {"移动", "联通", "电信"};
  for (int i = 0; i < 3; ++i) {
    char item[32] = {};
    SendMessageA(carriers, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item));
    EXPECT_STREQ(item, names[i]);
  }
  EXPECT_EQ(SendMessageA(carriers, CB_GETCURSEL, 0, 0), 0);

  EXPECT_EQ(SendMessageA(Control(组合框1), CB_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(SendMessageA(Control(组合框1), CB_GETCURSEL, 0, 0), CB_ERR);
  EXPECT_EQ(SendMessageA(Control(列表框1), LB_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(SendMessageA(Control(超级列表框1), LVM_GETITEMCOUNT, 0, 0), 0);
}

TEST_F(MainWindowLayout, TheNoticeLineNamesTheSupportAccountAndTheUpdateSite) {
  // No [notice] beside this test program: the defaults.
  EXPECT_EQ(Text(Control(透明标签4)),
            "充值请加官方客服QQ：未设置（备注：软件充值）      官网更新：www.example.com");
}

TEST_F(MainWindowLayout, TheSmsListHasItsColumnsColoursAndNoFullRowSelection) {
  HWND list = Control(超级列表框1);
  struct Column {
    const char* title;
    int width;
    int format;
  };
  const Column columns[] = {{"项目代码", 100, LVCFMT_LEFT}, {"手机号", 120, LVCFMT_CENTER}, {"短信内容", 600, LVCFMT_LEFT}};
  for (int i = 0; i < 3; ++i) {
    char title[64] = {};
    LVCOLUMNA column = {};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    column.pszText = title;
    column.cchTextMax = sizeof title;
    ASSERT_TRUE(SendMessageA(list, LVM_GETCOLUMNA, i, reinterpret_cast<LPARAM>(&column))) << i;
    EXPECT_STREQ(title, columns[i].title);
    EXPECT_EQ(column.cx, columns[i].width);
    EXPECT_EQ(column.fmt & LVCFMT_JUSTIFYMASK, columns[i].format);
  }
  LVCOLUMNA none = {};
  none.mask = LVCF_WIDTH;
  EXPECT_FALSE(SendMessageA(list, LVM_GETCOLUMNA, 3, reinterpret_cast<LPARAM>(&none)));
  DWORD extended = static_cast<DWORD>(SendMessageA(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
  EXPECT_TRUE(extended & LVS_EX_GRIDLINES);
  EXPECT_FALSE(extended & LVS_EX_FULLROWSELECT);
  EXPECT_FALSE(GetWindowLongA(list, GWL_EXSTYLE) & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE));
  EXPECT_EQ(SendMessageA(list, LVM_GETTEXTCOLOR, 0, 0), static_cast<LRESULT>(kRed));
  EXPECT_EQ(SendMessageA(list, LVM_GETTEXTBKCOLOR, 0, 0), static_cast<LRESULT>(kWhite));
  EXPECT_EQ(SendMessageA(list, LVM_GETBKCOLOR, 0, 0), static_cast<LRESULT>(kWhite));
}

}  // namespace
