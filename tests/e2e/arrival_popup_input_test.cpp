// The arrival popup of the real program, with real input at the X level and
// another program's window (this test's own) in front with the focus in its
// edit: a push shows the popup and leaves the foreground and the keys where
// they were, a real click on "复制" copies the code, a click elsewhere on the
// popup brings MainWindow forward at its row, the popup goes after its time
// and never shows while MainWindow is in front; with autocopy=1 each code
// goes to the clipboard by itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/e2e/support/answer_probe.h"
#include "tests/e2e/support/environment.h"
#include "tests/e2e/support/other_window.h"
#include "tests/e2e/support/session.h"
#include "tests/support/pump_and_capture.h"
#include "ui/arrival_popup.h"
#include "ui/control_ids.h"

namespace {

using namespace MainControl;

POINT Middle(const RECT& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

RECT WindowRect(HWND window) {
  RECT r = {};
  GetWindowRect(window, &r);
  return r;
}

struct PopupSession : Session {
  explicit PopupSession(const char* name, const std::string& settings = "")
      : Session(name, NextTestAddress(), settings) {}

  bool Ready() {
    main = LoggedIn();
    list = main ? client.Control(main, 超级列表框1) : nullptr;
    // Once the login's reaction has ended (hiding LoginWindow holds the
    // window thread for a while without a window manager).
    if (list) SendToClient(main, WM_NULL, 0, 0, "WM_NULL");
    return list != nullptr;
  }
  // The user clicks into the other program's edit.
  bool WorkElsewhere() {
    POINT at = Middle(WindowRect(other.Edit()));
    return client.ClickAt(at.x, at.y) &&
           PumpUntil([&] { return GetFocus() == other.Edit() && other.InFront(); }, 20);
  }
  // Pushes each text as one "receive" and waits until the list shows them
  // and the window thread is past the batch that showed them.
  bool Push(const std::vector<std::string>& texts) {
    int before = client.ListViewCount(list);
    for (const std::string& text : texts) {
      if (!server.SendPack("{\"code\":\"receive\",\"pid\":\"1002\",\"number\":\"13900004321\",\"msg\":\"" + text +
                           "\"}")) {
        return false;
      }
    }
    bool shown =
        PumpUntil([&] { return client.ListViewCount(list) == before + static_cast<int>(texts.size()); }, 30);
    SendToClient(main, WM_NULL, 0, 0, "WM_NULL");
    return shown;
  }
  HWND Popup() { return client.FindWindowOfClass(kArrivalPopupClass); }
  bool PopupShown() {
    HWND popup = Popup();
    return popup && IsWindowVisible(popup);
  }
  std::string PopupText(int id) { return client.Text(client.Control(Popup(), id)); }
  bool Click(HWND control) {
    POINT at = Middle(WindowRect(control));
    return client.ClickAt(at.x, at.y);
  }

  OtherWindow other;
  HWND main = nullptr;
  HWND list = nullptr;
};

TEST(ArrivalPopupInput, APushWhileAnotherProgramIsInFrontShowsTheCodeAndLeavesTheKeysThere) {
  PopupSession s("popup-focus");
  ASSERT_TRUE(s.Ready());
  ASSERT_TRUE(s.server.SendPack("{\"code\":\"pall\",\"project\":\"1002[-]淘宝注册[-]接收[*]\"}"));
  ASSERT_TRUE(WaitUntil([&] { return s.client.ComboItems(s.client.Control(s.main, 组合框1)).size() == 2; }));
  ASSERT_TRUE(s.WorkElsewhere());
  // Three pushes: one popup, the newest code and the two before it counted.
  ASSERT_TRUE(s.Push({"验证码 1111", "验证码 2222", "【某某】您的验证码是 482913，5 分钟内有效"}));
  ASSERT_TRUE(PumpUntil([&] { return s.PopupShown(); }, 20));
  EXPECT_EQ(s.client.WindowsOfClass(kArrivalPopupClass).size(), 1u);
  EXPECT_TRUE(PumpUntil([&] { return s.PopupText(PopupControl::另有) == "另有 2 条新短信"; }, 10))
      << s.PopupText(PopupControl::另有);
  EXPECT_EQ(s.PopupText(PopupControl::验证码), "482913");
  EXPECT_EQ(s.PopupText(PopupControl::项目), "淘宝注册");
  EXPECT_EQ(s.PopupText(PopupControl::号码), "尾号 4321");
  EXPECT_TRUE(s.other.InFront());
  EXPECT_EQ(GetFocus(), s.other.Edit());
  EXPECT_TRUE(ShootWindow(s.client, s.Popup(), "arrival-popup"));
  // A real click on 复制: the code on the clipboard, the keys still typed
  // into the other program.
  ASSERT_TRUE(SetClipboardText("before"));
  ASSERT_TRUE(s.Click(s.client.Control(s.Popup(), PopupControl::复制)));
  EXPECT_TRUE(PumpUntil([&] { return ClipboardText() == "482913"; }, 20)) << ClipboardText();
  EXPECT_TRUE(PumpUntil([&] { return s.PopupText(PopupControl::提示) == "已复制验证码：482913"; }, 10));
  EXPECT_TRUE(s.other.InFront());
  EXPECT_EQ(GetFocus(), s.other.Edit());
  // Without a window manager the X server gives the keys to the window
  // under the pointer: the user's pointer goes back to where they type (a
  // window the click had activated would keep the keys even so).
  ASSERT_TRUE(s.client.PointInto(s.other.Edit()));
  ASSERT_TRUE(s.client.Type("abc"));
  EXPECT_TRUE(PumpUntil([&] { return s.other.Text() == "abc"; }, 20)) << s.other.Text();
  EXPECT_TRUE(s.other.InFront());
  // A click elsewhere on the popup: MainWindow in front at the popup's row,
  // and the popup goes.
  ASSERT_TRUE(s.Click(s.client.Control(s.Popup(), PopupControl::另有)));
  EXPECT_TRUE(PumpUntil([&] { return GetForegroundWindow() == s.main; }, 20));
  EXPECT_TRUE(PumpUntil([&] { return s.client.ListViewSelection(s.list) == 2; }, 20))
      << s.client.ListViewSelection(s.list);
  EXPECT_TRUE(PumpUntil([&] { return !s.PopupShown(); }, 20));
  // With MainWindow in front, no popup.
  ASSERT_TRUE(s.Push({"验证码 5555"}));
  PumpMessages();
  EXPECT_FALSE(s.PopupShown());
}

TEST(ArrivalPopupInput, ThePopupGoesAfterItsTimeAndClosingWhileItShowsEndsTheProgramCleanly) {
  PopupSession s("popup-time");
  ASSERT_TRUE(s.Ready());
  ASSERT_TRUE(s.WorkElsewhere());
  ASSERT_TRUE(s.Push({"验证码 7788"}));
  ULONGLONG shown = GetTickCount64();
  ASSERT_TRUE(PumpUntil([&] { return s.PopupShown(); }, 20));
  // The pointer rests on the other program, not on the popup.
  EXPECT_TRUE(PumpUntil([&] { return !s.PopupShown(); }, 30));
  EXPECT_GE(GetTickCount64() - shown, kPopupMilliseconds - 500);
  EXPECT_TRUE(s.other.InFront());
  // Shown again, then the program is closed.
  ASSERT_TRUE(s.Push({"您好，没有码的短信"}));
  ASSERT_TRUE(PumpUntil([&] { return s.PopupShown(); }, 20));
  EXPECT_EQ(s.PopupText(PopupControl::验证码), "您好，没有码的短信");
  EXPECT_FALSE(IsWindowVisible(s.client.Control(s.Popup(), PopupControl::复制)));
  EXPECT_TRUE(ShootWindow(s.client, s.Popup(), "arrival-popup-no-code"));
  PostMessageW(s.client.Control(s.main, 图形按钮1), BM_CLICK, 0, 0);
  EXPECT_EQ(s.client.WaitForExit(), 0);
}

TEST(ArrivalPopupInput, ThePopupStaysWhileThePointerRestsOnItAndGoesOnceItLeaves) {
  PopupSession s("popup-hover");
  ASSERT_TRUE(s.Ready());
  ASSERT_TRUE(s.WorkElsewhere());
  ASSERT_TRUE(s.Push({"验证码 3344"}));
  ASSERT_TRUE(PumpUntil([&] { return s.PopupShown(); }, 20));
  ULONGLONG shown = GetTickCount64();
  ASSERT_TRUE(s.client.PointInto(s.Popup()));
  // Past its time with the pointer on it: still there.
  ASSERT_TRUE(PumpUntil([&] { return GetTickCount64() - shown > kPopupMilliseconds + 1500; }, 30));
  EXPECT_TRUE(s.PopupShown());
  ASSERT_TRUE(s.client.PointInto(s.other.Edit()));
  ULONGLONG left = GetTickCount64();
  EXPECT_TRUE(PumpUntil([&] { return !s.PopupShown(); }, 20));
  // Soon after the pointer left (hiding holds Wine ~2 s without a window manager).
  EXPECT_LE(GetTickCount64() - left, 5000u);
  EXPECT_TRUE(s.other.InFront());
  // The start of an SMS without a code is not a code: a click on it opens
  // MainWindow as a click elsewhere does.
  ASSERT_TRUE(s.Push({"您好，没有码的短信"}));
  ASSERT_TRUE(PumpUntil([&] { return s.PopupShown(); }, 20));
  ASSERT_TRUE(s.Click(s.client.Control(s.Popup(), PopupControl::验证码)));
  EXPECT_TRUE(PumpUntil([&] { return GetForegroundWindow() == s.main; }, 20));
  EXPECT_TRUE(PumpUntil([&] { return s.client.ListViewSelection(s.list) == 1; }, 20))
      << s.client.ListViewSelection(s.list);
}

TEST(ArrivalPopupInput, WithAutoCopyEachCodeGoesToTheClipboardAndAnSmsWithoutOneLeavesIt) {
  PopupSession s("popup-autocopy", "[sms]\r\nautocopy=1\r\n");
  ASSERT_TRUE(s.Ready());
  ASSERT_TRUE(s.WorkElsewhere());
  ASSERT_TRUE(SetClipboardText("before"));
  struct Step {
    const char* text;
    const char* clipboard;
  };
  const Step steps[] = {
      {"验证码 246810", "246810"},
      {"您好，没有码的短信", "246810"},
      {"code is 1357", "1357"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.text);
    ASSERT_TRUE(s.Push({step.text}));
    EXPECT_TRUE(PumpUntil([&] { return ClipboardText() == step.clipboard; }, 10)) << ClipboardText();
  }
  EXPECT_TRUE(s.PopupShown());
  EXPECT_EQ(s.PopupText(PopupControl::提示), kAutoCopiedNotice);
  EXPECT_TRUE(s.other.InFront());
}

TEST(ArrivalPopupInput, ABurstWithThePopupAndAutoCopyOnKeepsTheWindowAnsweringAndCopiesTheLastCode) {
  PopupSession s("popup-burst", "[sms]\r\npopup=1\r\nautocopy=1\r\n");
  ASSERT_TRUE(s.Ready());
  ASSERT_TRUE(s.WorkElsewhere());
  constexpr int kPushes = 100000;
  auto text = [](int i) { return "第" + std::to_string(i) + "条 验证码 " + std::to_string(100000 + i % 900000); };
  std::string burst;
  for (int i = 0; i < kPushes; ++i) {
    burst += ScriptedServer::Frame("{\"code\":\"receive\",\"pid\":\"1002\",\"number\":\"13900004321\",\"msg\":\"" +
                                   text(i) + "\"}");
  }
  ASSERT_TRUE(SetClipboardText("marker"));
  AnswerProbe probe(s.main);
  ULONGLONG start = GetTickCount64();
  ASSERT_TRUE(s.server.SendRaw(burst));
  auto lastRowIsTheLast = [&] {
    int count = s.client.ListViewCount(s.list);
    return count > 0 && s.client.ListViewText(s.list, count - 1, 2) == text(kPushes - 1);
  };
  EXPECT_TRUE(PumpUntil(lastRowIsTheLast, 120));
  SendToClient(s.main, WM_NULL, 0, 0, "WM_NULL");
  probe.Stop();
  EXPECT_GT(probe.Probes(), 10);
  EXPECT_LE(probe.Longest(), kStallMilliseconds) << probe.Probes() << " probes";
  std::printf("burst of %d with the popup and auto-copy: longest WM_NULL %lld ms over %d probes, %llu ms in all\n",
              kPushes, probe.Longest(), probe.Probes(), GetTickCount64() - start);
  // The last code on the clipboard and in the popup; the user's window still in front.
  std::string last = std::to_string(100000 + (kPushes - 1) % 900000);
  EXPECT_EQ(ClipboardText(), last);
  EXPECT_TRUE(s.PopupShown());
  EXPECT_EQ(s.PopupText(PopupControl::验证码), last);
  EXPECT_EQ(s.PopupText(PopupControl::提示), kAutoCopiedNotice);
  EXPECT_TRUE(s.other.InFront());
  EXPECT_EQ(s.client.WindowsOfClass(kArrivalPopupClass).size(), 1u);
}

}  // namespace
