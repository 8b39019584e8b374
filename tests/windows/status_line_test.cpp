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
#include "net/server_setting.h"
#include "skinengine/skin_file.h"
#include "tests/windows/support/skin_gallery.h"
#include "ui/control_text.h"
#include "ui/picture_box.h"
#include "ui/png_image.h"
#include "ui/status_line.h"

namespace {

constexpr COLORREF kTextColour = RGB(200, 0, 0);
constexpr int kWidth = 398;
constexpr int kHeight = 298;
constexpr RECT kPlace = {79, 199, 321, 218};  // LoginWindow's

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
  const std::string unreachable = "无法连接服务器 " + ReadServerAddress() + ":5555，每 5 秒重试";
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
