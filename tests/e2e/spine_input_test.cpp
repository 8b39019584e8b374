// The spine with real keyboard and mouse input at the X level.
#include <gtest/gtest.h>

#include "tests/e2e/support/session.h"
#include "ui/control_ids.h"

namespace {

TEST(SpineInput, TypingCEmptiesTheLogAndOtherCharactersDoNot) {
  Session s("typec", NextTestAddress());
  ASSERT_TRUE(s.Connected());
  HWND main = s.client.WaitForWindow(kMainWindowClass);
  HWND log = s.client.Control(main, MainControl::列表框_输出);
  // Show the window through its own button, then bring it back up.
  SendToClient(s.client.Control(main, MainControl::图形按钮3), BM_CLICK, 0, 0, "BM_CLICK");
  ASSERT_TRUE(WaitUntil([&] { return IsIconic(main); }));
  ShowWindowAsync(main, SW_RESTORE);
  // Restored once it is back at its place on the screen, not just un-iconic.
  ASSERT_TRUE(WaitUntil([&] {
    RECT r;
    return IsWindowVisible(main) && !IsIconic(main) && GetWindowRect(main, &r) && r.left >= 0 && r.top >= 0;
  }));
  ASSERT_TRUE(s.client.ClickControl(log));
  ASSERT_TRUE(WaitUntil([&] { return s.client.ListBoxItems(log).size() >= 2; }));
  std::vector<std::string> before = s.client.ListBoxItems(log);
  // Characters other than "c" and "C", then a key whose effect can be seen:
  // keys are handled in order, so once the selection has moved, every
  // character before it has been handled.
  for (const char* key : {"x", "1", "shift+a", "space", "period", "b", "shift+x", "d"}) ASSERT_TRUE(s.client.Key(key));
  LRESULT selected = SendToClient(log, LB_GETCURSEL, 0, 0, "LB_GETCURSEL");
  bool toTop = selected != 0;
  ASSERT_TRUE(s.client.Key(toTop ? "Home" : "End"));
  // Also ends as soon as the log has changed: a wrongly emptied log has no selection to move.
  ASSERT_TRUE(WaitUntil([&] {
    return SendToClient(log, LB_GETCURSEL, 0, 0, "LB_GETCURSEL") == (toTop ? 0 : static_cast<LRESULT>(before.size()) - 1) ||
           s.client.ListBoxItems(log) != before;
  }));
  EXPECT_EQ(s.client.ListBoxItems(log), before);
  ASSERT_TRUE(s.client.Key("c"));
  EXPECT_TRUE(WaitUntil([&] { return s.client.ListBoxItems(log).empty(); }));
  // A new line, then the capital letter.
  ASSERT_TRUE(s.server.SendPack("{\"code\":\"xyz\"}"));
  ASSERT_TRUE(WaitUntil([&] { return s.client.ListBoxItems(log).size() == 1; }));
  ASSERT_TRUE(s.client.Key("shift+c"));
  EXPECT_TRUE(WaitUntil([&] { return s.client.ListBoxItems(log).empty(); }));
  s.client.Screenshot("spine-main-window");
}

}  // namespace
