// MainWindow under its skin (30) as the screen shows it, with long server
// values: the labels on their background picture keep their text off the
// picture's bar, show their fixed captions whole and cut the server's values
// with an ellipsis. Pixels are read from the screen; the project is picked
// with real input, so the test runs alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/e2e/support/environment.h"
#include "tests/e2e/support/session.h"
#include "ui/control_ids.h"
#include "ui/picture_label.h"
#include "ui/png_image.h"

namespace {

using namespace MainControl;

constexpr char kLongBalance[] = "123456789012345678901234567890.55";
constexpr char kLongName[] = "一个名字长得放不进标签里的测试项目";

// A label as the screen shows it against its background picture: which
// columns hold a text pixel (one unlike the picture at its place).
struct LabelOnScreen {
  // covered: columns at the right that a sibling lies over (标签4's last
  // one is under 余额's first).
  LabelOnScreen(HWND label, const Image& picture, int covered = 0) {
    RECT r;
    GetWindowRect(label, &r);
    width = r.right - r.left - covered;
    height = r.bottom - r.top;
    Pixels shown = CaptureScreen(label);
    textColumns.assign(static_cast<size_t>(width), false);
    for (int y = 0; y < height && y < shown.height; ++y) {
      for (int x = 0; x < width && x < shown.width; ++x) {
        std::uint32_t want = picture.Pixel(x, y) & 0xFFFFFF;
        std::uint32_t got = shown.At(x, y);
        int most = 0;
        for (int shift : {0, 8, 16}) {
          most = std::max(most, std::abs(static_cast<int>((want >> shift) & 0xFF) - static_cast<int>((got >> shift) & 0xFF)));
        }
        if (most > 24) {
          textColumns[static_cast<size_t>(x)] = true;
          textRows.push_back({x, y});
        }
      }
    }
  }
  int First() const {
    auto at = std::find(textColumns.begin(), textColumns.end(), true);
    return at == textColumns.end() ? -1 : static_cast<int>(at - textColumns.begin());
  }
  int Last() const {
    auto at = std::find(textColumns.rbegin(), textColumns.rend(), true);
    return at == textColumns.rend() ? -1 : static_cast<int>(textColumns.rend() - at) - 1;
  }
  // The text ends in an ellipsis: in its last columns its pixels lie in a
  // band of a few rows (dots on the base line, and an underline below them),
  // not in a glyph's height.
  bool EndsInDots() const {
    int top = height, bottom = -1;
    for (POINT p : textRows) {
      if (p.x <= Last() - 7) continue;
      top = std::min(top, static_cast<int>(p.y));
      bottom = std::max(bottom, static_cast<int>(p.y));
    }
    return bottom >= 0 && bottom - top <= 4;
  }
  int width = 0, height = 0;
  std::vector<bool> textColumns;
  std::vector<POINT> textRows;  // every text pixel
};

// The width of text in the system's default GUI font, as this process draws it.
int DefaultFontWidth(const char* text) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SIZE size = {};
  GetTextExtentPoint32A(dc, text, static_cast<int>(std::string(text).size()), &size);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return size.cx;
}

TEST(MainWindowLooks, LabelTextStaysOffThePicturesBarCaptionsWholeValuesCut) {
  Session s("looks-labels", NextTestAddress());
  ASSERT_TRUE(s.Connected());
  HWND main = s.client.WaitForWindow(kMainWindowClass);
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(s.server.SendPack(std::string("{\"code\":\"login\",\"uid\":\"7\",\"money\":\"") + kLongBalance +
                                "\",\"msg\":\"登陆成功\"}"));
  ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(main) != FALSE; }));
  ASSERT_TRUE(s.server.SendPack(std::string("{\"code\":\"pall\",\"project\":\"1001[-]") + kLongName +
                                "[-]接收[*]1002[-]短[-]发送\"}"));
  HWND projects = s.client.Control(main, 组合框1);
  ASSERT_TRUE(WaitUntil([&] { return s.client.ComboItems(projects).size() == 3; }));
  ASSERT_TRUE(s.client.PickComboItem(projects, 1));
  ASSERT_TRUE(WaitUntil([&] { return s.client.Text(s.client.Control(main, 项目ID)) == "1001"; }, 10));
  // The server's values stay whole in the labels' texts.
  EXPECT_EQ(s.client.Text(s.client.Control(main, 项目名称)), kLongName);
  EXPECT_EQ(s.client.Text(s.client.Control(main, 余额)), kLongBalance);
  Image picture = LoadPicture(Picture::LabelBackground);
  ASSERT_TRUE(picture);
  Sleep(300);  // the pick's repaint
  ShootWindow(s.client, main, "looks-labels");

  const struct {
    int id;
    const char* name;
    bool serverValue;  // cut to fit; otherwise a caption, shown whole
  } labels[] = {{标签4, "标签4", false}, {余额, "余额", true}, {项目ID, "项目ID", false}, {项目名称, "项目名称", true}};
  RECT caption, balance;
  GetWindowRect(s.client.Control(main, 标签4), &caption);
  GetWindowRect(s.client.Control(main, 余额), &balance);
  int covered = std::max(0, static_cast<int>(caption.right - balance.left));
  for (const auto& l : labels) {
    SCOPED_TRACE(l.name);
    LabelOnScreen shown(s.client.Control(main, l.id), picture, l.id == 标签4 ? covered : 0);
    ASSERT_GT(shown.width, kLabelTextLeft);
    for (int x = 0; x < kLabelBarWidth; ++x) EXPECT_FALSE(shown.textColumns[static_cast<size_t>(x)]) << "bar column " << x;
    ASSERT_GE(shown.First(), kLabelBarWidth) << "no text on the label";
    // Nothing runs into the label's last column: a cut text ends in its
    // ellipsis inside the label, not at its edge.
    EXPECT_LT(shown.Last(), shown.width - 1);
    if (l.serverValue) {
      // Cut: the text fills the room to within a character and ends in dots.
      EXPECT_GT(shown.Last(), shown.width - 16);
      EXPECT_TRUE(shown.EndsInDots());
    } else {
      EXPECT_FALSE(shown.EndsInDots());
    }
  }
  // "帐号余额" and "1001" whole: as wide on the screen as the font makes them
  // (less the glyphs' side bearings; an ellipsis would take a character's
  // width off).
  const struct {
    int id;
    const char* text;
  } whole[] = {{标签4, "帐号余额"}, {项目ID, "1001"}};
  for (const auto& w : whole) {
    SCOPED_TRACE(w.text);
    LabelOnScreen shown(s.client.Control(main, w.id), picture, w.id == 标签4 ? covered : 0);
    int span = shown.Last() - shown.First() + 1;
    EXPECT_LE(span, DefaultFontWidth(w.text));
    EXPECT_GE(span, DefaultFontWidth(w.text) - 5);
  }
}

}  // namespace
