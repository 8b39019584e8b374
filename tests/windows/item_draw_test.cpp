// An owner-drawn item's text, drawn on one line and cut with an ellipsis,
// looks the same whatever its length past the room: a text of megabytes is
// drawn from a start that overflows the room, cut at a character.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>

#include "tests/support/pump_and_capture.h"
#include "ui/item_draw.h"

namespace {

constexpr int kWidth = 300;
constexpr int kHeight = 24;

// What is drawn into a white bitmap in 组合框1's font, and the width the
// text took.
struct Drawn {
  Pixels pixels;
  int width = 0;
};

template <typename Draw>
Drawn DrawWith(Draw draw) {
  HFONT font = CreateFontA(-14, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, GB2312_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "微软雅黑");
  Drawn drawn;
  drawn.pixels = DrawnOnWhite(kWidth, kHeight, font, [&](HDC dc) { drawn.width = draw(dc, RECT{2, 0, kWidth - 2, kHeight}); });
  DeleteObject(font);
  return drawn;
}

std::string Repeated(const std::string& piece, size_t bytes) {
  std::string text;
  while (text.size() < bytes) text += piece;
  return text;
}

TEST(ItemDraw, ALongTextLooksAsDrawnWholeWithItsEllipsis) {
  struct Case {
    const char* what;
    std::string text;
  };
  const Case cases[] = {
      {"narrow letters", Repeated("il", 100000)},
      {"GBK characters", Repeated("淘宝", 1 << 20)},
      // A start cut where a double-byte character would be split in two.
      {"GBK after one letter", "a" + Repeated("京东", 100000)},
      {"a text just past the room", Repeated("淘宝", 80)},
      {"control bytes", Repeated("\x01\x1f", 50000) + Repeated("淘宝", 100)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Drawn whole = DrawWith([&](HDC dc, RECT room) {
      SetTextColor(dc, RGB(0, 0, 0));
      UINT format = DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS;
      RECT measured = room;
      DrawTextA(dc, c.text.c_str(), static_cast<int>(c.text.size()), &measured, format | DT_CALCRECT);
      DrawTextA(dc, c.text.c_str(), static_cast<int>(c.text.size()), &room, format);
      return static_cast<int>(std::min(measured.right, room.right) - room.left);
    });
    Drawn drawn = DrawWith([&](HDC dc, RECT room) { return DrawItemText(dc, c.text, room, RGB(0, 0, 0)); });
    ASSERT_EQ(drawn.pixels.data.size(), static_cast<size_t>(kWidth * kHeight));
    EXPECT_TRUE(drawn.pixels.data == whole.pixels.data) << "not as the whole text draws";
    EXPECT_EQ(drawn.width, whole.width);
  }
}

}  // namespace
