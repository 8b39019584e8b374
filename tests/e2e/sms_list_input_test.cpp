// The received SMS at a glance, with real input at the X level against a
// scripted server: a double-click on a row copies the code of its SMS and
// says so in a tip at the row, a row without a code leaves the clipboard as
// it was, a push while another window is in front leaves the focus there,
// and hovering a long SMS shows its whole text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/support/session.h"
#include "tests/support/pump_and_capture.h"
#include "ui/control_ids.h"

namespace {

using namespace MainControl;

struct GlanceSession : Session {
  explicit GlanceSession(const char* name) : Session(name, NextTestAddress()) {}

  bool Ready() {
    main = LoggedIn();
    list = main ? client.Control(main, 超级列表框1) : nullptr;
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

// A window of this test program with an edit box, for the user to work in
// while SMS arrive. Its messages are pumped while the test waits.
class OtherWindow {
 public:
  OtherWindow() {
    window_ = CreateWindowExW(0, L"STATIC", L"other", WS_POPUP | WS_VISIBLE | WS_BORDER, 0, 0, 220, 120, nullptr,
                              nullptr, GetModuleHandleW(nullptr), nullptr);
    edit_ = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 10, 40, 200, 24,
                            window_, nullptr, GetModuleHandleW(nullptr), nullptr);
  }
  ~OtherWindow() { DestroyWindow(window_); }
  HWND Window() const { return window_; }
  HWND Edit() const { return edit_; }
  std::string Text() const {
    wchar_t text[256] = {};
    GetWindowTextW(edit_, text, 256);
    std::string ascii;
    for (const wchar_t* c = text; *c; ++c) ascii.push_back(static_cast<char>(*c));
    return ascii;
  }
  template <typename Predicate>
  bool WaitPumping(Predicate predicate, int seconds = 30) {
    return PumpUntil(predicate, seconds);
  }

 private:
  HWND window_ = nullptr;
  HWND edit_ = nullptr;
};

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
      // Minimising MainWindow may have moved the focus: the user clicks back.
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

}  // namespace
