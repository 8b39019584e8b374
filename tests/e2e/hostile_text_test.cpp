// Server texts that would break the windows or the log's file record: a
// reply of megabytes that is no JSON, one with its own line breaks, and a
// "msg" whose CR LF would forge a log line.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/support/session.h"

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

}  // namespace
