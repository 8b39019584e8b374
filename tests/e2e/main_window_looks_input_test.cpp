// MainWindow under its skin (30) as the screen shows it: the labels on their
// background picture keep their text off the picture's bar, show their fixed
// captions whole and cut long server values with an ellipsis; the project
// list shows each project as users read it while its items stay the server's
// entries; and each colour role has one colour, the skin's (check box
// grounds, selections), where the layout gives the control none of its own.
// Pixels are read from the screen and the tests use real input, so they run
// alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/e2e/support/environment.h"
#include "skinengine/skin_file.h"
#include "tests/e2e/support/session.h"
#include "tests/windows/support/skin_gallery.h"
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
  EXPECT_TRUE(WaitForStillScreen(main)) << "still repainting";  // the pick's repaint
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

int Distance(std::uint32_t a, std::uint32_t b) {
  int most = 0;
  for (int shift : {0, 8, 16}) {
    most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
  }
  return most;
}

// How many strong text pixels each column of a row holds against the row's
// ground (the colour at its top-left corner), strong meaning more than half
// as far from the ground as the text's own colour: what a text looks like,
// whatever its colours. From the first column with text to the last.
std::vector<int> ColumnProfile(const Pixels& shown, RECT room) {
  std::uint32_t ground = shown.At(room.left, room.top);
  int strongest = 0;
  for (int y = room.top; y < room.bottom && y < shown.height; ++y) {
    for (int x = room.left; x < room.right && x < shown.width; ++x) strongest = std::max(strongest, Distance(shown.At(x, y), ground));
  }
  std::vector<int> profile;
  for (int x = room.left; x < room.right && x < shown.width; ++x) {
    int count = 0;
    for (int y = room.top; y < room.bottom && y < shown.height; ++y) {
      if (strongest > 0 && Distance(shown.At(x, y), ground) * 2 > strongest) ++count;
    }
    profile.push_back(count);
  }
  auto first = std::find_if(profile.begin(), profile.end(), [](int c) { return c > 0; });
  auto last = std::find_if(profile.rbegin(), profile.rend(), [](int c) { return c > 0; }).base();
  return first < last ? std::vector<int>(first, last) : std::vector<int>();
}

// The profile of a text drawn here in 组合框1's font.
std::vector<int> TextProfile(const std::string& text) {
  HFONT font = CreateFontA(-14, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, GB2312_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, "微软雅黑");
  Pixels drawn = DrawnOnWhite(400, 24, font, [&](HDC dc) {
    SetTextColor(dc, RGB(0, 0, 0));
    RECT room = {2, 0, 400, 24};
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &room,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  });
  DeleteObject(font);
  return ColumnProfile(drawn, RECT{0, 0, 400, 24});
}

// The shown text starts as the text drawn here does: over the text's own
// columns, the counts differ by a fifth of its pixels at most.
bool StartsLike(const std::vector<int>& shown, const std::vector<int>& text) {
  int total = 0, off = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    total += text[i];
    off += std::abs(text[i] - (i < shown.size() ? shown[i] : 0));
  }
  return total > 0 && off * 5 <= total;
}

// Opens the drop-down list by message: its list, once shown and painted.
HWND OpenList(ClientProcess& client, HWND combo) {
  SendToClient(combo, CB_SHOWDROPDOWN, TRUE, 0, "CB_SHOWDROPDOWN");
  HWND list = nullptr;
  if (!WaitUntil([&] {
        list = client.FindWindowOfClass("ComboLBox");
        return list && IsWindowVisible(list);
      })) {
    return nullptr;
  }
  EXPECT_TRUE(WaitForStillScreen(list)) << "still repainting";
  return list;
}

TEST(MainWindowLooks, ProjectsShowTheirNameThenIdAndKindWhileTheItemsStayTheServersEntries) {
  Session s("looks-projects", NextTestAddress());
  ASSERT_TRUE(s.Connected());
  HWND main = s.client.WaitForWindow(kMainWindowClass);
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(s.server.SendPack("{\"code\":\"login\",\"uid\":\"7\",\"money\":\"30.00\",\"msg\":\"登陆成功\"}"));
  ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(main) != FALSE; }));
  const std::vector<std::string> entries = {"1001[-]淘宝[-]接收", "2002[-]京东[-]发送", "3003[-]残缺"};
  ASSERT_TRUE(s.server.SendPack("{\"code\":\"pall\",\"project\":\"" + entries[0] + "[*]" + entries[1] + "[*]" +
                                entries[2] + "\"}"));
  HWND projects = s.client.Control(main, 组合框1);
  std::vector<std::string> items = {"请下拉选择所要操作的项目"};
  items.insert(items.end(), entries.begin(), entries.end());
  ASSERT_TRUE(WaitUntil([&] { return s.client.ComboItems(projects) == items; }));
  LONG style = GetWindowLongA(projects, GWL_STYLE);
  EXPECT_EQ(style & (CBS_OWNERDRAWFIXED | CBS_HASSTRINGS), CBS_OWNERDRAWFIXED | CBS_HASSTRINGS);

  // The list open: each project row starts with the project's name, and the
  // raw entry is not what is drawn. The pointer stays off the list, whose
  // selection would follow it.
  ASSERT_TRUE(s.client.PointInto(s.client.Control(main, 按钮_更新项目)));
  HWND list = OpenList(s.client, projects);
  ASSERT_NE(list, nullptr);
  ShootWindow(s.client, main, "skin30-main-window-projects");
  {
    Pixels shown = CaptureScreen(list);
    int height = static_cast<int>(SendToClient(list, LB_GETITEMHEIGHT, 0, 0, "LB_GETITEMHEIGHT"));
    ASSERT_GT(height, 0);
    RECT client;
    GetClientRect(list, &client);
    RECT frame, inside;
    GetWindowRect(list, &frame);
    POINT origin = {0, 0};
    ClientToScreen(list, &origin);
    inside = {origin.x - frame.left, origin.y - frame.top, 0, 0};
    for (int index : {1, 2}) {
      SCOPED_TRACE(index);
      RECT row = {inside.left + 1, inside.top + index * height, inside.left + client.right - 1,
                  inside.top + (index + 1) * height};
      std::vector<int> drawn = ColumnProfile(shown, row);
      const char* name = index == 1 ? "淘宝" : "京东";
      EXPECT_TRUE(StartsLike(drawn, TextProfile(name)));
      EXPECT_FALSE(StartsLike(drawn, TextProfile(entries[static_cast<size_t>(index - 1)])));
    }
    // The entry of two pieces is shown as it is.
    RECT row = {inside.left + 1, inside.top + 3 * height, inside.left + client.right - 1, inside.top + 4 * height};
    EXPECT_TRUE(StartsLike(ColumnProfile(shown, row), TextProfile(entries[2])));
  }
  SendToClient(projects, CB_SHOWDROPDOWN, FALSE, 0, "CB_SHOWDROPDOWN");
  ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(list); }));

  // A pick fills the captions from the entry, and the closed face shows the
  // name; the item is still the server's entry.
  ASSERT_TRUE(s.client.PickComboItem(projects, 1));
  ASSERT_TRUE(WaitUntil([&] { return s.client.Text(s.client.Control(main, 项目ID)) == "1001"; }, 10));
  EXPECT_EQ(s.client.Text(s.client.Control(main, 项目名称)), "淘宝");
  EXPECT_EQ(s.client.ComboItems(projects)[1], entries[0]);
  // Drawn as an unfocused face: the focus goes to 编辑框1.
  ASSERT_TRUE(s.client.ClickControl(s.client.Control(main, 编辑框1)));
  EXPECT_TRUE(WaitForStillScreen(projects)) << "still repainting";
  {
    Pixels shown = CaptureScreen(projects);
    RECT face = {3, 3, shown.width - GetSystemMetrics(SM_CXVSCROLL) - 2, shown.height - 3};
    std::vector<int> drawn = ColumnProfile(shown, face);
    EXPECT_TRUE(StartsLike(drawn, TextProfile("淘宝")));
    EXPECT_FALSE(StartsLike(drawn, TextProfile(entries[0])));
  }

  // A key typed in the closed box searches the raw entries: "2" finds
  // "2002[-]京东[-]发送", whose shown text starts with 京.
  ASSERT_TRUE(s.client.ClickControl(projects));
  ASSERT_TRUE(s.client.Key("Escape"));
  ASSERT_TRUE(WaitUntil([&] { return SendToClient(projects, CB_GETDROPPEDSTATE, 0, 0, "CB_GETDROPPEDSTATE") == 0; }));
  ASSERT_TRUE(s.client.Type("2"));
  EXPECT_TRUE(WaitUntil([&] { return SendToClient(projects, CB_GETCURSEL, 0, 0, "CB_GETCURSEL") == 2; }, 10));
  EXPECT_TRUE(WaitUntil([&] { return s.client.Text(s.client.Control(main, 项目ID)) == "2002"; }, 10));
}

// Entries far past 511 characters, as a peer may send them, chosen with the
// keys in the closed box and picked in the open list: the captions take the
// entry's id and name, and the program goes on (a choice painted the face by
// asking the list for the entry's text, which overran a fixed buffer on the
// stack under Wine and ended the program).
TEST(MainWindowLooks, ProjectsOfAMegabyteAreChosenByKeyAndPickedWhileTheProgramGoesOn) {
  Session s("looks-long-projects", NextTestAddress());
  ASSERT_TRUE(s.Connected());
  HWND main = s.client.WaitForWindow(kMainWindowClass);
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(s.server.SendPack("{\"code\":\"login\",\"uid\":\"7\",\"money\":\"30.00\",\"msg\":\"登陆成功\"}"));
  ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(main) != FALSE; }));
  std::string huge;
  while (huge.size() < (1u << 20)) huge += "京东";
  const std::string longer(600, 'x');
  ASSERT_TRUE(s.server.SendPack("{\"code\":\"pall\",\"project\":\"1002[-]" + huge + "[-]发送[*]1003[-]" + longer +
                                "[-]接收[*]1001[-]淘宝[-]接收\"}"));
  HWND projects = s.client.Control(main, 组合框1);
  ASSERT_TRUE(WaitUntil([&] { return SendToClient(projects, CB_GETCOUNT, 0, 0, "CB_GETCOUNT") == 4; }));
  HWND id = s.client.Control(main, 项目ID);
  HWND name = s.client.Control(main, 项目名称);

  // The closed box focused, then Down: the megabyte entry, then the next.
  ASSERT_TRUE(s.client.ClickControl(projects));
  ASSERT_TRUE(WaitUntil([&] { return SendToClient(projects, CB_GETDROPPEDSTATE, 0, 0, "CB_GETDROPPEDSTATE") != 0; }, 10));
  ASSERT_TRUE(s.client.Key("Escape"));
  ASSERT_TRUE(WaitUntil([&] { return SendToClient(projects, CB_GETDROPPEDSTATE, 0, 0, "CB_GETDROPPEDSTATE") == 0; }));
  ASSERT_TRUE(s.client.Key("Down"));
  EXPECT_TRUE(WaitUntil([&] { return s.client.Text(id) == "1002"; }, 10));
  EXPECT_EQ(s.client.Text(name).substr(0, 8), "京东京东");
  // Across processes the length comes in bytes of the ANSI text.
  EXPECT_EQ(SendToClient(name, WM_GETTEXTLENGTH, 0, 0, "WM_GETTEXTLENGTH"), static_cast<LRESULT>(huge.size()));
  ASSERT_TRUE(s.client.Key("Down"));
  EXPECT_TRUE(WaitUntil([&] { return s.client.Text(id) == "1003"; }, 10));
  EXPECT_EQ(s.client.Text(name), longer);
  EXPECT_TRUE(WaitForStillScreen(main)) << "still repainting";
  ASSERT_TRUE(s.client.Running());

  // The open list shows the long entries; a click picks the megabyte one.
  ASSERT_TRUE(s.client.PickComboItem(projects, 1));
  EXPECT_TRUE(WaitUntil([&] { return s.client.Text(id) == "1002"; }, 10));
  Sleep(300);
  ASSERT_TRUE(s.client.Running());
  ShootWindow(s.client, main, "looks-long-projects");
  std::vector<std::string> items = s.client.ComboItems(projects);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_TRUE(items[1] == "1002[-]" + huge + "[-]发送") << "the item is still the server's entry";
}

// A point of the screen in a window's client coordinates.
std::uint32_t ScreenPixelAt(HWND window, int x, int y) {
  POINT p = {x, y};
  ClientToScreen(window, &p);
  HDC screen = GetDC(nullptr);
  COLORREF c = GetPixel(screen, p.x, p.y);
  ReleaseDC(nullptr, screen);
  return AsPixel(c);
}

bool AnyPixelNear(const Pixels& shown, std::uint32_t colour, int tolerance) {
  return std::any_of(shown.data.begin(), shown.data.end(), [&](std::uint32_t p) { return Distance(p, colour) <= tolerance; });
}

std::string Hex(std::uint32_t p) {
  char text[16];
  std::snprintf(text, sizeof text, "%06X", p);
  return text;
}

TEST(MainWindowLooks, EachColourRoleHasTheSkinsColourUnlessTheLayoutGivesItsOwn) {
  std::vector<unsigned char> bytes = SkinBytes(30);
  Skin skin;
  ASSERT_TRUE(ParseSkin(bytes.data(), bytes.size(), skin));
  const std::uint32_t window = AsPixel(skin.Colour(SkinColour::Window));
  const std::uint32_t selection = AsPixel(skin.Colour(SkinColour::Selection));
  const std::uint32_t field = AsPixel(skin.Colour(SkinColour::Field));
  ASSERT_NE(window, AsPixel(GetSysColor(COLOR_BTNFACE)));
  ASSERT_NE(selection, AsPixel(GetSysColor(COLOR_HIGHLIGHT)));

  Session s("looks-colours", NextTestAddress());
  ASSERT_TRUE(s.Connected());
  HWND main = s.client.WaitForWindow(kMainWindowClass);
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(s.server.SendPack("{\"code\":\"login\",\"uid\":\"7\",\"money\":\"30.00\",\"msg\":\"登陆成功\"}"));
  ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(main) != FALSE; }));
  ASSERT_TRUE(s.server.SendPack("{\"code\":\"pall\",\"project\":\"1001[-]淘宝[-]接收[*]1002[-]京东[-]发送\"}"));
  for (const char* number : {"13800138000", "13912345678", "15011112222"}) {
    ASSERT_TRUE(s.server.SendPack(std::string("{\"code\":\"tmpnumber\",\"number\":\"") + number + "\"}"));
  }
  HWND numbers = s.client.Control(main, 列表框1);
  ASSERT_TRUE(WaitUntil([&] { return s.client.ListBoxItems(numbers).size() == 3; }));
  EXPECT_TRUE(WaitForStillScreen(main)) << "still repainting";

  // The check boxes: the skin's window colour behind the red text, before
  // and after they are clicked twice (nothing left of an earlier paint).
  for (int id : {选择框2, 选择框1}) {
    SCOPED_TRACE(id);
    HWND box = s.client.Control(main, id);
    RECT r;
    GetClientRect(box, &r);
    std::uint32_t ground = ScreenPixelAt(box, r.right - 3, r.bottom / 2);
    EXPECT_LE(Distance(ground, window), 2) << Hex(ground) << " where the skin has " << Hex(window);
  }
  HWND copyBox = s.client.Control(main, 选择框2);
  Pixels before = CaptureScreen(copyBox);
  EXPECT_TRUE(AnyPixelNear(before, 0xFF0000, 40)) << "red text";
  for (int click = 0; click < 2; ++click) {
    ASSERT_TRUE(s.client.ClickControl(copyBox));
    Sleep(200);
  }
  ASSERT_TRUE(s.client.ClickControl(s.client.Control(main, 编辑框1)));  // the focus away
  EXPECT_TRUE(WaitForStillScreen(copyBox)) << "still repainting";
  Pixels after = CaptureScreen(copyBox);
  EXPECT_EQ(after.data, before.data) << "the check box after two clicks";

  // 列表框1: a picked number on the skin's selection, the others on the
  // layout's white with the layout's blue text.
  int height = static_cast<int>(SendToClient(numbers, LB_GETITEMHEIGHT, 0, 0, "LB_GETITEMHEIGHT"));
  ASSERT_GT(height, 0);
  RECT list;
  GetClientRect(numbers, &list);
  POINT row0 = {list.right / 2, height / 2};
  ClientToScreen(numbers, &row0);
  ASSERT_TRUE(s.client.ClickAt(row0.x, row0.y));
  ASSERT_TRUE(WaitUntil([&] { return SendToClient(numbers, LB_GETCURSEL, 0, 0, "LB_GETCURSEL") == 0; }, 10));
  EXPECT_TRUE(WaitForStillScreen(numbers)) << "still repainting";
  EXPECT_LE(Distance(ScreenPixelAt(numbers, list.right - 4, height / 2), selection), 2)
      << Hex(ScreenPixelAt(numbers, list.right - 4, height / 2));
  EXPECT_EQ(ScreenPixelAt(numbers, list.right - 4, height + height / 2), 0xFFFFFFu);
  EXPECT_TRUE(AnyPixelNear(CaptureScreen(numbers), 0x0000FF, 40)) << "blue text";
  // The pick of a number shows it in an information box: closed.
  HWND box = s.client.WaitForMessageBox();
  ASSERT_NE(box, nullptr);
  s.client.PressOk(box);
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(box); }));

  // The log: a line selected shows the same selection colour.
  HWND log = s.client.Control(main, 列表框_输出);
  LRESULT top = SendToClient(log, LB_GETTOPINDEX, 0, 0, "LB_GETTOPINDEX");
  SendToClient(log, LB_SETCURSEL, static_cast<WPARAM>(top), 0, "LB_SETCURSEL");
  ASSERT_EQ(SendToClient(log, LB_GETCURSEL, 0, 0, "LB_GETCURSEL"), top);
  EXPECT_TRUE(WaitForStillScreen(log)) << "still repainting";
  RECT logClient;
  GetClientRect(log, &logClient);
  EXPECT_LE(Distance(ScreenPixelAt(log, logClient.right - 4, height / 2), selection), 2)
      << Hex(ScreenPixelAt(log, logClient.right - 4, height / 2));

  // The project list's face, focused: the selection colour too.
  HWND projects = s.client.Control(main, 组合框1);
  RECT closed;
  GetWindowRect(projects, &closed);
  auto dropped1 = [&] { return SendToClient(projects, CB_GETDROPPEDSTATE, 0, 0, "CB_GETDROPPEDSTATE") != 0; };
  // A first click may only bring the window to the front.
  for (int attempt = 0; attempt < 3 && !dropped1(); ++attempt) {
    ASSERT_TRUE(s.client.ClickAt((closed.left + closed.right) / 2, (closed.top + closed.bottom) / 2));
    WaitUntil(dropped1, 5);
  }
  ASSERT_TRUE(dropped1());
  ASSERT_TRUE(s.client.Key("Escape"));
  ASSERT_TRUE(WaitUntil([&] { return SendToClient(projects, CB_GETDROPPEDSTATE, 0, 0, "CB_GETDROPPEDSTATE") == 0; }));
  ASSERT_TRUE(s.client.WaitForFocus(projects, 10));
  EXPECT_TRUE(WaitForStillScreen(projects)) << "still repainting";
  RECT face;
  GetClientRect(projects, &face);
  int faceX = face.right - GetSystemMetrics(SM_CXVSCROLL) - 8;
  EXPECT_LE(Distance(ScreenPixelAt(projects, faceX, face.bottom / 2), selection), 2)
      << Hex(ScreenPixelAt(projects, faceX, face.bottom / 2));
  // 组合框2 open: its selected item (移动) in the selection colour, the
  // others on the skin's field colour.
  HWND carriers = s.client.Control(main, 组合框2);
  HWND dropped = OpenList(s.client, carriers);
  ASSERT_NE(dropped, nullptr);
  int itemHeight = static_cast<int>(SendToClient(dropped, LB_GETITEMHEIGHT, 0, 0, "LB_GETITEMHEIGHT"));
  RECT droppedClient;
  GetClientRect(dropped, &droppedClient);
  EXPECT_LE(Distance(ScreenPixelAt(dropped, droppedClient.right - 3, itemHeight / 2), selection), 2)
      << Hex(ScreenPixelAt(dropped, droppedClient.right - 3, itemHeight / 2));
  EXPECT_LE(Distance(ScreenPixelAt(dropped, droppedClient.right - 3, itemHeight * 2 + itemHeight / 2), field), 2)
      << Hex(ScreenPixelAt(dropped, droppedClient.right - 3, itemHeight * 2 + itemHeight / 2));
  SendToClient(carriers, CB_SHOWDROPDOWN, FALSE, 0, "CB_SHOWDROPDOWN");
  ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(dropped); }));

  ShootWindow(s.client, main, "looks-colours");
}

}  // namespace
