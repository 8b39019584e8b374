// The status line in a window of the test's own: a picture box showing
// LoginWindow's background, and on it the lines, as LoginWindow and
// RegisterWindow hold them. The window answers WM_CTLCOLORSTATIC with its own
// text colour and a green brush: a line must take the colour and draw nothing
// behind its text. (That the lines speak only while MainWindow is hidden is
// MainWindowView's rule, shown end to end.)
//
// The window sits in the screen's top-right corner, topmost and never
// activated, out of the way of other tests' windows; pixels are read from
// the picture box's own DC.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "env/skin.h"
#include "net/connection.h"
#include "net/server_setting.h"
#include "skinengine/skin_file.h"
#include "tests/support/pump_and_capture.h"
#include "tests/windows/support/main_window_in_process.h"
#include "tests/windows/support/skin_gallery.h"
#include "ui/control_ids.h"
#include "ui/control_text.h"
#include "ui/login_window.h"
#include "ui/main_window_state.h"
#include "ui/main_window_view.h"
#include "ui/register_window.h"
#include "ui/picture_box.h"
#include "ui/png_image.h"
#include "ui/status_line.h"
#include "ui/window_table.h"

namespace {

constexpr COLORREF kTextColour = RGB(200, 0, 0);
constexpr int kWidth = 398;
constexpr int kHeight = 298;
constexpr RECT kPlace = {16, 199, 382, 218};  // LoginWindow's

HBRUSH g_green = nullptr;
// False: the window leaves WM_CTLCOLORSTATIC to the default procedure, as
// LoginWindow does for a control outside its table, and so to the skin.
bool g_ownColours = true;

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CTLCOLORSTATIC && g_ownColours) {
    SetTextColor(reinterpret_cast<HDC>(wParam), kTextColour);
    return reinterpret_cast<LRESULT>(g_green);
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

class StatusLine : public ::testing::Test {
 public:
  void SetUp() override {
    g_green = CreateSolidBrush(RGB(0, 255, 0));
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = HostProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "StatusLineTestHost";
    RegisterClassExA(&wc);
    int left = GetSystemMetrics(SM_CXSCREEN) - kWidth - 10;
    window_ = CreateWindowExA(WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, wc.lpszClassName, "",
                              WS_POPUP | WS_CLIPCHILDREN, left, 10, kWidth, kHeight, nullptr, nullptr,
                              wc.hInstance, nullptr);
    ASSERT_NE(window_, nullptr);
    box_ = CreatePictureBox(window_, 1, 0, 0, kWidth, kHeight, Picture::LoginBackground);
    ASSERT_NE(box_, nullptr);
  }
  void TearDown() override {
    if (window_) DestroyWindow(window_);
    DeleteObject(g_green);
  }

  HWND Line(int id) {
    return CreateStatusLine(box_, id, kPlace, static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
  }
  void Show() {
    ShowWindow(window_, SW_SHOWNOACTIVATE);
    UpdateWindow(window_);
  }
  // The line's place as the picture box shows it, and as the picture has it.
  std::vector<std::uint32_t> Shown() {
    Pixels box = Capture(box_);
    std::vector<std::uint32_t> pixels;
    for (int y = kPlace.top; y < kPlace.bottom; ++y)
      for (int x = kPlace.left; x < kPlace.right; ++x) pixels.push_back(box.At(x, y));
    return pixels;
  }
  std::vector<std::uint32_t> Picture() {
    Image picture = LoadPicture(Picture::LoginBackground);
    std::vector<std::uint32_t> pixels;
    for (int y = kPlace.top; y < kPlace.bottom; ++y)
      for (int x = kPlace.left; x < kPlace.right; ++x) pixels.push_back(picture.Pixel(x, y) & 0xFFFFFF);
    return pixels;
  }

  HWND window_ = nullptr;
  HWND box_ = nullptr;
};

TEST_F(StatusLine, EveryLineShowsTheOneTextAndTheNewerWins) {
  const std::string refused = "无法连接服务器 " + ReadServerAddress() + ":5555";
  const std::string unreachable = refused + "，每 5 秒重试";
  HWND login = Line(11);
  ASSERT_NE(login, nullptr);
  EXPECT_EQ(WindowText(login), kConnectingStatus);
  EXPECT_EQ(GetParent(login), box_);
  EXPECT_TRUE(GetWindowLongA(login, GWL_EXSTYLE) & WS_EX_TRANSPARENT);
  HWND reg = nullptr;
  struct Step {
    const char* what;
    std::function<void()> act;
    std::string shown;
  } steps[] = {
      {"connected", [] { ShowConnectionState(true); }, ""},
      {"an answer", [] { ShowServerAnswer("注册成功"); }, "注册成功"},
      {"connected again keeps the answer", [] { ShowConnectionState(true); }, "注册成功"},
      {"closed replaces the answer", [] { ShowConnectionState(false); }, unreachable},
      {"a second line shows what the first shows", [&] { reg = Line(12); }, unreachable},
      {"an answer replaces the state", [] { ShowServerAnswer("用户名已存在"); }, "用户名已存在"},
      {"closed", [] { ShowConnectionState(false); }, unreachable},
      {"a login click without the timer", [] { ShowLoginNotConnected(false); }, kNotConnectedStatus},
      {"a login click with the timer", [] { ShowLoginNotConnected(true); }, kAutomaticLoginStatus},
      {"connected clears the click's text", [] { ShowConnectionState(true); }, ""},
      {"an empty answer", [] { ShowServerAnswer(" "); }, " "},
      // Nothing retries after a refused start unless 时钟1 runs.
      {"a refused start", [] { ShowStartRefused(false); }, refused},
      {"a refused start while 时钟1 runs", [] { ShowStartRefused(true); }, unreachable},
      {"connected clears a refusal's text", [] { ShowConnectionState(true); }, ""},
  };
  for (const Step& step : steps) {
    step.act();
    EXPECT_EQ(StatusText(), step.shown) << step.what;
    EXPECT_EQ(WindowText(login), step.shown) << step.what;
    if (reg) {
      EXPECT_EQ(WindowText(reg), step.shown) << step.what;
    }
  }
  // A line gone takes no text any more, and the others go on.
  DestroyWindow(login);
  ShowServerAnswer("x");
  EXPECT_EQ(WindowText(reg), "x");
}

// Texts set on a line, counted beneath the line's own procedure.
WNDPROC g_lineProc = nullptr;
int g_textsSet = 0;
LRESULT CALLBACK CountingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SETTEXT) ++g_textsSet;
  return CallWindowProcA(g_lineProc, window, message, wParam, lParam);
}

// Each text set costs a trip to the window system and a repaint below the
// line: a drain of many answers sets the last one only, and the text shown
// already is not set again.
TEST_F(StatusLine, HeldLinesTakeOnlyTheLastTextAndNoTextTwice) {
  HWND line = Line(11);
  g_lineProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(line, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CountingProc)));
  ShowServerAnswer("before");
  g_textsSet = 0;
  HoldStatusLines(true);
  for (int i = 0; i < 1000; ++i) ShowServerAnswer("短信已发送 " + std::to_string(i));
  ShowConnectionState(true);  // an answer stays
  EXPECT_EQ(WindowText(line), "before") << "held";
  EXPECT_EQ(StatusText(), "短信已发送 999");
  EXPECT_EQ(g_textsSet, 0);
  HoldStatusLines(false);
  EXPECT_EQ(WindowText(line), "短信已发送 999");
  EXPECT_EQ(g_textsSet, 1);
  // Every 5 s close says the same; held and released to what it showed.
  ShowConnectionState(false);
  ShowConnectionState(false);
  HoldStatusLines(true);
  ShowServerAnswer("between");
  ShowConnectionState(false);
  HoldStatusLines(false);
  EXPECT_EQ(g_textsSet, 2);
  // Released, each change is shown at once.
  ShowLoginNotConnected(false);
  EXPECT_EQ(WindowText(line), kNotConnectedStatus);
  EXPECT_EQ(g_textsSet, 3);
}

HWND g_boxLine = nullptr;
std::string g_shownDuringBox;

BOOL CALLBACK FindBox(HWND window, LPARAM found) {
  char name[16] = {};
  GetClassNameA(window, name, sizeof name);
  if (std::string(name) == "#32770" && IsWindowVisible(window)) *reinterpret_cast<HWND*>(found) = window;
  return TRUE;
}

// In the box's own message loop: the line as the user reads it, then OK.
void CALLBACK ReadTheLineAndAnswerTheBox(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND box = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindBox, reinterpret_cast<LPARAM>(&box));
  if (!box) return;
  KillTimer(nullptr, timer);
  g_shownDuringBox = WindowText(g_boxLine);
  SendMessageA(box, WM_COMMAND, IDOK, 0);
}

// The program's own MainWindow, hidden, and its LoginWindow: the answers of
// one drain reach the line when the drain ends, and an information box
// within the drain shows the line as it stands first; once MainWindow is
// shown the line changes no more.
TEST(StatusLineOfTheProgram, ADrainShowsItsAnswersWhenItEndsOrBeforeABox) {
  HWND main = OpenMainWindowInProcess();
  ASSERT_NE(main, nullptr);
  // Only what the test asks of the view reaches the line, no event of the
  // start-up's connection.
  StopNetworkEvents();
  HWND line = FindControl(LoginWindowHandle(), LoginControl::状态行);
  ASSERT_NE(line, nullptr);
  MainWindowView& view = *MainWindowStateOf(main)->view;
  view.ShowAnswer("before");
  ASSERT_EQ(WindowText(line), "before");
  view.BeginDrain();
  for (int i = 0; i < 100; ++i) view.ShowAnswer("短信已发送 " + std::to_string(i));
  EXPECT_EQ(WindowText(line), "before") << "shown before the drain ended";
  EXPECT_EQ(StatusText(), "短信已发送 99");
  view.EndDrain(true);
  EXPECT_EQ(WindowText(line), "短信已发送 99");
  // While the box is up the user reads the line as the drain left it; the
  // rest of the drain is held again.
  g_boxLine = line;
  g_shownDuringBox.clear();
  SetTimer(nullptr, 0, 100, &ReadTheLineAndAnswerTheBox);
  view.BeginDrain();
  view.ShowAnswer("在盒子之前");
  view.InformationBox("盒子", true);
  EXPECT_EQ(g_shownDuringBox, "在盒子之前");
  view.ShowAnswer("在盒子之后");
  EXPECT_EQ(WindowText(line), "在盒子之前") << "held again after the box";
  view.EndDrain(true);
  EXPECT_EQ(WindowText(line), "在盒子之后");
  // A refused start promises a retry only while 时钟1 runs.
  const std::string refused = "无法连接服务器 " + ReadServerAddress() + ":5555";
  view.SetTimerPeriod(0);  // the start-up's connect may have been refused and closed
  view.ShowStartRefused();
  EXPECT_EQ(WindowText(line), refused);
  view.SetTimerPeriod(5000);
  view.ShowStartRefused();
  EXPECT_EQ(WindowText(line), refused + "，每 5 秒重试");
  view.SetTimerPeriod(0);
  // MainWindow shown: the line says nothing more, whatever comes.
  view.ShowAnswer("before");
  ShowWindow(main, SW_SHOWNA);
  view.ShowAnswer("余额不足，请充值");
  view.ShowConnectionState(false);
  view.ShowStartRefused();
  EXPECT_EQ(WindowText(line), "before");
  EXPECT_EQ(StatusText(), "before");
  CloseMainWindowInProcess(main);
}

// Each window's line lies inside its picture box, on no other control: the
// fields and the buttons stay whole and take their own presses.
TEST(StatusLineOfTheProgram, TheLinesCoverNoOtherControl) {
  HWND main = OpenMainWindowInProcess();
  ASSERT_NE(main, nullptr);
  StopNetworkEvents();
  struct Window {
    const char* name;
    HWND window;
    int pictureBox, line;
  };
  const Window windows[] = {
      {"LoginWindow", LoginWindowHandle(), LoginControl::图片框1, LoginControl::状态行},
      {"RegisterWindow", LoadRegisterWindow(main), RegisterControl::图片框1, RegisterControl::状态行},
  };
  for (const Window& w : windows) {
    SCOPED_TRACE(w.name);
    ASSERT_NE(w.window, nullptr);
    HWND box = FindControl(w.window, w.pictureBox);
    HWND line = FindControl(w.window, w.line);
    ASSERT_EQ(GetParent(line), box);
    RECT place, inBox, boxPlace;
    GetWindowRect(line, &place);
    GetWindowRect(box, &boxPlace);
    IntersectRect(&inBox, &place, &boxPlace);
    EXPECT_TRUE(EqualRect(&inBox, &place)) << "outside its picture box";
    int others = 0;
    for (HWND parent : {w.window, box}) {
      for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (child == line || child == box) continue;
        ++others;
        RECT other, common;
        GetWindowRect(child, &other);
        EXPECT_FALSE(IntersectRect(&common, &place, &other)) << "covers control " << GetDlgCtrlID(child);
      }
    }
    EXPECT_GE(others, 3) << "the fields and the buttons";
  }
  DestroyWindow(RegisterWindowHandle());
  CloseMainWindowInProcess(main);
}

// What the line's place shows against the picture: pixels of the text
// colour itself, pixels that differ from the picture at all, and pixels that
// are no blend of the picture and the text colour (something drawn behind
// the text).
struct Ink {
  int exact = 0, differing = 0, foreign = 0;
};
Ink InkOf(const std::vector<std::uint32_t>& shown, const std::vector<std::uint32_t>& picture, COLORREF text) {
  Ink ink;
  std::uint32_t colour = AsPixel(text);
  for (size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] == picture[i]) continue;
    ++ink.differing;
    if (shown[i] == colour) ++ink.exact;
    for (int shift : {0, 8, 16}) {
      int v = (shown[i] >> shift) & 0xFF, p = (picture[i] >> shift) & 0xFF, t = (colour >> shift) & 0xFF;
      if (v < std::min(p, t) - 2 || v > std::max(p, t) + 2) {
        ++ink.foreign;
        break;
      }
    }
  }
  return ink;
}

constexpr char kLongAnswer[] = "服务器的回答 Server answer WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW";

// A line showing a long answer, shown and painted: its ink against the
// picture once the text colour appears (or the last seen after 10 s).
Ink PaintedInk(StatusLine& test, COLORREF text) {
  test.Line(11);
  ShowServerAnswer(kLongAnswer);
  test.Show();
  const std::vector<std::uint32_t> picture = test.Picture();
  Ink ink;
  PumpUntil([&] {
    ink = InkOf(test.Shown(), picture, text);
    return ink.exact > 20;
  });
  return ink;
}

// One line of text in the window's text colour on the picture, nothing of
// the window's brush; a shorter text leaves nothing of the longer one.
TEST_F(StatusLine, PaintsItsTextInTheWindowsColourOverThePicture) {
  Ink ink = PaintedInk(*this, kTextColour);
  EXPECT_GT(ink.exact, 20) << "pixels of the text colour";
  EXPECT_EQ(ink.foreign, 0) << "pixels neither picture nor text";
  ShowServerAnswer("");
  EXPECT_TRUE(PumpUntil([&] { return Shown() == Picture(); })) << "the old text stays below the new";
}

// Under the skin the window's answer is the engine's: the skin's text colour.
TEST_F(StatusLine, UnderTheSkinTheTextTakesTheSkinsTextColour) {
  g_ownColours = false;
  ApplySkin(30);
  std::vector<unsigned char> bytes = SkinBytes(30);
  Skin skin;
  ASSERT_TRUE(ParseSkin(bytes.data(), bytes.size(), skin));
  Ink ink = PaintedInk(*this, skin.Colour(SkinColour::WindowText));
  EXPECT_GT(ink.exact, 20) << "pixels of the skin's text colour, of " << ink.differing << " changed";
  EXPECT_EQ(ink.foreign, 0);
  // Text covers part of the line; a filled background would cover all of it.
  EXPECT_LT(ink.differing, static_cast<int>(Picture().size()) / 2);
}

// A text wider than the line ends in an ellipsis, not in a glyph cut off at
// the edge: in the last few columns of ink, only the dots' bottom rows.
TEST_F(StatusLine, ATextWiderThanTheLineEndsInAnEllipsis) {
  Line(11);
  ShowServerAnswer(std::string(200, 'W'));
  Show();
  const std::vector<std::uint32_t> picture = Picture();
  const int w = kPlace.right - kPlace.left, h = kPlace.bottom - kPlace.top;
  std::vector<std::uint32_t> shown;
  ASSERT_TRUE(PumpUntil([&] {
    shown = Shown();
    return InkOf(shown, picture, kTextColour).exact > 20;
  }));
  auto inked = [&](int x, int y) {
    size_t at = static_cast<size_t>(y) * w + x;
    return shown[at] != picture[at];
  };
  int top = h, bottom = -1, right = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (inked(x, y)) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        right = std::max(right, x);
      }
  ASSERT_GT(bottom, top);
  EXPECT_LT(right, w - 1) << "ink up to the line's edge: cut, not ended";
  int upperInk = 0;
  for (int y = top; y < top + (bottom - top) / 2; ++y)
    for (int x = std::max(0, right - 6); x <= right; ++x) upperInk += inked(x, y);
  EXPECT_EQ(upperInk, 0) << "the text's last columns hold more than dots";
}

}  // namespace
