// Replies reaching the real client: the request at start, information boxes
// holding back later messages, and the cut at a zero byte.
#include <gtest/gtest.h>

#include "tests/e2e/support/session.h"
#include "ui/control_ids.h"

namespace {

TEST(Protocol, TheRequestAtStartIsExactlyTheProjectListOnce) {
  Session s("pall", NextTestAddress());
  ASSERT_TRUE(s.Connected());
  // A reply round trip: by then anything sent at start or at the connection
  // has arrived.
  ASSERT_TRUE(s.server.SendPack("{\"code\":\"xyz\"}"));
  ASSERT_TRUE(s.client.WaitForLogMessage(kArrived));
  EXPECT_EQ(s.server.ReceivedBytes(), std::string("\x0F\x00\xC0\xFF", 4) + "{\"code\":\"pall\"}");
}

// The log holds three lines at most and is emptied before a fourth, so lines
// written in one burst can be gone before anyone sees them: the line count
// after `lines` more lines, starting from `count`.
size_t CountAfter(size_t count, int lines) {
  for (int i = 0; i < lines; ++i) count = count >= 3 ? 1 : count + 1;
  return count;
}

// The information box of a pack that is not JSON, up over the client; null
// when it does not come.
HWND OpenHelloBox(Session& s) {
  if (!s.Connected() || !s.server.SendPack("hello")) return nullptr;
  return s.client.WaitForMessageBox();
}

TEST(Protocol, NonJsonIsShownWholeAndHoldsBackLaterMessagesUntilOk) {
  Session s("hello", NextTestAddress());
  HWND box = OpenHelloBox(s);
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
  ASSERT_TRUE(s.server.WaitForClientClose());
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

// A server that floods while an information box holds the reactions back:
// the client keeps a bounded queue for its window and hangs up past it,
// instead of copying packs until its 32-bit address space runs out.
TEST(Protocol, AFloodWhileABoxIsOpenEndsTheConnectionAndTheClientLivesOn) {
  Session s("flood", NextTestAddress());
  HWND box = OpenHelloBox(s);
  ASSERT_NE(box, nullptr);
  // 2.4 GB if it were all taken: more than the client's address space.
  const std::string harmless = "{\"code\":\"xyz\"}";
  const std::string pack = harmless + std::string(0x3FFFFF - harmless.size(), ' ');
  int sent = 0;
  while (sent < 600 && s.server.SendPack(pack)) ++sent;
  ASSERT_TRUE(s.server.WaitForClientClose());
  EXPECT_LT(sent, 600);
  ASSERT_TRUE(s.client.Running());
  s.client.PressOk(box);
  EXPECT_TRUE(s.client.WaitForLogMessage(kClosed)) << s.Log();
  EXPECT_TRUE(s.client.Running());
}

}  // namespace
