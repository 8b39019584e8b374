// The reaction table's router and the colours answered from the control
// table, on real controls of a hidden window: which notification reaches
// which reaction, what is left to the default procedure, and a window that
// a reaction destroys; what each kind of control is made as.
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "common/owners.h"
#include "tests/windows/support/test_window.h"
#include "ui/keyboard.h"
#include "ui/window_table.h"

namespace {

enum : int { kButton = 101, kOtherButton = 102, kList = 103, kInBox = 104, kBox = 105, kPlain = 106 };

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kPaleBlue = RGB(200, 220, 255);

// clang-format off
constexpr ControlSpec kControls[] = {
    Control(kButton,      Kind::Button,       0,  0, 60, 20).Text("a"),
    Control(kOtherButton, Kind::Button,       0, 20, 60, 20).Text("b"),
    Control(kList,        Kind::ListView,     0, 40, 60, 40),
    Control(kBox,         Kind::PictureBox,  60,  0, 60, 60).Shows(Picture::LoginBackground),
    Control(kInBox,       Kind::Button,       5,  5, 40, 20).Under(kBox).Text("c"),
    Control(kPlain,       Kind::Label,        0, 80, 60, 20).Text("plain").TextColour(kRed).BackColour(kPaleBlue),
};
// clang-format on

std::vector<std::string> g_seen;
ControlResources* g_resources = nullptr;

void Record(const char* what, const ControlEvent& event) {
  std::string line = what;
  line += event.details ? " notify" : " command";
  if (event.control) line += " " + std::to_string(GetDlgCtrlID(event.control));
  g_seen.push_back(line);
}
void OnButton(const ControlEvent& e) { Record("button", e); }
void OnInBox(const ControlEvent& e) { Record("in-box", e); }
void OnListRightClick(const ControlEvent& e) { Record("list-rclick", e); }
void OnOtherButtonDestroys(const ControlEvent& e) {
  Record("destroy", e);
  DestroyWindow(e.window);
}

// clang-format off
constexpr Reaction kReactions[] = {
    //  control        notification    reaction
    {kButton,          Clicked,        OnButton},
    {kInBox,           Clicked,        OnInBox},
    {kList,            RightClicked,   OnListRightClick},
    {kOtherButton,     Clicked,        OnOtherButtonDestroys},
};
// clang-format on

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (auto answer = AnswerFromTables(kReactions, kControls, g_resources, window, message, wParam, lParam)) {
    return *answer;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

class WindowTable : public ::testing::Test {
 public:
  void SetUp() override {
    g_seen.clear();
    g_resources = &resources_;
    window_ = CreateHiddenTestWindow("WindowTableTest", Procedure);
    ASSERT_TRUE(window_);
    ASSERT_TRUE(CreateControls(window_, kControls, resources_));
  }
  void TearDown() override {
    if (IsWindow(window_)) DestroyWindow(window_);
    g_resources = nullptr;
  }
  LRESULT Notify(int id, UINT code) {
    NMHDR header = {FindControl(window_, id), static_cast<UINT_PTR>(id), code};
    return SendMessageA(window_, WM_NOTIFY, id, reinterpret_cast<LPARAM>(&header));
  }

  ControlResources resources_;
  HWND window_ = nullptr;
};

TEST_F(WindowTable, EachNotificationReachesOnlyItsOwnRow) {
  struct Case {
    const char* what;
    void (*send)(WindowTable&);
    std::vector<std::string> seen;
  } cases[] = {
      {"a real click", [](WindowTable& t) { SendMessageA(FindControl(t.window_, kButton), BM_CLICK, 0, 0); },
       {"button command 101"}},
      {"a click inside the picture box, forwarded",
       [](WindowTable& t) { SendMessageA(FindControl(t.window_, kInBox), BM_CLICK, 0, 0); }, {"in-box command 104"}},
      {"a right click on the list view", [](WindowTable& t) { t.Notify(kList, static_cast<UINT>(NM_RCLICK)); },
       {"list-rclick notify 103"}},
      {"a menu command with the button's ID",
       [](WindowTable& t) { SendMessageA(t.window_, WM_COMMAND, MAKEWPARAM(kButton, 0), 0); }, {}},
      {"WM_NOTIFY with the code of a click", [](WindowTable& t) { t.Notify(kButton, BN_CLICKED); }, {}},
      {"a right click on a control without that row",
       [](WindowTable& t) { t.Notify(kButton, static_cast<UINT>(NM_RCLICK)); }, {}},
      {"another command of the button",
       [](WindowTable& t) {
         SendMessageA(t.window_, WM_COMMAND, MAKEWPARAM(kButton, BN_SETFOCUS),
                      reinterpret_cast<LPARAM>(FindControl(t.window_, kButton)));
       },
       {}},
      {"WM_NOTIFY without its header", [](WindowTable& t) { SendMessageA(t.window_, WM_NOTIFY, kList, 0); }, {}},
  };
  for (const Case& c : cases) {
    g_seen.clear();
    c.send(*this);
    EXPECT_EQ(g_seen, c.seen) << c.what;
  }
}

TEST_F(WindowTable, AReactionMayDestroyItsWindow) {
  SendMessageA(FindControl(window_, kOtherButton), BM_CLICK, 0, 0);
  EXPECT_EQ(g_seen, std::vector<std::string>{"destroy command 102"});
  EXPECT_FALSE(IsWindow(window_));
}

TEST_F(WindowTable, ColoursComeFromTheRowOrAreLeftToTheDefault) {
  HWND label = FindControl(window_, kPlain);
  WindowDc labelDc(label);
  HDC dc = labelDc.Get();
  ASSERT_TRUE(dc);
  SetTextColor(dc, RGB(0, 0, 0));
  auto brush = reinterpret_cast<HBRUSH>(
      SendMessageA(window_, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(label)));
  EXPECT_EQ(GetTextColor(dc), kRed);
  EXPECT_EQ(GetBkColor(dc), kPaleBlue);
  LOGBRUSH described = {};
  ASSERT_TRUE(brush && GetObjectA(brush, sizeof described, &described));
  EXPECT_EQ(described.lbColor, kPaleBlue);
  // A row that sets no colour, and any control once the window's resources
  // are gone, are the default procedure's.
  HWND button = FindControl(window_, kButton);
  EXPECT_FALSE(AnswerFromTables(kReactions, kControls, &resources_, window_, WM_CTLCOLORBTN,
                                reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(button)));
  EXPECT_FALSE(AnswerFromTables(kReactions, kControls, nullptr, window_, WM_CTLCOLORSTATIC,
                                reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(label)));
}

}  // namespace

// A window that makes a few rows first and the rest later (MainWindow makes
// its log before LoginWindow is shown) ends with the stacking, and so the tab
// order, of a window that made the whole table at once, each control once.
enum : int { kFirst = 201, kGroup = 202, kInGroup = 203, kAlsoInGroup = 204, kField = 205, kLast = 206 };

// clang-format off
constexpr ControlSpec kStacked[] = {
    Control(kFirst,       Kind::Label,      0,  0, 60, 20).Text("first"),
    Control(kGroup,       Kind::GroupBox,   0, 20, 90, 60).Text("group"),
    Control(kInGroup,     Kind::Button,     5, 15, 40, 20).Under(kGroup).Text("in"),
    Control(kAlsoInGroup, Kind::CheckBox,   5, 35, 40, 20).Under(kGroup).Text("also"),
    Control(kField,       Kind::Edit,       0, 80, 60, 20),
    Control(kLast,        Kind::ListBox,    0,100, 60, 40),
};
// clang-format on

std::vector<int> StackedIds(HWND window) {
  std::vector<int> ids;
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    ids.push_back(GetDlgCtrlID(child));
  }
  return ids;
}

TEST(WindowTableInTwoSteps, EndsStackedAsIfMadeAtOnce) {
  ControlResources resources;
  HWND whole = CreateHiddenTestWindow("WindowTableWhole", DefWindowProcA);
  ASSERT_TRUE(CreateControls(whole, kStacked, resources));
  const std::vector<int> expected = StackedIds(whole);
  ASSERT_EQ(expected.size(), std::size(kStacked));
  DestroyWindow(whole);

  const std::vector<std::vector<int>> earlyCases = {{kLast}, {kFirst, kLast}, {kGroup}, {}};
  for (const std::vector<int>& early : earlyCases) {
    SCOPED_TRACE(::testing::PrintToString(early));
    HWND window = CreateHiddenTestWindow("WindowTableInTwo", DefWindowProcA);
    for (int id : early) {
      const ControlSpec* row = FindRow(kStacked, id);
      ASSERT_TRUE(CreateControls(window, std::span<const ControlSpec>(row, 1), resources));
    }
    HWND earlyControl = early.empty() ? nullptr : FindControl(window, early.front());
    ASSERT_TRUE(CompleteControls(window, kStacked, resources));
    EXPECT_EQ(StackedIds(window), expected);
    if (earlyControl) EXPECT_EQ(FindControl(window, early.front()), earlyControl) << "made again";
    // Completing a complete window changes nothing.
    ASSERT_TRUE(CompleteControls(window, kStacked, resources));
    EXPECT_EQ(StackedIds(window), expected);
    DestroyWindow(window);
  }
}

// One control of every kind, as the kind table makes it: its class and
// styles, what its text stands on when its row sets only a text colour, the
// Z order of the backgrounds and the keyboard's tab order.
namespace {

enum class Ground { Face, Field, Transparent, Picture, Other };

struct KindCase {
  const char* what;
  ControlSpec row;
  const char* className;
  DWORD styleMask;  // the bits of the style looked at
  DWORD style;      // what they must be
  DWORD exStyle;    // extended styles that must be set
  Ground ground;
  bool background;
  bool tabStop;
};

constexpr const char* const kItems[] = {"one", "two"};
constexpr DWORD kButtonType = BS_TYPEMASK;

// clang-format off
const KindCase kKindCases[] = {
    {"label",             Control(301, Kind::Label,             0,   0, 60, 20).Text("l"),
     "Static",   SS_TYPEMASK | SS_NOTIFY,           SS_LEFT,                              0,                 Ground::Face,        false, false},
    {"label with a picture", Control(302, Kind::Label,          0,  20, 60, 20).Shows(Picture::LoginBackground),
     "Static",   SS_NOTIFY,                         0,                                    0,                 Ground::Picture,     false, false},
    {"transparent label", Control(303, Kind::TransparentLabel,  0,  40, 60, 20).Text("t"),
     "Static",   SS_TYPEMASK,                       SS_LEFT,                              WS_EX_TRANSPARENT, Ground::Transparent, false, false},
    {"group box",         Control(304, Kind::GroupBox,         70,   0, 90, 60).Text("g"),
     "Button",   kButtonType | WS_CLIPSIBLINGS,     BS_GROUPBOX | WS_CLIPSIBLINGS,        0,                 Ground::Face,        true,  false},
    {"picture box",       Control(305, Kind::PictureBox,      170,   0, 60, 60).Shows(Picture::LoginBackground),
     "MosunPictureBox", 0,                          0,                                    0,                 Ground::Face,        true,  false},
    {"picture button",    Control(306, Kind::PictureButton,     0,  60, 35, 35).Faces(kMainCloseFaces),
     "Button",   kButtonType,                       BS_OWNERDRAW,                         0,                 Ground::Face,        false, true},
    {"button",            Control(307, Kind::Button,           40,  60, 60, 20).Text("b"),
     "Button",   kButtonType | WS_TABSTOP,          BS_PUSHBUTTON | WS_TABSTOP,           0,                 Ground::Face,        false, true},
    {"check box",         Control(308, Kind::CheckBox,        100,  60, 60, 20).Text("c"),
     "Button",   kButtonType | WS_TABSTOP,          BS_AUTOCHECKBOX | WS_TABSTOP,         0,                 Ground::Face,        false, true},
    {"drop-down list",    Control(309, Kind::ComboList,         0, 100, 60, 24).Items(kItems),
     "ComboBox", 0x3 | WS_TABSTOP,                  CBS_DROPDOWNLIST | WS_TABSTOP,        0,                 Ground::Face,        false, true},
    {"edit box",          Control(310, Kind::Edit,              0, 130, 60, 20),
     "Edit",     ES_AUTOHSCROLL | ES_MULTILINE | ES_PASSWORD | WS_TABSTOP, ES_AUTOHSCROLL | WS_TABSTOP, 0,   Ground::Field,       false, true},
    {"multi-line edit",   Control(311, Kind::MultiLineEdit,    70, 130, 60, 40),
     "Edit",     ES_MULTILINE | ES_WANTRETURN | WS_VSCROLL | WS_TABSTOP,
                 ES_MULTILINE | ES_WANTRETURN | WS_VSCROLL | WS_TABSTOP,                  0,                 Ground::Field,       false, true},
    {"password",          Control(312, Kind::Password,        140, 130, 60, 20),
     "Edit",     ES_PASSWORD | ES_MULTILINE | WS_TABSTOP, ES_PASSWORD | WS_TABSTOP,       0,                 Ground::Field,       false, true},
    {"list box",          Control(313, Kind::ListBox,           0, 180, 60, 50).Items(kItems),
     "ListBox",  LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_TABSTOP, LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_TABSTOP, 0, Ground::Field, false, true},
    {"list view",         Control(314, Kind::ListView,         70, 180, 90, 50),
     "SysListView32", LVS_TYPEMASK | LVS_SINGLESEL | WS_TABSTOP, LVS_REPORT | LVS_SINGLESEL | WS_TABSTOP, 0,  Ground::Face,        false, true},
};
// clang-format on

std::string ClassName(HWND window) {
  char name[64] = {};
  GetClassNameA(window, name, sizeof name);
  return name;
}

// The ground the control's text stands on, as the colour answer leaves it.
Ground AnsweredGround(std::span<const ControlSpec> table, ControlResources& resources, HWND control) {
  WindowDc windowDc(control);
  HDC dc = windowDc.Get();
  SetBkMode(dc, OPAQUE);
  auto answer = AnswerControlColour(table, resources, dc, control);
  if (!answer) return Ground::Face;  // left to the default procedure: no ground of its own
  LOGBRUSH brush = {};
  GetObjectA(reinterpret_cast<HBRUSH>(*answer), sizeof brush, &brush);
  if (GetBkMode(dc) == TRANSPARENT) return brush.lbStyle == BS_PATTERN ? Ground::Picture : Ground::Transparent;
  COLORREF back = GetBkColor(dc);
  if (back == GetSysColor(COLOR_WINDOW) && brush.lbColor == back) return Ground::Field;
  return back == GetSysColor(COLOR_BTNFACE) && brush.lbColor == back ? Ground::Face : Ground::Other;
}

}  // namespace

TEST(WindowTableKinds, EachKindIsMadeWithItsClassStylesGroundPlaceAndFocus) {
  // Every row sets a text colour, so that the colour answer always says
  // what the text stands on.
  std::vector<ControlSpec> table;
  for (const KindCase& c : kKindCases) table.push_back(c.row.TextColour(kRed));
  ASSERT_EQ(table.size(), std::size(kKindCases));
  ControlResources resources;
  HWND window = CreateHiddenTestWindow("WindowTableKinds", DefWindowProcA);
  ShowWindow(window, SW_SHOWNOACTIVATE);  // the tab order takes visible controls only
  ASSERT_TRUE(CreateControls(window, table, resources));
  std::vector<HWND> order = TabOrder(window, table);
  std::vector<int> bottomUp;  // the controls' IDs from the bottom of the Z order up
  for (HWND child = GetWindow(GetWindow(window, GW_CHILD), GW_HWNDLAST); child; child = GetWindow(child, GW_HWNDPREV)) {
    bottomUp.push_back(GetDlgCtrlID(child));
  }
  for (const KindCase& c : kKindCases) {
    SCOPED_TRACE(c.what);
    HWND control = FindControl(window, c.row.id);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(lstrcmpiA(ClassName(control).c_str(), c.className), 0) << ClassName(control);
    DWORD style = static_cast<DWORD>(GetWindowLongPtrA(control, GWL_STYLE));
    EXPECT_EQ(style & c.styleMask, c.style) << std::hex << style;
    DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrA(control, GWL_EXSTYLE));
    EXPECT_EQ(exStyle & c.exStyle, c.exStyle) << std::hex << exStyle;
    EXPECT_EQ(AnsweredGround(table, resources, control), c.ground);
    EXPECT_EQ(std::find(order.begin(), order.end(), control) != order.end(), c.tabStop);
    // The backgrounds lie at the bottom, below every other control.
    size_t place = static_cast<size_t>(std::find(bottomUp.begin(), bottomUp.end(), c.row.id) - bottomUp.begin());
    EXPECT_EQ(place < 2, c.background) << "place " << place << " from the bottom";
    if (c.row.kind == Kind::ComboList) {
      // Its list opens with room for several rows, not the closed height.
      RECT closed = {}, open = {};
      GetWindowRect(control, &closed);
      SendMessageA(control, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&open));
      LRESULT row = SendMessageA(control, CB_GETITEMHEIGHT, 0, 0);
      EXPECT_GE((open.bottom - open.top) - (closed.bottom - closed.top), 8 * row) << "room for fewer than 8 rows";
    }
  }
  DestroyWindow(window);
}
