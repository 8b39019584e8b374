// Server texts that would break the windows or the log's file record: a
// reply of megabytes that is no JSON, one with its own line breaks, and a
// "msg" whose CR LF would forge a log line.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/e2e/support/session.h"
#include "ui/sms_list.h"

namespace {

struct BoxShown {
  RECT frame;
  std::string text;
};

// The information box of one pack that is no JSON: where it stands and what
// it says; OK pressed.
BoxShown ShowNonJson(const char* name, const std::string& body) {
  Session s(name, NextTestAddress());
  EXPECT_TRUE(s.Connected());
  EXPECT_TRUE(s.server.SendPack(body));
  HWND box = s.client.WaitForMessageBox();
  BoxShown shown = {};
  if (!box) {
    ADD_FAILURE() << "no box";
    return shown;
  }
  GetWindowRect(box, &shown.frame);
  shown.text = s.client.MessageBoxText(box);
  EXPECT_EQ(s.client.Text(box), "信息：");
  s.client.PressOk(box);
  EXPECT_TRUE(WaitUntil([&] { return s.client.MessageBoxCount() == 0; }));
  return shown;
}

void ExpectInsideTheWorkArea(const RECT& frame) {
  RECT work;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_GE(frame.left, work.left);
  EXPECT_GE(frame.top, work.top);
  EXPECT_LE(frame.right, work.right);
  EXPECT_LE(frame.bottom, work.bottom);
}

TEST(HostileText, FourMegabytesWithoutASpaceMakeABoxInsideTheWorkArea) {
  const std::string body(0x3FFFFF, 'z');
  BoxShown shown = ShowNonJson("box-4mb", body);
  ExpectInsideTheWorkArea(shown.frame);
  EXPECT_EQ(shown.text.rfind(std::string(64, 'z') + "\n" + std::string(64, 'z'), 0), 0u) << shown.text.substr(0, 200);
  EXPECT_NE(shown.text.find("…（共 4194303 字节）"), std::string::npos) << shown.text.substr(shown.text.size() - 60);
}

TEST(HostileText, ABoxKeepsTheTextsOwnLineBreaksAndShowsItsStart) {
  std::string body;
  for (int i = 0; body.size() < 200000; ++i) body += "line " + std::to_string(i) + " of a reply\r\n";
  BoxShown shown = ShowNonJson("box-lines", body);
  ExpectInsideTheWorkArea(shown.frame);
  EXPECT_EQ(shown.text.rfind("line 0 of a reply\nline 1 of a reply\n", 0), 0u) << shown.text.substr(0, 200);
  EXPECT_NE(shown.text.find("line 15 of a reply\n…（共 "), std::string::npos) << shown.text;
}

TEST(HostileText, AMsgWithLineBreaksAndControlBytesIsOneLineOfTheRecord) {
  Session s("forged", NextTestAddress());
  ASSERT_TRUE(s.Connected());
  ASSERT_TRUE(s.server.SendPack("{\"msg\":\"ok\\r\\n[上午 01:02:03]->[登陆成功]\\u001b[2J\\u0007\"}"));
  ASSERT_TRUE(s.server.SendPack("{\"msg\":\"after\"}"));
  ASSERT_TRUE(s.client.WaitForLogMessage(">[after]"));
  EXPECT_TRUE(s.client.WaitForLogMessage(">[ok  [上午 01:02:03]->[登陆成功] [2J ]"));
  EXPECT_EQ(Count(s.client.LogMessages(), ">[登陆成功]"), 0u);
  // The file itself: CR LF only at the ends of the lines, no other control byte.
  std::string record = ReadFileBytes(s.client.Folder() + "\\" + kLogMirrorFile);
  size_t lines = 0;
  for (size_t i = 0; i < record.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(record[i]);
    if (b == '\r') {
      ASSERT_LT(i + 1, record.size());
      EXPECT_EQ(record[i + 1], '\n') << "a CR alone at " << i;
      ++lines;
      ++i;
      continue;
    }
    EXPECT_FALSE(b < 0x20 || b == 0x7F) << "byte " << int(b) << " at " << i;
  }
  EXPECT_EQ(lines, s.client.LogHistory().size());
}

// The record after an abrupt end in the middle of a burst: whole lines, in
// the order logged, and every line of each row the list showed before the
// end (a row is shown only after its lines were logged; each line goes to
// the system as it is logged, none waits in a buffer of the program's).
TEST(HostileText, KilledMidBurstTheRecordHoldsEveryLineOfTheRowsShown) {
  Session s("killed", NextTestAddress());
  ASSERT_TRUE(s.Connected());
  HWND main = s.client.FindWindowOfClass(kMainWindowClass);
  HWND sms = s.client.Control(main, MainControl::超级列表框1);
  constexpr int kPushes = 100000;
  std::string burst;
  for (int i = 0; i < kPushes; ++i) {
    burst += ScriptedServer::Frame("{\"code\":\"receive\",\"pid\":\"1\",\"number\":\"2\",\"msg\":\"m" +
                                   std::to_string(i) + "\"}");
  }
  ASSERT_TRUE(s.server.SendRaw(burst));
  int shown = 0;
  ASSERT_TRUE(WaitUntil([&] { return (shown = s.client.ListViewCount(sms)) >= 500; }));
  DWORD pid = 0;
  GetWindowThreadProcessId(main, &pid);
  HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
  ASSERT_NE(process, nullptr);
  ASSERT_TRUE(TerminateProcess(process, 9));
  ASSERT_EQ(WaitForSingleObject(process, 10000), WAIT_OBJECT_0);
  CloseHandle(process);

  std::string record = ReadFileBytes(s.client.Folder() + "\\" + kLogMirrorFile);
  ASSERT_GE(record.size(), 2u);
  EXPECT_EQ(record.substr(record.size() - 2), "\r\n") << "a line cut short";
  std::vector<std::string> messages = s.client.LogMessages();
  size_t first = std::find(messages.begin(), messages.end(), ">[m0]") - messages.begin();
  ASSERT_GE(first, 1u);
  int rows = 0;
  for (size_t at = first - 1; at < messages.size(); ++rows) {
    SCOPED_TRACE(rows);
    ASSERT_EQ(messages[at++], kArrived);
    if (at < messages.size() && messages[at] == kRowsDroppedNotice) ++at;  // the row bound reached
    if (at == messages.size()) break;  // ended between the lines of a row
    ASSERT_EQ(messages[at++], ">[m" + std::to_string(rows) + "]");
  }
  EXPECT_GE(rows, shown);
  EXPECT_LT(rows, kPushes) << "the burst was over before the end: nothing shown by the test";
}

}  // namespace
