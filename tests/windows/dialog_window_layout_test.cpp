// LoginWindow's and RegisterWindow's layouts as the user gets them: the real
// windows, LoginWindow as the start-up sequence loads it over the hidden
// MainWindow and RegisterWindow as 图形按钮2 opens it, checked control by
// control against their layout tables written out here (place, parent,
// size, class, styles, font, border, background), then what sets them apart:
// 编辑框1's layered attributes, the password characters, the windows' places,
// owners and taskbar buttons, and the status line each holds beside its
// table.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/windows/support/main_window_suite.h"
#include "tests/windows/support/window_facts.h"
#include "ui/control_ids.h"
#include "ui/login_window.h"
#include "ui/picture_ids.h"
#include "ui/png_image.h"
#include "ui/register_window.h"
#include "ui/status_line.h"
#include "ui/window_table.h"

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

enum class Face { None, YaHei14 };
enum class Back { Picture, Field, Faces };

struct Expected {
  int id;
  int parent;  // 0: the window itself
  int x, y, w, h;
  const char* className;
  DWORD styleBits;   // all of them set
  DWORD absentBits;  // none of them set
  Face face;
  Back back;
};

constexpr DWORD kFieldAbsent = WS_BORDER | ES_MULTILINE | ES_READONLY;

// clang-format off
const Expected kLogin[] = {
    // control                          parent                x    y    w    h  class              styles set                   styles absent              font          background
    {LoginControl::图片框1,             0,                    1,   1, 398, 298, "MosunPictureBox", 0,                           0,                         Face::None,    Back::Picture},
    {LoginControl::编辑框1,             0,                  134, 112, 180,  32, "Edit",            WS_TABSTOP,                  kFieldAbsent | ES_PASSWORD, Face::YaHei14, Back::Field},
    {LoginControl::编辑框2,             LoginControl::图片框1, 133, 162, 180,  32, "Edit",          WS_TABSTOP | ES_PASSWORD,    kFieldAbsent,              Face::YaHei14, Back::Field},
    {LoginControl::登录按钮,            LoginControl::图片框1,  79, 220, 103,  42, "Button",        BS_OWNERDRAW,                0,                         Face::None,    Back::Faces},
    {LoginControl::图形按钮2,           LoginControl::图片框1, 218, 220, 103,  42, "Button",        BS_OWNERDRAW,                0,                         Face::None,    Back::Faces},
    {LoginControl::图形按钮1,           LoginControl::图片框1, 363,   0,  35,  35, "Button",        BS_OWNERDRAW,                0,                         Face::None,    Back::Faces},
};

const Expected kRegister[] = {
    {RegisterControl::图片框1,           0,                       1,   1, 398, 298, "MosunPictureBox", 0,                        0,                         Face::None,    Back::Picture},
    {RegisterControl::编辑框_注册账号,   RegisterControl::图片框1, 133,  82, 180,  32, "Edit",          WS_TABSTOP,               kFieldAbsent | ES_PASSWORD, Face::YaHei14, Back::Field},
    {RegisterControl::编辑框_注册密码,   RegisterControl::图片框1, 133, 136, 180,  32, "Edit",          WS_TABSTOP,               kFieldAbsent | ES_PASSWORD, Face::YaHei14, Back::Field},
    {RegisterControl::编辑框_注册邮箱,   RegisterControl::图片框1, 133, 194, 180,  32, "Edit",          WS_TABSTOP,               kFieldAbsent | ES_PASSWORD, Face::YaHei14, Back::Field},
    {RegisterControl::图形按钮_注册,     RegisterControl::图片框1,  79, 248, 103,  42, "Button",        BS_OWNERDRAW,             0,                         Face::None,    Back::Faces},
    {RegisterControl::图形按钮_已有账号, RegisterControl::图片框1, 193, 249, 127,  40, "Button",        BS_OWNERDRAW,             0,                         Face::None,    Back::Faces},
    {RegisterControl::图形按钮1,         RegisterControl::图片框1, 363,   0,  35,  35, "Button",        BS_OWNERDRAW,             0,                         Face::None,    Back::Faces},
};
// clang-format on

// No frame of any kind: no border style nor edge. (A centred field's client
// area is one line inside the window, so its place tells nothing.)
bool HasFrame(HWND control) {
  if (GetWindowLongA(control, GWL_STYLE) & WS_BORDER) return true;
  if (GetWindowLongA(control, GWL_EXSTYLE) & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE | WS_EX_WINDOWEDGE)) return true;
  return false;
}

// The window as it prints itself, frame and client area, children left out.
struct Printed {
  explicit Printed(HWND window) {
    GetWindowRect(window, &size);
    OffsetRect(&size, -size.left, -size.top);
    HDC screen = GetDC(nullptr);
    dc = CreateCompatibleDC(screen);
    bitmap = CreateCompatibleBitmap(screen, size.right, size.bottom);
    old = SelectObject(dc, bitmap);
    ReleaseDC(nullptr, screen);
    SendMessageA(window, WM_PRINT, reinterpret_cast<WPARAM>(dc), PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND);
  }
  ~Printed() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
  RECT size;
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ old;
};

COLORREF PictureColour(const Image& image, int x, int y) {
  std::uint32_t p = image.Pixel(x, y);
  return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

class DialogWindowLayout : public MainWindowSuite {
 protected:
  static void SetUpTestSuite() {
    MainWindowSuite::SetUpTestSuite();
    login_ = LoginWindowHandle();
    if (!login_) return;
    // RegisterWindow as the user opens it; LoginWindow is hidden meanwhile
    // and checked as it was loaded all the same.
    SendMessageA(FindControl(login_, LoginControl::图形按钮2), BM_CLICK, 0, 0);
    register_ = RegisterWindowHandle();
  }
  static void TearDownTestSuite() {
    if (register_) DestroyWindow(register_);
    register_ = nullptr;
    login_ = nullptr;
    MainWindowSuite::TearDownTestSuite();
  }

  // Every row: the control under its parent, at its place and size, of its
  // class and styles, with its font, without a frame, on its background.
  void CheckTable(HWND window, const Expected* rows, size_t count, Picture background) {
    HFONT fieldFont = nullptr;
    Image picture = LoadPicture(background);
    ASSERT_TRUE(picture);
    for (size_t i = 0; i < count; ++i) {
      const Expected& e = rows[i];
      SCOPED_TRACE(e.id);
      HWND control = FindControl(window, e.id);
      ASSERT_NE(control, nullptr);
      HWND parent = e.parent ? FindControl(window, e.parent) : window;
      EXPECT_EQ(GetParent(control), parent);
      RECT r = PlaceIn(parent, control);
      EXPECT_EQ(r.left, e.x);
      EXPECT_EQ(r.top, e.y);
      EXPECT_EQ(r.right - r.left, e.w);
      EXPECT_EQ(r.bottom - r.top, e.h);
      EXPECT_EQ(ClassNameOf(control), e.className);
      DWORD style = static_cast<DWORD>(GetWindowLongA(control, GWL_STYLE));
      EXPECT_TRUE(style & WS_VISIBLE);
      EXPECT_FALSE(style & WS_DISABLED);
      if (e.className == std::string("Button")) {
        EXPECT_EQ(style & BS_TYPEMASK, e.styleBits & BS_TYPEMASK);
      } else {
        EXPECT_EQ(style & e.styleBits, e.styleBits);
      }
      EXPECT_EQ(style & e.absentBits, 0u);
      EXPECT_FALSE(HasFrame(control));
      EXPECT_EQ(WindowTextOf(control), "");  // every field starts empty, no settings file here

      if (e.face == Face::YaHei14) {
        auto font = reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0));
        LOGFONTA logFont = {};
        ASSERT_TRUE(GetObjectA(font, sizeof logFont, &logFont));
        EXPECT_EQ(std::abs(logFont.lfHeight), 14);
        EXPECT_EQ(logFont.lfWeight, FW_NORMAL);
        EXPECT_EQ(logFont.lfCharSet, GB2312_CHARSET);
        EXPECT_STREQ(logFont.lfFaceName, "微软雅黑");
        // One font for the window's fields, not one each.
        if (fieldFont) {
          EXPECT_EQ(font, fieldFont);
        }
        fieldFont = font;
      }

      switch (e.back) {
        case Back::Field: {
          // Black on white, asked as the edit box asks: of its parent (a
          // picture box passes the question on to the window).
          HDC dc = CreateCompatibleDC(nullptr);
          SetTextColor(dc, RGB(1, 2, 3));
          SetBkColor(dc, RGB(4, 5, 6));
          auto brush = reinterpret_cast<HBRUSH>(SendMessageA(GetParent(control), WM_CTLCOLOREDIT,
                                                             reinterpret_cast<WPARAM>(dc),
                                                             reinterpret_cast<LPARAM>(control)));
          ASSERT_NE(brush, nullptr);
          EXPECT_EQ(GetTextColor(dc), kBlack);
          EXPECT_EQ(GetBkColor(dc), kWhite);
          LOGBRUSH logBrush = {};
          GetObjectA(brush, sizeof logBrush, &logBrush);
          EXPECT_EQ(logBrush.lbStyle, static_cast<UINT>(BS_SOLID));
          EXPECT_EQ(logBrush.lbColor, kWhite);
          DeleteDC(dc);
          break;
        }
        case Back::Picture: {
          // The window's picture from its top-left corner, over the whole box.
          Printed printed(control);
          for (int y = 0; y < e.h; y += 37) {
            for (int x = 0; x < e.w; x += 41) {
              EXPECT_EQ(printed.At(x, y), PictureColour(picture, x, y)) << x << "," << y;
            }
          }
          EXPECT_EQ(printed.At(e.w - 1, e.h - 1), PictureColour(picture, e.w - 1, e.h - 1));
          break;
        }
        case Back::Faces:
          // The button paints its own faces: nothing of the parent's.
          EXPECT_FALSE(GetWindowLongA(control, GWL_EXSTYLE) & WS_EX_TRANSPARENT);
          break;
      }
    }
    // Nothing beyond the table and the status line.
    int children = 0;
    for (HWND c = GetWindow(window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      ++children;
      for (HWND inner = GetWindow(c, GW_CHILD); inner; inner = GetWindow(inner, GW_HWNDNEXT)) ++children;
    }
    EXPECT_EQ(children, static_cast<int>(count) + 1);
  }

  // The window: borderless, captionless, 400 × 300 in the screen's middle,
  // owned by MainWindow; the 1-pixel frame around 图片框1 in the frame colour.
  void CheckWindow(HWND window) {
    RECT r;
    GetWindowRect(window, &r);
    EXPECT_EQ(r.left, (GetSystemMetrics(SM_CXSCREEN) - 400) / 2);
    EXPECT_EQ(r.top, (GetSystemMetrics(SM_CYSCREEN) - 300) / 2);
    EXPECT_EQ(r.right - r.left, 400);
    EXPECT_EQ(r.bottom - r.top, 300);
    RECT client;
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 400);  // no frame outside the client area
    EXPECT_EQ(client.bottom, 300);
    EXPECT_EQ(WindowTextOf(window), "");
    LONG style = GetWindowLongA(window, GWL_STYLE);
    EXPECT_TRUE(style & WS_POPUP);
    EXPECT_FALSE(style & (WS_CAPTION | WS_THICKFRAME | WS_BORDER | WS_SYSMENU | WS_CHILD));
    EXPECT_EQ(GetWindow(window, GW_OWNER), main_);
    EXPECT_FALSE(GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    Printed printed(window);
    for (POINT p : {POINT{0, 0}, POINT{399, 150}, POINT{200, 299}, POINT{0, 299}}) {
      EXPECT_EQ(printed.At(p.x, p.y), static_cast<COLORREF>(kDialogFrameColour)) << p.x << "," << p.y;
    }
  }

  // The status line: a transparent static of the picture box, not in the
  // tables, one line ending in an ellipsis, no SS_NOTIFY (a press on it drags
  // the window), in the fields' font, showing the program's status text.
  void CheckStatusLine(HWND window, int box, int id, RECT place, int field) {
    HWND line = FindControl(window, id);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(GetParent(line), FindControl(window, box));
    RECT r = PlaceIn(GetParent(line), line);
    EXPECT_EQ(r.left, place.left);
    EXPECT_EQ(r.top, place.top);
    EXPECT_EQ(r.right, place.right);
    EXPECT_EQ(r.bottom, place.bottom);
    EXPECT_EQ(ClassNameOf(line), "Static");
    DWORD style = static_cast<DWORD>(GetWindowLongA(line, GWL_STYLE));
    EXPECT_EQ(style & SS_TYPEMASK, static_cast<DWORD>(SS_LEFTNOWORDWRAP));
    EXPECT_TRUE(style & SS_ENDELLIPSIS);
    EXPECT_TRUE(style & SS_NOPREFIX);
    EXPECT_FALSE(style & SS_NOTIFY);
    EXPECT_TRUE(style & WS_VISIBLE);
    EXPECT_TRUE(GetWindowLongA(line, GWL_EXSTYLE) & WS_EX_TRANSPARENT);
    EXPECT_FALSE(HasFrame(line));
    EXPECT_EQ(WindowTextOf(line), StatusText());
    auto font = reinterpret_cast<HFONT>(SendMessageA(line, WM_GETFONT, 0, 0));
    auto fieldFont = reinterpret_cast<HFONT>(SendMessageA(FindControl(window, field), WM_GETFONT, 0, 0));
    EXPECT_EQ(font, fieldFont);
  }

  static HWND login_;
  static HWND register_;
};

HWND DialogWindowLayout::login_ = nullptr;
HWND DialogWindowLayout::register_ = nullptr;

TEST_F(DialogWindowLayout, LoginWindowsControlsFollowItsTable) {
  ASSERT_NE(login_, nullptr);
  CheckTable(login_, kLogin, std::size(kLogin), Picture::LoginBackground);
  // 编辑框1 is the window's own child and lies above 图片框1.
  HWND account = FindControl(login_, LoginControl::编辑框1);
  bool above = false;
  for (HWND w = GetWindow(login_, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
    if (w == account) above = true;
    if (w == FindControl(login_, LoginControl::图片框1)) break;
  }
  EXPECT_TRUE(above);
}

TEST_F(DialogWindowLayout, RegisterWindowsControlsFollowItsTable) {
  ASSERT_NE(register_, nullptr);
  CheckTable(register_, kRegister, std::size(kRegister), Picture::RegisterBackground);
}

TEST_F(DialogWindowLayout, TheAccountFieldIsLayeredWithWhiteAsItsKeyAndOnlyTheLoginPasswordIsMasked) {
  ASSERT_NE(login_, nullptr);
  HWND account = FindControl(login_, LoginControl::编辑框1);
  EXPECT_TRUE(GetWindowLongA(account, GWL_EXSTYLE) & WS_EX_LAYERED);
  COLORREF key = 0;
  BYTE alpha = 0;
  DWORD flags = 0;
  ASSERT_TRUE(GetLayeredWindowAttributes(account, &key, &alpha, &flags));
  EXPECT_EQ(key, kWhite);
  EXPECT_EQ(flags, static_cast<DWORD>(LWA_COLORKEY));  // the alpha value has no effect

  const struct {
    HWND window;
    int id;
    char shown;  // 0: shown as typed
  } fields[] = {
      {login_, LoginControl::编辑框1, 0},
      {login_, LoginControl::编辑框2, '*'},
      {register_, RegisterControl::编辑框_注册账号, 0},
      {register_, RegisterControl::编辑框_注册密码, 0},
      {register_, RegisterControl::编辑框_注册邮箱, 0},
  };
  for (const auto& f : fields) {
    SCOPED_TRACE(f.id);
    HWND field = FindControl(f.window, f.id);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(SendMessageA(field, EM_GETPASSWORDCHAR, 0, 0), f.shown);
    // None of the other fields is layered.
    if (f.id != LoginControl::编辑框1) {
      EXPECT_FALSE(GetWindowLongA(field, GWL_EXSTYLE) & WS_EX_LAYERED);
    }
  }
}

TEST_F(DialogWindowLayout, BothWindowsAreCentredOwnedByMainWindowAndOnlyRegisterWindowHasATaskbarButton) {
  ASSERT_NE(login_, nullptr);
  ASSERT_NE(register_, nullptr);
  {
    SCOPED_TRACE("LoginWindow");
    CheckWindow(login_);
    // An owned window without WS_EX_APPWINDOW gets no taskbar button.
    EXPECT_FALSE(GetWindowLongA(login_, GWL_EXSTYLE) & WS_EX_APPWINDOW);
    EXPECT_FALSE(IsWindowVisible(login_));  // hidden while RegisterWindow is open
  }
  {
    SCOPED_TRACE("RegisterWindow");
    CheckWindow(register_);
    EXPECT_TRUE(GetWindowLongA(register_, GWL_EXSTYLE) & WS_EX_APPWINDOW);
    EXPECT_TRUE(IsWindowVisible(register_));
  }
  EXPECT_FALSE(IsWindowVisible(main_));
}

TEST_F(DialogWindowLayout, EachWindowHoldsOneStatusLineOnItsPictureBox) {
  ASSERT_NE(login_, nullptr);
  ASSERT_NE(register_, nullptr);
  CheckStatusLine(login_, LoginControl::图片框1, LoginControl::状态行, {16, 199, 382, 218}, LoginControl::编辑框2);
  CheckStatusLine(register_, RegisterControl::图片框1, RegisterControl::状态行, {16, 229, 382, 248},
                  RegisterControl::编辑框_注册账号);
}

}  // namespace
