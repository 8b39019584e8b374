// The received SMS at a glance, with real input at the X level against a
// scripted server: a double-click on a row copies the code of its SMS and
// says so in a tip at the row, a row without a code leaves the clipboard as
// it was, a push while another window is in front leaves the focus there,
// hovering a long SMS shows its whole text, the newest row stays in view
// unless the user scrolled away, and a right-click copies the SMS text of
// the row under the pointer. Under a burst of pushes the window keeps
// answering, clicks and paint go on, every row arrives in order, and the
// list keeps to its bound.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/support/answer_probe.h"
#include "tests/e2e/support/other_window.h"
#include "tests/e2e/support/session.h"
#include "tests/support/pump_and_capture.h"
#include "ui/control_ids.h"
#include "ui/sms_list.h"

namespace {

using namespace MainControl;

struct GlanceSession : Session {
  explicit GlanceSession(const char* name) : Session(name, NextTestAddress()) {}

  bool Ready() {
    main = LoggedIn();
    list = main ? client.Control(main, 超级列表框1) : nullptr;
    // Once the login's reaction has ended.
    if (list) SendToClient(main, WM_NULL, 0, 0, "WM_NULL");
    return list != nullptr;
  }
  bool Push(const std::vector<std::string>& texts) {
    int before = client.ListViewCount(list);
    for (const std::string& text : texts) {
      if (!server.SendPack("{\"code\":\"receive\",\"pid\":\"1002\",\"number\":\"13900000009\",\"msg\":\"" + text +
                           "\"}")) {
        return false;
      }
    }
    return WaitUntil([&] { return client.ListViewCount(list) == before + static_cast<int>(texts.size()); });
  }
  // A point in a row: in column 0, or in the SMS column (past the 100 and
  // 120 pixels of the first two).
  POINT InRow(int row, bool smsColumn) {
    RECT bounds = client.ListViewRowOnScreen(list, row);
    return {bounds.left + (smsColumn ? 260 : 20), (bounds.top + bounds.bottom) / 2};
  }
  bool DoubleClick(POINT at) {
    return client.XRun("mousemove " + std::to_string(at.x) + " " + std::to_string(at.y)) &&
           client.XRun("sleep 0.2") && client.XRun("click --repeat 2 --delay 120 1");
  }
  bool MoveTo(POINT at) { return client.XRun("mousemove " + std::to_string(at.x) + " " + std::to_string(at.y)); }
  bool RightClick(POINT at) { return client.ClickAt(at.x, at.y, 3); }
  // Rows numbered from the first, each with a code of its own.
  static std::vector<std::string> NumberedTexts(int first, int count) {
    std::vector<std::string> texts;
    for (int i = first; i < first + count; ++i) texts.push_back("第" + std::to_string(i) + "条 验证码 " + std::to_string(100000 + i));
    return texts;
  }
  int TopIndex() { return static_cast<int>(SendToClient(list, LVM_GETTOPINDEX, 0, 0, "LVM_GETTOPINDEX")); }
  // Fully visible: inside the list's client area, which excludes its bars.
  bool RowInView(int row) {
    RECT bounds = client.ListViewRowOnScreen(list, row);
    RECT view = {};
    GetClientRect(list, &view);
    MapWindowPoints(list, nullptr, reinterpret_cast<POINT*>(&view), 2);
    return bounds.bottom > bounds.top && bounds.top >= view.top && bounds.bottom <= view.bottom;
  }
  bool HorizontalBarShown() { return (GetWindowLongW(list, GWL_STYLE) & WS_HSCROLL) != 0; }

  // The program's tips on the screen now, with their texts.
  struct Tip {
    HWND window;
    std::string text;
  };
  std::vector<Tip> ShownTips() {
    std::vector<Tip> tips;
    for (HWND tip : client.WindowsOfClass("tooltips_class32")) {
      if (IsWindowVisible(tip)) tips.push_back({tip, client.Text(tip)});
    }
    return tips;
  }
  // The tip showing the text, once it shows.
  HWND WaitForTip(const std::string& text) {
    HWND found = nullptr;
    WaitUntil([&] {
      for (const Tip& tip : ShownTips()) {
        if (tip.text == text) found = tip.window;
      }
      return found != nullptr;
    });
    return found;
  }
  std::string TipTexts() {
    std::string all;
    for (const Tip& tip : ShownTips()) all += "[" + tip.text + "]";
    return all;
  }

  HWND main = nullptr;
  HWND list = nullptr;
};

RECT ScreenRect(HWND window) {
  RECT r = {};
  GetWindowRect(window, &r);
  return r;
}

TEST(SmsListInput, ADoubleClickCopiesTheCodeOfTheRowUnderThePointerAndSaysSo) {
  GlanceSession s("glance-copy");
  ASSERT_TRUE(s.Ready());
  ASSERT_TRUE(s.Push({"【腾讯】验证码：123456，5分钟内有效。", "您的包裹已到驿站，请凭取件信息领取。",
                      "Your verification code is ４８２９１３, valid for 5 minutes."}));
  struct Case {
    const char* name;
    int row;
    bool smsColumn;
    const char* clipboard;  // null: the marker stays
    std::string notice;
  };
  const Case cases[] = {
      // Outside column 0 a press selects no row: the row under the pointer counts.
      {"code, SMS column", 0, true, "123456", "已复制验证码：123456"},
      {"no code", 1, true, nullptr, "未找到验证码"},
      {"full-width digits, column 0", 2, false, "482913", "已复制验证码：482913"},
      {"no code, column 0", 1, false, nullptr, "未找到验证码"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(SetClipboardText("marker"));
    ASSERT_TRUE(s.DoubleClick(s.InRow(c.row, c.smsColumn)));
    HWND tip = s.WaitForTip(c.notice);
    ASSERT_NE(tip, nullptr) << s.TipTexts();
    EXPECT_EQ(ClipboardText(), c.clipboard ? c.clipboard : "marker");
    if (&c == &cases[0]) s.client.Screenshot("sms-list-copied-code");
    // At the row: just below it (or above it, at the foot of the screen).
    RECT row = s.client.ListViewRowOnScreen(s.list, c.row);
    RECT at = ScreenRect(tip);
    EXPECT_TRUE((at.top >= row.bottom && at.top <= row.bottom + 8) ||
                (at.bottom <= row.top && at.bottom >= row.top - 8))
        << at.top << " " << at.bottom << " row " << row.top << " " << row.bottom;
    // It goes by itself.
    EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(tip); }, 20)) << s.TipTexts();
  }
}

TEST(SmsListInput, AClipboardHeldByAnotherProgramIsToldAndNothingIsCopied) {
  GlanceSession s("glance-busy");
  ASSERT_TRUE(s.Ready());
  ASSERT_TRUE(s.Push({"您的验证码是 8842，请在10分钟内完成验证。"}));
  ASSERT_TRUE(SetClipboardText("marker"));
  ASSERT_TRUE(OpenClipboard(nullptr));
  bool doubleClicked = s.DoubleClick(s.InRow(0, true));
  HWND tip = doubleClicked ? s.WaitForTip("剪贴板正被其他程序占用，验证码未能复制") : nullptr;
  CloseClipboard();
  ASSERT_TRUE(doubleClicked);
  ASSERT_NE(tip, nullptr) << s.TipTexts();
  EXPECT_EQ(ClipboardText(), "marker");
  // Once the clipboard is free, the same double-click copies.
  ASSERT_TRUE(s.DoubleClick(s.InRow(0, true)));
  EXPECT_NE(s.WaitForTip("已复制验证码：8842"), nullptr) << s.TipTexts();
  EXPECT_EQ(ClipboardText(), "8842");
}

TEST(SmsListInput, ClosingTheWindowWhileTheNoticeShowsEndsTheProgramCleanly) {
  GlanceSession s("glance-close");
  ASSERT_TRUE(s.Ready());
  ASSERT_TRUE(s.Push({"验证码 5566"}));
  ASSERT_TRUE(s.DoubleClick(s.InRow(0, true)));
  ASSERT_NE(s.WaitForTip("已复制验证码：5566"), nullptr) << s.TipTexts();
  PostMessageW(s.client.Control(s.main, 图形按钮1), BM_CLICK, 0, 0);
  EXPECT_EQ(s.client.WaitForExit(), 0);
}

TEST(SmsListInput, APushWhileAnotherWindowIsInFrontLeavesTheFocusThere) {
  GlanceSession s("glance-focus");
  ASSERT_TRUE(s.Ready());
  OtherWindow other;
  RECT edit = ScreenRect(other.Edit());
  ASSERT_TRUE(s.client.ClickAt((edit.left + edit.right) / 2, (edit.top + edit.bottom) / 2));
  ASSERT_TRUE(other.WaitPumping([&] { return GetFocus() == other.Edit() && GetForegroundWindow() == other.Window(); }));
  struct Step {
    const char* name;
    bool minimised;
    const char* typed;
  };
  const Step steps[] = {{"visible behind", false, "abc"}, {"minimised", true, "abcdef"}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.minimised) {
      PostMessageW(s.client.Control(s.main, 图形按钮3), BM_CLICK, 0, 0);
      ASSERT_TRUE(other.WaitPumping([&] { return IsIconic(s.main) != FALSE; }));
      // Minimising MainWindow may have moved the focus: the user clicks back,
      // not so soon after the first click that the two make a double-click
      // (which selects the edit box's word, and the keys would replace it).
      Sleep(GetDoubleClickTime() + 100);
      ASSERT_TRUE(s.client.ClickAt((edit.left + edit.right) / 2, (edit.top + edit.bottom) / 2));
      ASSERT_TRUE(other.WaitPumping([&] { return GetForegroundWindow() == other.Window(); }));
    }
    int before = s.client.ListViewCount(s.list);
    ASSERT_TRUE(s.server.SendPack(
        "{\"code\":\"receive\",\"pid\":\"1002\",\"number\":\"13900000009\",\"msg\":\"验证码 7788\"}"));
    ASSERT_TRUE(other.WaitPumping([&] { return s.client.ListViewCount(s.list) == before + 1; }));
    // The keys still go where they went: into the edit box of this program.
    ASSERT_TRUE(s.client.Type(std::string(step.typed).substr(other.Text().size())));
    EXPECT_TRUE(other.WaitPumping([&] { return other.Text() == step.typed; })) << other.Text();
    EXPECT_EQ(GetForegroundWindow(), other.Window());
    EXPECT_EQ(IsIconic(s.main) != FALSE, step.minimised);
    EXPECT_TRUE(IsWindowVisible(s.main));
  }
}

TEST(SmsListInput, HoveringALongSmsShowsItsWholeTextInATip) {
  GlanceSession s("glance-hover");
  ASSERT_TRUE(s.Ready());
  std::string longText = "【某某银行】尊敬的客户，您正在进行网上支付，交易金额 1200.00 元，商户名称：某某电子商务有限公司，"
                         "动态密码 482913，有效期 5 分钟。请勿向任何人透露动态密码，银行工作人员不会向您索取。如非本人操作，"
                         "请立即致电客服热线。";
  ASSERT_TRUE(s.Push({"验证码 1234", longText, "第三条"}));
  ASSERT_TRUE(s.MoveTo(s.InRow(1, true)));
  HWND tip = s.WaitForTip(longText);
  ASSERT_NE(tip, nullptr) << s.TipTexts();
  // Below the row, wrapped to no wider than the SMS column.
  RECT row = s.client.ListViewRowOnScreen(s.list, 1);
  RECT at = ScreenRect(tip);
  EXPECT_GE(at.top, row.bottom);
  EXPECT_LE(at.top, row.bottom + 8);
  EXPECT_LE(at.right - at.left, 620);
  EXPECT_GT(at.bottom - at.top, 2 * (row.bottom - row.top));
  s.client.Screenshot("sms-list-long-text-tip");
  // Another cell: the tip goes.
  ASSERT_TRUE(s.MoveTo(s.InRow(0, true)));
  EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(tip); })) << s.TipTexts();
  // Back on the long one, it shows again; out of the list, it goes.
  ASSERT_TRUE(s.MoveTo(s.InRow(1, true)));
  EXPECT_EQ(s.WaitForTip(longText), tip) << s.TipTexts();
  RECT notice = ScreenRect(s.client.Control(s.main, 透明标签4));
  ASSERT_TRUE(s.MoveTo({(notice.left + notice.right) / 2, (notice.top + notice.bottom) / 2}));
  EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(tip); })) << s.TipTexts();
}

TEST(SmsListInput, TheNewestRowStaysInViewUnlessTheUserScrolledAway) {
  GlanceSession s("glance-newest");
  ASSERT_TRUE(s.Ready());
  ASSERT_TRUE(s.Push(GlanceSession::NumberedTexts(0, 30)));
  EXPECT_TRUE(s.RowInView(29)) << "top " << s.TopIndex();
  EXPECT_TRUE((GetWindowLongW(s.list, GWL_STYLE) & WS_VSCROLL) != 0);
  EXPECT_FALSE(s.HorizontalBarShown());
  s.client.Screenshot("sms-list-newest-in-view");
  // One push at a time, as codes arrive: each new row shows.
  for (int i = 30; i < 33; ++i) {
    ASSERT_TRUE(s.Push(GlanceSession::NumberedTexts(i, 1)));
    EXPECT_TRUE(s.RowInView(i)) << i;
  }
  // The user scrolls up to read an older row: a push leaves the view there.
  ASSERT_TRUE(s.MoveTo(s.InRow(s.TopIndex() + 2, true)));
  ASSERT_TRUE(s.client.XRun("click --repeat 3 --delay 80 4"));
  ASSERT_TRUE(WaitUntil([&] { return !s.RowInView(32); }));
  int top = s.TopIndex();
  ASSERT_TRUE(s.Push(GlanceSession::NumberedTexts(33, 2)));
  EXPECT_EQ(s.TopIndex(), top);
  EXPECT_FALSE(s.RowInView(34));
  EXPECT_FALSE(s.HorizontalBarShown());
}

TEST(SmsListInput, ARightClickCopiesTheSmsTextOfTheRowUnderThePointer) {
  GlanceSession s("glance-right");
  ASSERT_TRUE(s.Ready());
  std::vector<std::string> texts = GlanceSession::NumberedTexts(0, 3);
  ASSERT_TRUE(s.Push(texts));
  struct Case {
    const char* name;
    int selectFirst;  // a row selected by a left click first, or -1
    int row;          // the right-clicked row; -1: below the last row
    bool smsColumn;
    int selectedAfter;
    const char* clipboard;  // null: the row's text
  };
  const Case cases[] = {
      {"SMS cell", -1, 1, true, 1, nullptr},
      {"SMS cell, another row selected", 0, 1, true, 1, nullptr},
      {"column 0", 1, 2, false, 2, nullptr},
      {"below the last row", 0, -1, true, 0, "marker"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.selectFirst >= 0) {
      POINT at = s.InRow(c.selectFirst, false);
      ASSERT_TRUE(s.client.ClickAt(at.x, at.y));
      ASSERT_TRUE(WaitUntil([&] { return s.client.ListViewSelection(s.list) == c.selectFirst; }));
    }
    ASSERT_TRUE(SetClipboardText("marker"));
    POINT at = s.InRow(c.row >= 0 ? c.row : 2, c.smsColumn);
    if (c.row < 0) at.y += 3 * (s.client.ListViewRowOnScreen(s.list, 2).bottom - s.client.ListViewRowOnScreen(s.list, 2).top);
    ASSERT_TRUE(s.RightClick(at));
    std::string expected = c.clipboard ? c.clipboard : texts[static_cast<size_t>(c.row)];
    if (c.clipboard) {
      // Nothing to wait for: give a copy the time it would take.
      SendToClient(s.list, WM_NULL, 0, 0, "WM_NULL");
      Sleep(300);
      SendToClient(s.list, WM_NULL, 0, 0, "WM_NULL");
      EXPECT_EQ(ClipboardText(), expected);
    } else {
      EXPECT_TRUE(WaitUntil([&] { return ClipboardText() == expected; })) << ClipboardText();
    }
    EXPECT_EQ(s.client.ListViewSelection(s.list), c.selectedAfter);
    // Silently: no tip.
    EXPECT_EQ(s.TipTexts(), "");
  }
}

// Pushes that arrive while the right button is held move the rows under the
// pointer (the newest kept in view scrolls them up): the release copies the
// row that was pressed, not the one that came under the pointer since.
TEST(SmsListInput, PushesDuringARightPressLeaveThePressedRowTheOneCopied) {
  GlanceSession s("glance-right-held");
  ASSERT_TRUE(s.Ready());
  std::vector<std::string> texts = GlanceSession::NumberedTexts(0, 30);
  ASSERT_TRUE(s.Push(texts));
  int top = s.TopIndex();
  ASSERT_GT(top, 0);
  int row = top + 2;
  ASSERT_TRUE(SetClipboardText("marker"));
  POINT at = s.InRow(row, true);
  ASSERT_TRUE(s.MoveTo(at));
  ASSERT_TRUE(s.client.XRun("sleep 0.2"));
  ASSERT_TRUE(s.client.XRun("mousedown 3"));
  ASSERT_TRUE(s.client.XRun("sleep 0.3"));
  ASSERT_TRUE(s.Push(GlanceSession::NumberedTexts(30, 3)));
  ASSERT_TRUE(WaitUntil([&] { return s.TopIndex() == top + 3; })) << s.TopIndex();
  ASSERT_TRUE(s.client.XRun("mouseup 3"));
  EXPECT_TRUE(WaitUntil([&] { return ClipboardText() == texts[static_cast<size_t>(row)]; })) << ClipboardText();
  EXPECT_EQ(s.client.ListViewSelection(s.list), row);
}

TEST(SmsListInput, DoubleClicksOnTenRowsHalfASecondApartCopyEachRowsCode) {
  GlanceSession s("glance-ten");
  ASSERT_TRUE(s.Ready());
  ASSERT_TRUE(s.Push(GlanceSession::NumberedTexts(0, 10)));
  // The view shows the newest rows; the rows read are those in view, from
  // the top, each notice lying over the next row.
  int top = s.TopIndex();
  int perPage = static_cast<int>(SendToClient(s.list, LVM_GETCOUNTPERPAGE, 0, 0, "LVM_GETCOUNTPERPAGE"));
  ASSERT_GE(perPage, 5);
  std::string copied;
  for (int i = 0; i < 10; ++i) {
    int row = top + i % perPage;
    std::string code = std::to_string(100000 + row);
    ASSERT_TRUE(s.DoubleClick(s.InRow(row, true)));
    bool gotIt = WaitUntil([&] { return ClipboardText() == code; }, 3);
    copied += gotIt ? "+" : "-";
    Sleep(gotIt ? 300 : 0);  // 0.5 s apart with the pointer's move
  }
  EXPECT_EQ(copied, "++++++++++");
}

// WCAG's contrast of two colours (0x00RRGGBB).
double Contrast(unsigned a, unsigned b) {
  auto luminance = [](unsigned colour) {
    auto channel = [](unsigned value) {
      double c = value / 255.0;
      return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel((colour >> 16) & 0xFF) + 0.7152 * channel((colour >> 8) & 0xFF) +
           0.0722 * channel(colour & 0xFF);
  };
  double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(SmsListInput, EvenAndOddRowsReadWellOnTheScreen) {
  GlanceSession s("glance-contrast");
  ASSERT_TRUE(s.Ready());
  ASSERT_TRUE(s.Push(GlanceSession::NumberedTexts(0, 4)));
  RECT list = ScreenRect(s.list);
  int width = list.right - list.left;
  RECT rows[2] = {s.client.ListViewRowOnScreen(s.list, 0), s.client.ListViewRowOnScreen(s.list, 1)};
  // The colours of each row's SMS cell, inside its grid lines, as the
  // screen shows them. The rows are in the list before the list has painted
  // them: the cells are read again until both show more than one colour
  // (their text), or the wait ends and the colours seen are judged.
  std::map<unsigned, int> seen[2];
  bool lettered = WaitUntil(
      [&] {
        std::vector<unsigned> pixels = ScreenPixels(s.list);
        if (pixels.size() != static_cast<size_t>(width) * (list.bottom - list.top)) return false;
        for (int row = 0; row < 2; ++row) {
          seen[row].clear();
          for (int y = rows[row].top + 2; y < rows[row].bottom - 2; ++y) {
            for (int x = rows[row].left + 224; x < rows[row].left + 420; ++x) {
              ++seen[row][pixels[static_cast<size_t>(y - list.top) * width + (x - list.left)]];
            }
          }
        }
        return seen[0].size() > 1 && seen[1].size() > 1;
      },
      10);
  EXPECT_TRUE(lettered) << "a row's SMS cell still showed one colour (no text) after 10 s";
  s.client.Screenshot("sms-list-rows");
  for (int row = 0; row < 2; ++row) {
    SCOPED_TRACE(row == 0 ? "even row" : "odd row");
    ASSERT_FALSE(seen[row].empty());
    unsigned background = std::max_element(seen[row].begin(), seen[row].end(), [](auto& a, auto& b) {
                            return a.second < b.second;
                          })->first;
    double best = 1;
    for (const auto& [colour, count] : seen[row]) best = std::max(best, Contrast(colour, background));
    EXPECT_EQ(background, 0xFFFFFFu) << std::hex << background;
    EXPECT_GE(best, 3.9) << "background " << std::hex << background;
  }
}

// ---- bursts

std::string SmsPush(const std::string& text) {
  return "{\"code\":\"receive\",\"pid\":\"1002\",\"number\":\"13900000009\",\"msg\":\"" + text + "\"}";
}

std::string BurstText(int i) { return "第" + std::to_string(i) + "条 验证码 " + std::to_string(100000 + i % 900000); }

// The SMS texts the log recorded, in order.
std::vector<std::string> LoggedSms(ClientProcess& client) {
  std::vector<std::string> texts;
  for (const std::string& message : client.LogMessages()) {
    if (message.rfind(">[第", 0) == 0) texts.push_back(message.substr(2, message.size() - 3));
  }
  return texts;
}

long long Milliseconds(LARGE_INTEGER from, LARGE_INTEGER to) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return (to.QuadPart - from.QuadPart) * 1000 / frequency.QuadPart;
}

LARGE_INTEGER Now() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now;
}

TEST(SmsListInput, ABurstOfSmallPushesLeavesTheWindowAnsweringClicksAndPaintAndEveryRowInOrder) {
  GlanceSession s("glance-burst");
  ASSERT_TRUE(s.Ready());
  constexpr int kPushes = 100000;  // about 0.6 s here
  std::string burst;
  for (int i = 0; i < kPushes; ++i) burst += ScriptedServer::Frame(SmsPush(BurstText(i)));
  std::vector<unsigned> lastPixels = ScreenPixels(s.list);
  AnswerProbe probe(s.main);
  ASSERT_TRUE(s.server.SendRaw(burst));
  // While rows arrive the list on the screen keeps changing: it never stands
  // still as long as a stalled window would.
  auto lastRowIsTheLast = [&] {
    int count = s.client.ListViewCount(s.list);
    return count > 0 && s.client.ListViewText(s.list, count - 1, 2) == BurstText(kPushes - 1);
  };
  LARGE_INTEGER start = Now(), lastChange = start;
  long long longestStill = 0, clickAnswer = -1;
  int changes = 0;
  bool clicked = false;
  ASSERT_TRUE(SetClipboardText("marker"));
  while (!lastRowIsTheLast() && Milliseconds(start, Now()) < 120000) {
    std::vector<unsigned> pixels = ScreenPixels(s.list);
    if (pixels != lastPixels) {
      longestStill = std::max(longestStill, Milliseconds(lastChange, Now()));
      lastChange = Now();
      lastPixels = std::move(pixels);
      ++changes;
    }
    // A real right-click on a row, mid-burst: its text is copied at once.
    if (!clicked && Milliseconds(start, Now()) > 250) {
      clicked = true;
      s.client.Screenshot("sms-list-mid-burst");
      ASSERT_TRUE(s.RightClick(s.InRow(s.TopIndex() + 2, true)));
      LARGE_INTEGER pressed = Now();
      if (WaitUntil([&] { return ClipboardText().rfind("第", 0) == 0; }, 5)) clickAnswer = Milliseconds(pressed, Now());
      lastChange = Now();
    }
    Sleep(5);
  }
  probe.Stop();
  ASSERT_TRUE(lastRowIsTheLast());
  EXPECT_TRUE(clicked);
  EXPECT_GE(clickAnswer, 0);
  EXPECT_LE(clickAnswer, kStallMilliseconds);
  EXPECT_LE(longestStill, kStallMilliseconds);
  EXPECT_GT(probe.Probes(), 10);
  EXPECT_LE(probe.Longest(), kStallMilliseconds) << probe.Probes() << " probes";
  // The list changed on the screen several times (how many depends on how
  // long the burst lasts: about 0.5 s here, the click taking 0.2 s of it);
  // never standing still too long is the check above.
  EXPECT_GE(changes, 3);
  std::printf("burst of %d: longest WM_NULL %lld ms over %d probes, the list changed %d times, at most %lld ms apart, "
              "right-click answered in %lld ms, %lld ms in all\n",
              kPushes, probe.Longest(), probe.Probes(), changes, longestStill, clickAnswer, Milliseconds(start, Now()));
  // The list keeps the newest rows, in order; the log has every one.
  int count = s.client.ListViewCount(s.list);
  EXPECT_EQ(count, static_cast<int>(SmsList::kMaxRows));
  for (int row = 0; row < count; row += 97) {
    EXPECT_EQ(s.client.ListViewText(s.list, row, 2), BurstText(kPushes - count + row)) << row;
  }
  std::vector<std::string> logged = LoggedSms(s.client);
  ASSERT_EQ(logged.size(), static_cast<size_t>(kPushes));
  for (int i = 0; i < kPushes; ++i) {
    if (logged[static_cast<size_t>(i)] != BurstText(i)) {
      ADD_FAILURE() << "log line of push " << i << ": " << logged[static_cast<size_t>(i)];
      break;
    }
  }
  EXPECT_EQ(Count(s.client.LogMessages(), kRowsDroppedNotice), 1u);
  EXPECT_TRUE(s.client.Running());
}

TEST(SmsListInput, ABoxOpenedMidBurstHoldsBackTheRestUntilItCloses) {
  GlanceSession s("glance-burst-box");
  ASSERT_TRUE(s.Ready());
  constexpr int kPushes = 20000;
  std::string burst;
  for (int i = 0; i < kPushes; ++i) {
    if (i == kPushes / 2) burst += ScriptedServer::Frame("{\"code\":\"tmpnumber\",\"number\":\"\"}");
    burst += ScriptedServer::Frame(SmsPush(BurstText(i)));
  }
  ASSERT_TRUE(s.server.SendRaw(burst));
  HWND box = s.client.WaitForMessageBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(s.client.MessageBoxText(box), "暂时无可用手机号！");
  // The rows before the box are shown; none after it performs while it is open.
  Sleep(500);
  std::vector<std::string> logged = LoggedSms(s.client);
  EXPECT_EQ(logged.size(), static_cast<size_t>(kPushes / 2));
  EXPECT_EQ(s.client.ListViewText(s.list, s.client.ListViewCount(s.list) - 1, 2), BurstText(kPushes / 2 - 1));
  s.client.PressOk(box);
  ASSERT_TRUE(WaitUntil([&] { return LoggedSms(s.client).size() == static_cast<size_t>(kPushes); }));
  logged = LoggedSms(s.client);
  for (int i = 0; i < kPushes; ++i) ASSERT_EQ(logged[static_cast<size_t>(i)], BurstText(i)) << i;
}

// The client's private bytes: its committed private memory, region by region.
size_t PrivateBytes(ClientProcess& client) {
  UniqueHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, client.ProcessId()));
  if (!process) return 0;
  size_t bytes = 0;
  MEMORY_BASIC_INFORMATION region = {};
  for (const char* at = nullptr; VirtualQueryEx(process.get(), at, &region, sizeof region) == sizeof region;
       at = static_cast<const char*>(region.BaseAddress) + region.RegionSize) {
    if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) bytes += region.RegionSize;
    if (region.RegionSize == 0) break;
  }
  return bytes;
}

TEST(SmsListInput, FortyThousandPushesOf64KiBKeepTheClientAliveAtTheBoundWithFlatMemory) {
  GlanceSession s("glance-bound");
  ASSERT_TRUE(s.Ready());
  const std::string filler(SmsList::kMaxTextBytes - 64, 'x');
  auto bigText = [&](int i) { return BurstText(i) + " " + filler; };
  int sent = 0;
  // In batches the client has taken before the next: the network event
  // queue's own bound would otherwise end the connection.
  auto sendUpTo = [&](int end) {
    while (sent < end) {
      int batchEnd = std::min(end, sent + 200);
      for (; sent < batchEnd; ++sent) {
        if (!s.server.SendPack(SmsPush(bigText(sent)))) return false;
      }
      if (!WaitUntil([&] {
            int count = s.client.ListViewCount(s.list);
            return count > 0 && s.client.ListViewText(s.list, count - 1, 2).rfind(BurstText(sent - 1) + " ", 0) == 0;
          })) {
        return false;
      }
    }
    return true;
  };
  // Short of the bound, the user selects a recent row.
  ASSERT_TRUE(sendUpTo(900));
  ASSERT_EQ(s.client.ListViewCount(s.list), 900);
  // Scrolled up a little, so that the view stays on the row.
  int chosen = s.TopIndex() + 1;
  POINT at = s.InRow(chosen, false);
  ASSERT_TRUE(s.client.ClickAt(at.x, at.y));
  ASSERT_TRUE(WaitUntil([&] { return s.client.ListViewSelection(s.list) == chosen; }));
  ASSERT_TRUE(s.client.XRun("click 4"));
  ASSERT_TRUE(WaitUntil([&] { return !s.RowInView(899) && s.RowInView(chosen); }));
  ASSERT_TRUE(sendUpTo(1200));
  // Past it: the oldest went, the selection moved with its row, and a
  // right-click on it copies its text.
  int count = s.client.ListViewCount(s.list);
  int dropped = 1200 - count;
  ASSERT_GT(dropped, 0);
  ASSERT_LT(dropped, chosen);
  EXPECT_EQ(s.client.ListViewText(s.list, 0, 2).substr(0, BurstText(dropped).size() + 1), BurstText(dropped) + " ");
  int selected = s.client.ListViewSelection(s.list);
  EXPECT_EQ(selected, chosen - dropped);
  RECT row = s.client.ListViewRowOnScreen(s.list, selected);
  ASSERT_LT(row.top, row.bottom);
  ASSERT_TRUE(SetClipboardText("marker"));
  ASSERT_TRUE(s.RightClick({row.left + 260, (row.top + row.bottom) / 2}));
  EXPECT_TRUE(WaitUntil([&] { return ClipboardText() == bigText(chosen); })) << ClipboardText().substr(0, 40);
  // On to 40,000: memory stays where the bound put it.
  ASSERT_TRUE(sendUpTo(5000));
  size_t atBound = PrivateBytes(s.client);
  ASSERT_TRUE(sendUpTo(40000));
  size_t atEnd = PrivateBytes(s.client);
  std::printf("private bytes: %zu MiB after 5,000 pushes of 64 KiB, %zu MiB after 40,000; %d rows\n", atBound >> 20,
              atEnd >> 20, s.client.ListViewCount(s.list));
  EXPECT_GT(atBound, 0u);
  EXPECT_LT(atEnd, atBound + (32u << 20));
  EXPECT_EQ(s.client.ListViewCount(s.list), count);
  EXPECT_TRUE(s.client.Running());
  EXPECT_EQ(Count(s.client.LogMessages(), kRowsDroppedNotice), 1u);
  SendToClient(s.main, WM_NULL, 0, 0, "WM_NULL", 5);
}

}  // namespace
