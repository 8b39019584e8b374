// MainWindow makes its log at creation and its other controls later, in
// slices between idle moments, or all at once when a reply writes to one of
// them first. Either way the window ends as if its table had been made in one
// go: the same controls, the same stacking of siblings (and so Tab order).
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <map>
#include <string>
#include <memory>
#include <vector>

#include "net/pack_client.h"
#include "shell/program_state.h"
#include "tests/support/pump_and_capture.h"
#include "tests/windows/support/test_window.h"
#include "ui/control_ids.h"
#include "ui/main_window.h"
#include "ui/main_window_layout.h"
#include "ui/main_window_state.h"
#include "ui/main_window_view.h"
#include "ui/window_table.h"

namespace {

// Each parent's children by ID, topmost first, at every depth.
using Stacking = std::map<int, std::vector<int>>;

void Collect(HWND parent, int parentId, Stacking& stacking) {
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    stacking[parentId].push_back(GetDlgCtrlID(child));
    Collect(child, GetDlgCtrlID(child), stacking);
  }
}

Stacking StackingOf(HWND window) {
  Stacking stacking;
  Collect(window, 0, stacking);
  return stacking;
}

// The table made at once, in a window of the test's own.
Stacking MadeAtOnce() {
  HWND window = CreateHiddenTestWindow("MainCompletionReference", DefWindowProcA);
  ControlResources resources;
  CreateControls(window, MainWindowControls(), resources);
  Stacking stacking = StackingOf(window);
  DestroyWindow(window);
  return stacking;
}

class MainWindowCompletion : public ::testing::Test {
 protected:
  void SetUp() override {
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    g_client = std::make_unique<PackClient>();
    main_ = LoadMainWindow(GetModuleHandleA(nullptr));
    ASSERT_NE(main_, nullptr);
    state_ = MainWindowStateOf(main_);
    ASSERT_NE(state_, nullptr);
  }
  void TearDown() override {
    if (IsWindow(main_)) DestroyWindow(main_);
    g_client.reset();
  }
  HWND main_ = nullptr;
  MainWindowState* state_ = nullptr;
};

TEST_F(MainWindowCompletion, AReplyBeforeTheSlicesEndMakesEveryControlFirstAsIfMadeAtOnce) {
  // Only the log so far.
  ASSERT_FALSE(state_->complete);
  EXPECT_NE(FindControl(main_, MainControl::列表框_输出), nullptr);
  EXPECT_EQ(FindControl(main_, MainControl::余额), nullptr);
  state_->view->SetBalance("12.50");
  EXPECT_TRUE(state_->complete);
  char text[32] = {};
  GetWindowTextA(FindControl(main_, MainControl::余额), text, sizeof text);
  EXPECT_STREQ(text, "12.50");
  EXPECT_EQ(StackingOf(main_), MadeAtOnce());
}

// The completion timer's ticks, sent here one by one (nothing else is
// handled meanwhile: no network event, no reply).
TEST_F(MainWindowCompletion, SlicesBetweenIdleMomentsEndAsIfMadeAtOnce) {
  ASSERT_FALSE(state_->complete);
  SendMessageA(main_, WM_TIMER, kCompletionTimerId, 0);
  // The first slice leaves work for later ones: no one block of it all.
  EXPECT_GT(state_->nextRow, 0u);
  EXPECT_FALSE(state_->complete) << "every control made in the first slice";
  int ticks = 1;
  while (!state_->complete && ticks < 1000) {
    SendMessageA(main_, WM_TIMER, kCompletionTimerId, 0);
    ++ticks;
  }
  ASSERT_TRUE(state_->complete);
  EXPECT_EQ(StackingOf(main_), MadeAtOnce());
  EXPECT_FALSE(KillTimer(main_, kCompletionTimerId)) << "the timer outlived the last slice";
}

// The login's show after no slice, one, or half the table's rows (the made
// rows are kept, the rest follow at once), alone or after SMS rows in the
// same drain or an earlier one: the window is whole when it is shown, its
// stacking (and so its Tab order) that of the table made at once, the rows
// in its SMS list, the timer gone.
TEST_F(MainWindowCompletion, TheLoginsShowFindsTheWindowWholeWithTheRowsBeforeIt) {
  enum class Order { ShowAlone, RowsThenShowInOneDrain, RowsThenShowInALaterDrain };
  const Stacking atOnce = MadeAtOnce();
  const size_t half = MainWindowControls().size() / 2;
  struct Case {
    Order order;
    size_t madeBefore;  // rows of the table made by slices before
  };
  const Case cases[] = {{Order::ShowAlone, 0},
                        {Order::ShowAlone, half},
                        {Order::RowsThenShowInOneDrain, 1},
                        {Order::RowsThenShowInALaterDrain, 0},
                        {Order::RowsThenShowInALaterDrain, half}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "order " << static_cast<int>(c.order) << ", rows made before " << c.madeBefore);
    TearDown();
    SetUp();
    while (!state_->complete && state_->nextRow < c.madeBefore) SendMessageA(main_, WM_TIMER, kCompletionTimerId, 0);
    ASSERT_FALSE(state_->complete);
    std::shared_ptr<MainWindowView> view = state_->view;
    int rows = c.order == Order::ShowAlone ? 0 : 2;
    view->BeginDrain();
    for (int row = 0; row < rows; ++row) view->AppendSmsRow("1001", "13800000000", "验证码 12345" + std::to_string(row));
    if (c.order == Order::RowsThenShowInALaterDrain) {
      view->EndDrain(true);
      view->BeginDrain();
    }
    view->ShowMainWindow();
    EXPECT_TRUE(state_->complete) << "shown before every control was made";
    EXPECT_EQ(StackingOf(main_), atOnce);
    view->EndDrain(true);
    EXPECT_TRUE(IsWindowVisible(main_));
    HWND sms = FindControl(main_, MainControl::超级列表框1);
    ASSERT_NE(sms, nullptr);
    EXPECT_EQ(SendMessageA(sms, LVM_GETITEMCOUNT, 0, 0), rows);
    EXPECT_FALSE(KillTimer(main_, kCompletionTimerId));
  }
}

// Replies reaching the view while MainWindow is being destroyed (inside its
// WM_DESTROY, as a drain under a box the close ends might): nothing more is
// made for a window that goes, and it leaves no window of its own behind.
WNDPROC g_mainProc = nullptr;
MainWindowState* g_closing = nullptr;
int g_childrenBefore = -1, g_childrenAfter = -1;
bool g_shownWhileDestroyed = false;

BOOL CALLBACK CountOne(HWND, LPARAM counted) {
  ++*reinterpret_cast<int*>(counted);
  return TRUE;
}

int ChildCount(HWND window) {
  int count = 0;
  EnumChildWindows(window, CountOne, reinterpret_cast<LPARAM>(&count));
  return count;
}

LRESULT CALLBACK RepliesWhileDestroyed(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = CallWindowProcA(g_mainProc, window, message, wParam, lParam);
  if (message == WM_DESTROY && g_closing) {
    g_childrenBefore = ChildCount(window);
    std::shared_ptr<MainWindowView> view = g_closing->view;
    view->BeginDrain();
    view->SetBalance("9.99");
    view->AppendSmsRow("1001", "13800000000", "验证码 123456");
    view->RefillProjects({"1001[-]淘宝[-]接收"});
    view->ShowMainWindow();
    view->EndDrain(true);
    g_childrenAfter = ChildCount(window);
    g_shownWhileDestroyed = IsWindowVisible(window) != FALSE;
  }
  return result;
}

int ThreadWindowCount() {
  int count = 0;
  EnumThreadWindows(GetCurrentThreadId(), CountOne, reinterpret_cast<LPARAM>(&count));
  return count;
}

TEST_F(MainWindowCompletion, RepliesWhileTheWindowIsDestroyedMakeNothingMore) {
  for (bool sliced : {false, true}) {
    SCOPED_TRACE(sliced ? "after one slice" : "before any slice");
    TearDown();
    int before = ThreadWindowCount();
    SetUp();
    if (sliced) SendMessageA(main_, WM_TIMER, kCompletionTimerId, 0);
    ASSERT_FALSE(state_->complete);
    g_closing = state_;
    g_mainProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(main_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RepliesWhileDestroyed)));
    DestroyWindow(main_);
    g_closing = nullptr;
    EXPECT_FALSE(IsWindow(main_));
    EXPECT_GE(g_childrenBefore, 1);
    EXPECT_EQ(g_childrenAfter, g_childrenBefore) << "controls made for a window being destroyed";
    EXPECT_FALSE(g_shownWhileDestroyed);
    EXPECT_EQ(ThreadWindowCount(), before) << "a window left behind";
  }
}

}  // namespace
