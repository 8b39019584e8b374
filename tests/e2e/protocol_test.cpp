// Replies reaching the real client: the request at start, information boxes
// holding back later messages, and the cut at a zero byte.
#include <gtest/gtest.h>

#include "tests/e2e/support/session.h"
#include "ui/control_ids.h"

namespace {

TEST(Protocol, TheRequestAtStartIsExactlyTheProjectListOrNothing) {
  Session s("pall", NextTestAddress());
  ASSERT_TRUE(s.Connected());
  // A reply round trip: by then anything sent at start has arrived.
  ASSERT_TRUE(s.server.SendPack("{\"code\":\"xyz\"}"));
  ASSERT_TRUE(s.client.WaitForLogMessage(kArrived));
  std::string received = s.server.ReceivedBytes();
  // The request goes out before the connection is up and is normally lost.
  if (!received.empty()) {
    EXPECT_EQ(received, std::string("\x0F\x00\xC0\xFF", 4) + "{\"code\":\"pall\"}");
  }
}

// The log holds three lines at most and is emptied before a fourth, so lines
// written in one burst can be gone before anyone sees them: the line count
// after `lines` more lines, starting from `count`.
size_t CountAfter(size_t count, int lines) {
  for (int i = 0; i < lines; ++i) count = count >= 3 ? 1 : count + 1;
  return count;
}

TEST(Protocol, NonJsonIsShownWholeAndHoldsBackLaterMessagesUntilOk) {
  Session s("hello", NextTestAddress());
  ASSERT_TRUE(s.Connected());
  ASSERT_TRUE(s.server.SendPack("hello"));
  HWND box = s.client.WaitForMessageBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(s.client.MessageBoxText(box), "hello");
  EXPECT_EQ(s.client.Text(box), "信息：");
  // While the box is open the log stands still. Harmless packs first, as many
  // as make ">[a]" open a fresh log, so that after OK the log ends as
  // ">[a]", " > [数据到达]....", ">[b]": both in view, in order.
  HWND log = s.client.Control(s.client.FindWindowOfClass(kMainWindowClass), MainControl::列表框_输出);
  size_t shown = s.client.ListBoxItems(log).size();
  int padding = 0;
  while (CountAfter(shown, padding + 1) != 3) ++padding;
  for (int i = 0; i < padding; ++i) ASSERT_TRUE(s.server.SendPack("{\"code\":\"xyz\"}"));
  ASSERT_TRUE(s.server.SendPack("{\"msg\":\"a\"}"));
  ASSERT_TRUE(s.server.SendPack("{\"msg\":\"b\"}"));
  // Give the messages every chance to (wrongly) get through before looking.
  Sleep(1500);
  EXPECT_EQ(s.client.ListBoxItems(log).size(), shown);
  EXPECT_EQ(Count(s.client.LogMessages(), ">[a]"), 0u);
  s.client.PressOk(box);
  ASSERT_TRUE(s.client.WaitForLogMessage(">[b]"));
  std::vector<std::string> lines = s.client.ListBoxItems(log);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("]->[a]"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("]- > [数据到达]...."), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("]->[b]"), std::string::npos) << lines[2];
}

TEST(Protocol, TextEndsAtTheFirstZeroByte) {
  Session s("zero", NextTestAddress());
  ASSERT_TRUE(s.Connected());
  ASSERT_TRUE(s.server.SendPack(std::string("{\"msg\":\"hi\"}\0junk", 17)));
  EXPECT_TRUE(s.client.WaitForLogMessage(">[hi]"));
  // The junk after the zero would have made the text invalid JSON and shown a box.
  EXPECT_EQ(s.client.FindWindowOfClass("#32770"), nullptr);
}

}  // namespace
