// The rows of 超级列表框1 as the program keeps them: a hostile or broken
// server pushing the largest SMS a pack can carry, again and again, must not
// exhaust the 32-bit program, and what a row keeps is cut on a character
// boundary, so the copied text is never half a character. Past its bounds
// the list drops its oldest rows, and the user's selection, focus and view
// stay on the rows they were on.
#include "ui/sms_list.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <string>

namespace {

// A hidden owner-data report list view for the rows, so that a row can be
// selected and its text copied as a right-click would.
struct ListFixture {
  ListFixture() {
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    list = CreateWindowExA(0, WC_LISTVIEWA, "", WS_POPUP | LVS_REPORT | LVS_OWNERDATA, 0, 0, 400, 200, nullptr,
                           nullptr, GetModuleHandleA(nullptr), nullptr);
    sms.Attach(list);
  }
  ~ListFixture() { DestroyWindow(list); }
  std::string TextOfRow(int row) {
    LVITEMA item = {};
    item.stateMask = LVIS_SELECTED;
    SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
    item.state = LVIS_SELECTED;
    SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    std::string text = "(none selected)";
    if (const std::string* kept = sms.TextAt(row)) text = *kept;
    return text;
  }
  void Fill(int first, int count) {
    for (int i = first; i < first + count; ++i) sms.Append({"1001", "13900000001", "row " + std::to_string(i)});
    sms.Publish();
  }
  int RowHeight() {
    RECT row = {LVIR_BOUNDS, 0, 0, 0};
    ListView_GetItemRect(list, 0, &row, LVIR_BOUNDS);
    return row.bottom - row.top;
  }
  int Next(UINT flags) { return ListView_GetNextItem(list, -1, flags); }
  std::string Text(int row) {
    const std::string* text = sms.TextAt(row);
    return text ? *text : "(none)";
  }
  HWND list = nullptr;
  SmsList sms;
};

TEST(SmsList, AFloodOfTheLargestPushesStaysWithinTheProgramsMemory) {
  ListFixture f;
  ASSERT_NE(f.list, nullptr);
  // 700 texts of a whole pack each: 2.8 GB if kept, more than a 32-bit
  // program has.
  const std::string huge(0x3FFFFF, 'x');
  for (int i = 0; i < 700; ++i) f.sms.Append({huge, huge, huge});
  f.sms.Publish();
  EXPECT_EQ(f.sms.Count(), 700u);
  EXPECT_EQ(f.TextOfRow(699), std::string(SmsList::kMaxTextBytes, 'x'));
}

TEST(SmsList, ARowKeepsWholeCharactersUpToItsBound) {
  ListFixture f;
  ASSERT_NE(f.list, nullptr);
  const size_t bound = SmsList::kMaxTextBytes;
  // "中" is two bytes in GBK; an odd start puts the bound inside a character.
  std::string wide;
  while (wide.size() < bound + 8) wide += "中";
  struct Case {
    const char* name;
    std::string text, kept;
  };
  const Case cases[] = {
      {"short", "您的验证码是 4321", "您的验证码是 4321"},
      {"exactly the bound", std::string(bound, 'a'), std::string(bound, 'a')},
      {"one byte over", std::string(bound + 1, 'a'), std::string(bound, 'a')},
      {"bound inside a character", "a" + wide, "a" + wide.substr(0, bound - 2)},
      {"bound between characters", wide, wide.substr(0, bound)},
  };
  int row = 0;
  for (const Case& c : cases) f.sms.Append({"1001", "13900000001", c.text});
  f.sms.Append({std::string(300, '9'), std::string(300, '8'), "ids"});
  f.sms.Publish();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string kept = f.TextOfRow(row++);
    EXPECT_EQ(kept.size(), c.kept.size());
    EXPECT_TRUE(kept == c.kept);
  }
  // The id and the number are cut to theirs; the list shows what is kept.
  char cell[512] = {};
  NMLVDISPINFOA info = {};
  info.item.mask = LVIF_TEXT;
  info.item.iItem = row;
  info.item.pszText = cell;
  info.item.cchTextMax = sizeof cell;
  f.sms.FillItemText(info);
  EXPECT_EQ(std::string(cell), std::string(SmsList::kMaxIdBytes, '9'));
  info.item.iSubItem = 1;
  f.sms.FillItemText(info);
  EXPECT_EQ(std::string(cell), std::string(SmsList::kMaxIdBytes, '8'));
}

TEST(SmsList, PastTheBoundTheOldestRowsGoAndTheUsersPlaceMovesWithItsRows) {
  const int bound = static_cast<int>(SmsList::kMaxRows);
  struct Case {
    const char* name;
    int marked;    // the selected and focused row before, or -1
    int top;       // the top row before; -1: the view at the newest row
    int pushes;
    int markedAfter, topAfter;  // topAfter -1: the newest row in view
  };
  const Case cases[] = {
      {"marks and view move up", 10, 8, 3, 7, 5},
      {"the marked row went", 2, 8, 3, -1, 5},
      {"the top row went", 20, 1, 3, 17, 0},
      {"at the newest row", 4990, -1, 3, 4987, -1},
      {"more pushes than rows", 4990, 100, bound + 5, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListFixture f;
    ASSERT_NE(f.list, nullptr);
    f.Fill(0, bound);
    int perPage = ListView_GetCountPerPage(f.list);
    ASSERT_GT(perPage, 2);
    ASSERT_EQ(ListView_GetTopIndex(f.list), bound - perPage);  // shown from the newest
    if (c.marked >= 0) ListView_SetItemState(f.list, c.marked, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    if (c.top >= 0) ListView_Scroll(f.list, 0, (c.top - ListView_GetTopIndex(f.list)) * f.RowHeight());
    ASSERT_EQ(ListView_GetTopIndex(f.list), c.top >= 0 ? c.top : bound - perPage);
    std::string markedText = f.Text(c.marked);
    for (int i = 0; i < c.pushes; ++i) EXPECT_TRUE(f.sms.Append({"1001", "13900000001", "row " + std::to_string(bound + i)}));
    SmsList::Published published = f.sms.Publish();
    EXPECT_TRUE(published.shown);
    EXPECT_EQ(published.dropped, static_cast<size_t>(c.pushes));
    EXPECT_EQ(f.sms.Count(), SmsList::kMaxRows);
    EXPECT_EQ(ListView_GetItemCount(f.list), bound);
    EXPECT_EQ(f.Text(0), "row " + std::to_string(c.pushes));
    EXPECT_EQ(f.Text(bound - 1), "row " + std::to_string(bound + c.pushes - 1));
    EXPECT_EQ(f.Next(LVNI_SELECTED), c.markedAfter);
    EXPECT_EQ(f.Next(LVNI_FOCUSED), c.markedAfter);
    if (c.markedAfter >= 0) EXPECT_EQ(f.Text(c.markedAfter), markedText);
    EXPECT_EQ(ListView_GetTopIndex(f.list), c.topAfter >= 0 ? c.topAfter : bound - perPage);
  }
}

TEST(SmsList, TheLargestRowsAreBoundByTheirBytes) {
  ListFixture f;
  ASSERT_NE(f.list, nullptr);
  const std::string big(SmsList::kMaxTextBytes, 'x');
  size_t dropped = 0;
  for (int i = 0; i < 2000; ++i) {
    f.sms.Append({std::to_string(i), "13900000001", big});
    if (i % 100 == 99) dropped += f.sms.Publish().dropped;
  }
  EXPECT_LE(f.sms.Bytes(), SmsList::kMaxRowBytes);
  EXPECT_GT(f.sms.Bytes(), SmsList::kMaxRowBytes - 2 * SmsList::kMaxTextBytes);
  EXPECT_EQ(dropped + f.sms.Count(), 2000u);
  // The newest stay, the oldest went.
  char cell[16] = {};
  NMLVDISPINFOA info = {};
  info.item.mask = LVIF_TEXT;
  info.item.iItem = static_cast<int>(f.sms.Count()) - 1;
  info.item.pszText = cell;
  info.item.cchTextMax = sizeof cell;
  f.sms.FillItemText(info);
  EXPECT_STREQ(cell, "1999");
  info.item.iItem = 0;
  f.sms.FillItemText(info);
  EXPECT_EQ(std::string(cell), std::to_string(dropped));
}

TEST(SmsList, TheDropNoticeIsDueWhenDroppingStartsAndThenAtMostOnceAMinute) {
  SmsList sms;
  struct Step {
    unsigned long long now;
    bool due;
  };
  const Step steps[] = {{5000, true}, {5001, false}, {64999, false}, {65000, true}, {90000, false}, {200000, true}};
  for (const Step& step : steps) EXPECT_EQ(sms.DropNoticeDue(step.now), step.due) << step.now;
}

}  // namespace

// A list whose columns fill it exactly, as 超级列表框1's do: the publish that
// brings the vertical bar narrows the SMS column first, so that no
// horizontal bar comes, not even for a moment (each bar that comes or goes
// lays the list out again, and shows as a flicker of the newest row).
HWND g_watchedList = nullptr;
bool g_sawHorizontalBar = false;
LRESULT CALLBACK WatchHorizontalBar(int code, WPARAM wParam, LPARAM lParam) {
  const auto* sent = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
  if (code == HC_ACTION && sent->hwnd == g_watchedList &&
      (GetWindowLongA(g_watchedList, GWL_STYLE) & WS_HSCROLL) != 0) {
    g_sawHorizontalBar = true;
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST(SmsList, RowsThatBringTheVerticalBarNeverShowAHorizontalOne) {
  struct Case {
    const char* name;
    int first, count;  // rows published before, then more
  };
  const Case cases[] = {{"at once", 0, 30}, {"one by one up to the bar", 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListFixture f;
    RECT client;
    GetClientRect(f.list, &client);
    const int widths[] = {100, 120, client.right - 220};
    for (int column = 0; column < 3; ++column) {
      LVCOLUMNA item = {};
      item.mask = LVCF_WIDTH;
      item.cx = widths[column];
      ListView_InsertColumn(f.list, column, &item);
    }
    f.sms.Attach(f.list);
    g_watchedList = f.list;
    g_sawHorizontalBar = false;
    HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROCRET, WatchHorizontalBar, nullptr, GetCurrentThreadId());
    int rows = 0;
    while (rows < 30) {
      f.Fill(rows, c.count);
      rows += c.count;
    }
    UnhookWindowsHookEx(hook);
    EXPECT_NE(GetWindowLongA(f.list, GWL_STYLE) & WS_VSCROLL, 0);
    EXPECT_EQ(GetWindowLongA(f.list, GWL_STYLE) & WS_HSCROLL, 0);
    EXPECT_EQ(ListView_GetColumnWidth(f.list, 2), widths[2] - GetSystemMetrics(SM_CXVSCROLL));
    EXPECT_FALSE(g_sawHorizontalBar);
  }
}
