// The reaction table's router and the colours answered from the control
// table, on real controls of a hidden window: which notification reaches
// which reaction, what is left to the default procedure, and a window that
// a reaction destroys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/owners.h"
#include "tests/windows/support/test_window.h"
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
