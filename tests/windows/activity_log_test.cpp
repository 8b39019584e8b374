// The activity log in a real list box: the time stamp under the Chinese
// locale, the three-line rule and the scroll to the last line.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "shell/activity_log.h"

namespace {

SYSTEMTIME At(WORD hour, WORD minute, WORD second) {
  SYSTEMTIME moment = {};
  moment.wYear = 2026;
  moment.wMonth = 12;
  moment.wDay = 22;
  moment.wHour = hour;
  moment.wMinute = minute;
  moment.wSecond = second;
  return moment;
}

TEST(FormatDateTime, TimePictureUnderTheChineseLocale) {
  struct Case {
    SYSTEMTIME moment;
    const char* date;
    const char* time;
    const char* expected;
  };
  const Case cases[] = {
      {At(15, 7, 9), nullptr, "tt hh:mm:ss", "下午 03:07:09"},
      {At(0, 0, 0), nullptr, "tt hh:mm:ss", "上午 12:00:00"},
      {At(11, 59, 59), nullptr, "tt hh:mm:ss", "上午 11:59:59"},
      {At(15, 7, 9), nullptr, "hh", ""},         // fewer than 3 bytes: absent
      {At(15, 7, 9), "yyyy", nullptr, "2026"},    // the date part alone
      {At(15, 7, 9), "yyyy", "HH:mm", "202615:07"},  // date, then time, nothing between
      {At(15, 7, 9), "yy", "HH:mm", "15:07"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDateTime(c.moment, c.date, c.time), c.expected) << c.expected;
}

class ActivityLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    list_ = CreateWindowExA(0, "LISTBOX", "", WS_POPUP | WS_VISIBLE | LBS_NOINTEGRALHEIGHT | WS_VSCROLL, 0, 0, 400,
                            60, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(list_, nullptr);
    SetActivityLogListBox(list_);
  }
  void TearDown() override {
    SetActivityLogListBox(nullptr);
    DestroyWindow(list_);
  }

  std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    int count = static_cast<int>(SendMessageA(list_, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      char text[256] = {};
      SendMessageA(list_, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
      lines.push_back(text);
    }
    return lines;
  }

  // The message part of each line, after the time stamp.
  std::vector<std::string> Messages() {
    std::vector<std::string> messages;
    for (const std::string& line : Lines()) messages.push_back(line.substr(line.find("]-") + 2));
    return messages;
  }

  HWND list_ = nullptr;
};

TEST_F(ActivityLogTest, LineIsTimeStampThenMessage) {
  AppendLog(" > [数据到达]....");
  std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  const std::string& line = lines[0];
  // "[上午 hh:mm:ss]-" or "[下午 hh:mm:ss]-": 1 + 4 + 1 + 8 + 2 bytes.
  ASSERT_EQ(line.size(), 16 + std::string(" > [数据到达]....").size());
  EXPECT_EQ(line[0], '[');
  std::string designator = line.substr(1, 4);
  EXPECT_TRUE(designator == "上午" || designator == "下午") << line;
  EXPECT_EQ(line[5], ' ');
  EXPECT_EQ(line[8], ':');
  EXPECT_EQ(line[11], ':');
  EXPECT_EQ(line.substr(14), "]- > [数据到达]....");
}

TEST_F(ActivityLogTest, FourthLineStandsAloneAndSoDoesTheSeventh) {
  const std::vector<std::vector<std::string>> expectedAfter = {
      {"1"}, {"1", "2"}, {"1", "2", "3"}, {"4"}, {"4", "5"}, {"4", "5", "6"}, {"7"},
  };
  for (size_t i = 0; i < expectedAfter.size(); ++i) {
    AppendLog(std::to_string(i + 1));
    EXPECT_EQ(Messages(), expectedAfter[i]) << "after line " << i + 1;
  }
}

TEST_F(ActivityLogTest, ScrollsToTheLastLine) {
  // A list box one line high: the last line must be the one in view.
  SetWindowPos(list_, nullptr, 0, 0, 400, 20, SWP_NOMOVE | SWP_NOZORDER);
  AppendLog("a");
  AppendLog("b");
  AppendLog("c");
  EXPECT_EQ(SendMessageA(list_, LB_GETTOPINDEX, 0, 0), 2);
}

TEST_F(ActivityLogTest, WithoutAListBoxLinesAreDropped) {
  SetActivityLogListBox(nullptr);
  AppendLog("lost");
  SetActivityLogListBox(list_);
  EXPECT_TRUE(Lines().empty());
}

}  // namespace
