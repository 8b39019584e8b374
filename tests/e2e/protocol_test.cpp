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
  // as leave two lines after the line of ">[a]"'s arrival, so that after OK the
  // log ends in a fresh view: the arrival of ">[b]", ">[b]" and the close.
  HWND log = s.client.Control(s.client.FindWindowOfClass(kMainWindowClass), MainControl::列表框_输出);
  std::vector<std::string> shown = s.client.ListBoxItems(log);
  ASSERT_FALSE(shown.empty());
  int padding = 0;
  while (CountAfter(shown.size(), padding + 1) != 2) ++padding;
  for (int i = 0; i < padding; ++i) ASSERT_TRUE(s.server.SendPack("{\"code\":\"xyz\"}"));
  ASSERT_TRUE(s.server.SendPack("{\"msg\":\"a\"}"));
  ASSERT_TRUE(s.server.SendPack("{\"msg\":\"b\"}"));
  // Once the client has closed its end, its library has posted the wake-up
  // of every pack. A message posted after them goes through the box's loop
  // after them: when its effect shows, they have had their chance.
  s.server.CloseConnection();
  ASSERT_TRUE(WaitForConnectionsTo(s.server.Address(), 5555));
  LRESULT mark = SendToClient(log, LB_GETCURSEL, 0, 0, "LB_GETCURSEL") == 0 ? -1 : 0;  // -1: no selection
  PostMessageW(log, LB_SETCURSEL, static_cast<WPARAM>(mark), 0);
  ASSERT_TRUE(WaitUntil([&] { return SendToClient(log, LB_GETCURSEL, 0, 0, "LB_GETCURSEL") == mark; }));
  EXPECT_EQ(s.client.ListBoxItems(log), shown);
  EXPECT_EQ(Count(s.client.LogMessages(), kArrived), 1u) << s.Log();
  s.client.PressOk(box);
  ASSERT_TRUE(s.client.WaitForLogMessage(kClosed));
  std::vector<std::string> messages = s.client.LogMessages();
  auto hello = std::find(messages.begin(), messages.end(), kArrived);
  std::vector<std::string> expected(static_cast<size_t>(padding), kArrived);
  for (const char* line : {kArrived, ">[a]", kArrived, ">[b]", kClosed}) expected.push_back(line);
  EXPECT_EQ(std::vector<std::string>(hello + 1, messages.end()), expected) << s.Log();
  std::vector<std::string> lines = s.client.ListBoxItems(log);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("]- > [数据到达]...."), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("]->[b]"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("]- > [与服务器连接中断]...."), std::string::npos) << lines[2];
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
