// The activity log in a real list box: the time stamp under the Chinese
// locale, the three-line rule, the scroll to the last line, and the mirror
// file that records every line.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "shell/activity_log.h"
#include "shell/log_history.h"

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
      {At(0, 5, 7), nullptr, "tt hh:mm:ss", "上午 12:05:07"},
      {At(12, 34, 56), nullptr, "tt hh:mm:ss", "下午 12:34:56"},
      {At(13, 0, 1), nullptr, "tt hh:mm:ss", "下午 01:00:01"},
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
    SetActivityLogClock(nullptr);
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

std::string TimeNow() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  char text[50] = {};
  GetTimeFormatA(0, 0, &now, "tt hh:mm:ss", text, sizeof text);
  return text;
}

SYSTEMTIME g_fixedMoment;
void WINAPI FixedClock(SYSTEMTIME* now) { *now = g_fixedMoment; }

TEST_F(ActivityLogTest, LineIsTheCurrentTimeThenTheMessage) {
  // A fixed clock taken back leaves the system's.
  SetActivityLogClock(&FixedClock);
  SetActivityLogClock(nullptr);
  // The time read just before and just after must agree for the line's time
  // to be known exactly; a second boundary in between is tried again.
  for (int attempt = 0; attempt < 5; ++attempt) {
    SendMessageA(list_, LB_RESETCONTENT, 0, 0);
    std::string before = TimeNow();
    AppendLog(" > [数据到达]....");
    std::string after = TimeNow();
    if (before != after) continue;
    ASSERT_EQ(Lines(), std::vector<std::string>{"[" + before + "]- > [数据到达]...."});
    return;
  }
  FAIL() << "the clock kept crossing a second";
}

// The line's time through the log's clock, at moments where the 12-hour
// picture and a 24-hour one differ; lines one after the other, each moment
// differing from the one before in one field only (or in none), each line
// with its own moment.
TEST_F(ActivityLogTest, LineTimeIsTwelveHourWithTheDesignator) {
  struct Case {
    SYSTEMTIME moment;
    const char* line;
  };
  const Case cases[] = {
      {At(15, 7, 9), "[下午 03:07:09]-a"},
      {At(3, 7, 9), "[上午 03:07:09]-a"},
      {At(3, 8, 9), "[上午 03:08:09]-a"},
      {At(3, 8, 9), "[上午 03:08:09]-a"},
      {At(3, 8, 10), "[上午 03:08:10]-a"},
      {At(0, 5, 7), "[上午 12:05:07]-a"},
  };
  SetActivityLogClock(&FixedClock);
  for (const Case& c : cases) {
    SendMessageA(list_, LB_RESETCONTENT, 0, 0);
    g_fixedMoment = c.moment;
    AppendLog("a");
    EXPECT_EQ(Lines(), std::vector<std::string>{c.line});
  }
  SetActivityLogClock(nullptr);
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

// A held log, shown at the end of a drain, leaves the list box as adding its
// lines one by one would have: each case runs both ways on fresh list boxes.
TEST_F(ActivityLogTest, AHeldLogShowsWhatAddingItsLinesOneByOneWouldHaveLeft) {
  struct Case {
    int before;     // lines added before the drains
    bool cleared;   // then the user's "C"
    std::vector<int> drains;  // lines of each held drain
  };
  std::vector<Case> cases;
  for (int before = 0; before <= 3; ++before) {
    for (int lines = 1; lines <= 7; ++lines) cases.push_back({before, false, {lines}});
  }
  cases.push_back({2, true, {2}});
  cases.push_back({3, true, {4}});
  cases.push_back({1, false, {2, 1, 5}});
  cases.push_back({2, true, {1, 3, 3}});
  // A list box two lines high: where it is scrolled shows too.
  SetWindowPos(list_, nullptr, 0, 0, 400, 2 * static_cast<int>(SendMessageA(list_, LB_GETITEMHEIGHT, 0, 0)),
               SWP_NOMOVE | SWP_NOZORDER);
  auto run = [&](const Case& c, bool held) {
    SetActivityLogListBox(nullptr);
    SendMessageA(list_, LB_RESETCONTENT, 0, 0);
    SetActivityLogListBox(list_);
    int line = 0;
    for (int i = 0; i < c.before; ++i) AppendLog(std::to_string(++line));
    if (c.cleared) ClearActivityLog();
    for (int lines : c.drains) {
      std::vector<std::string> beforeDrain = Messages();
      if (held) HoldActivityLog();
      for (int i = 0; i < lines; ++i) AppendLog(std::to_string(++line));
      if (held) {
        EXPECT_EQ(Messages(), beforeDrain);  // nothing shows while held
        FlushActivityLog();
      }
    }
    std::vector<std::string> shown = Messages();
    shown.push_back("top " + std::to_string(SendMessageA(list_, LB_GETTOPINDEX, 0, 0)));
    return shown;
  };
  for (const Case& c : cases) {
    std::string name = std::to_string(c.before) + (c.cleared ? " C" : "") + " then";
    for (int lines : c.drains) name += " " + std::to_string(lines);
    SCOPED_TRACE(name);
    std::vector<std::string> oneByOne = run(c, false);
    EXPECT_EQ(run(c, true), oneByOne);
  }
}

// Every line the list box was given, in the history too, numbered: the
// three-line rule and a hold leave it alone.
TEST_F(ActivityLogTest, TheHistoryKeepsEveryLineTheListBoxLost) {
  const LogHistory& history = ActivityLogHistory();
  std::uint64_t before = history.End();
  int told = 0;
  static int* s_told = nullptr;
  s_told = &told;
  SetActivityLogWatcher([] { ++*s_told; });
  for (int i = 0; i < 5; ++i) AppendLog("line " + std::to_string(i));
  EXPECT_EQ(told, 5);  // once per line that reached the list box
  HoldActivityLog();
  for (int i = 5; i < 9; ++i) AppendLog("line " + std::to_string(i));
  EXPECT_EQ(told, 5);  // held: not yet
  FlushActivityLog();
  EXPECT_EQ(told, 6);  // once for the hold's four
  SetActivityLogWatcher(nullptr);
  AppendLog("line 9");
  EXPECT_EQ(told, 6);
  ASSERT_EQ(history.End() - before, 10u);
  for (int i = 0; i < 10; ++i) {
    const std::string& line = history.Line(before + static_cast<std::uint64_t>(i));
    EXPECT_EQ(line.substr(line.find("]-") + 2), "line " + std::to_string(i));
  }
  EXPECT_EQ(Messages(), std::vector<std::string>{"line 9"});
}

TEST_F(ActivityLogTest, WithoutAListBoxLinesAreDropped) {
  SetActivityLogListBox(nullptr);
  AppendLog("lost");
  SetActivityLogListBox(list_);
  EXPECT_TRUE(Lines().empty());
}

// ---- the mirror file

class ActivityLogMirrorTest : public ActivityLogTest {
 protected:
  void SetUp() override {
    ActivityLogTest::SetUp();
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    folder_ = std::string(temp) + "mosun-mirror-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(folder_.c_str(), nullptr);
    CreateDirectoryA((folder_ + "\\日志").c_str(), nullptr);
    settings_ = folder_ + "\\user配置.ini";
  }
  void TearDown() override {
    CloseActivityLogMirror();
    DeleteFileA(settings_.c_str());
    DeleteFileA((folder_ + "\\日志\\活动.log").c_str());
    DeleteFileA((folder_ + "\\log.txt").c_str());
    RemoveDirectoryA((folder_ + "\\日志").c_str());
    RemoveDirectoryA(folder_.c_str());
    ActivityLogTest::TearDown();
  }

  void Settings(const std::string& text) {
    FILE* f = std::fopen(settings_.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }

  std::string FileBytes(const std::string& name) {
    std::string bytes;
    FILE* f = std::fopen((folder_ + "\\" + name).c_str(), "rb");
    if (!f) return "<none>";
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    std::fclose(f);
    return bytes;
  }

  std::string folder_;
  std::string settings_;
};

TEST_F(ActivityLogMirrorTest, EveryLineIsAppendedWithCrLfAlsoThoseTheListEmptiedAgain) {
  Settings("[login]\r\nusername=a\r\n[diagnostics]\r\nlogfile=日志\\活动.log\r\n");
  {
    FILE* f = std::fopen((folder_ + "\\日志\\活动.log").c_str(), "wb");
    std::fputs("earlier\r\n", f);
    std::fclose(f);
  }
  ASSERT_TRUE(OpenActivityLogMirror(settings_));
  std::string expected = "earlier\r\n";
  for (const char* message : {"1", "2", "3", ">[登陆成功]", "5"}) {
    std::string before = TimeNow();
    AppendLog(message);
    // Read back at once: nothing waits in a buffer of the program's.
    std::string bytes = FileBytes("日志\\活动.log");
    std::string line = bytes.substr(expected.size());
    EXPECT_TRUE(line == "[" + before + "]-" + message + "\r\n" || line == "[" + TimeNow() + "]-" + message + "\r\n")
        << line;
    expected = bytes;
  }
  EXPECT_EQ(Messages(), (std::vector<std::string>{">[登陆成功]", "5"}));  // the list itself keeps its rule
  CloseActivityLogMirror();
  AppendLog("after");
  EXPECT_EQ(FileBytes("日志\\活动.log"), expected);
}

TEST_F(ActivityLogMirrorTest, WithoutTheSettingOrWithARefusedNameNothingIsWritten) {
  for (const char* settings : {"[login]\r\nusername=a\r\n", "[diagnostics]\r\nlogfile=\r\n",
                               "[diagnostics]\r\nlogfile=..\\log.txt\r\n"}) {
    Settings(settings);
    EXPECT_FALSE(OpenActivityLogMirror(settings_)) << settings;
    AppendLog("x");
  }
  EXPECT_EQ(FileBytes("log.txt"), "<none>");
  // A folder that does not exist is not made.
  Settings("[diagnostics]\r\nlogfile=missing\\log.txt\r\n");
  EXPECT_FALSE(OpenActivityLogMirror(settings_));
}

TEST(MirrorFileName, StaysInsideTheProgramsFolder) {
  struct Case {
    const char* name;
    bool accepted;
  };
  const Case cases[] = {
      {"log.txt", true},
      {"日志\\活动.log", true},
      {"logs/a.log", true},
      {"乗", true},          // its second byte is a backslash's
      {"乗\\乗.log", true},
      {"", false},
      {"..\\log.txt", false},
      {"logs\\..\\..\\log.txt", false},
      {"./log.txt", false},
      {"...", false},
      {"\\log.txt", false},
      {"/log.txt", false},
      {"\\\\server\\share\\log.txt", false},
      {"C:\\log.txt", false},
      {"C:log.txt", false},
      {"log.txt:stream", false},
      {"logs\\\\a.log", false},
      {"logs\\", false},
      {"log.", false},
      {"log ", false},
      {"a*.log", false},
      {"a?.log", false},
      {"a\"b", false},
      {"a<b", false},
      {"a|b", false},
      {"a\tb", false},
      {"NUL", false},
      {"nul.txt", false},
      {"logs\\con", false},
      {"COM1.log", false},
      {"lpt9", false},
      {"CONOUT$", false},
      {"COM0.log", true},
      {"console.log", true},
  };
  for (const Case& c : cases) EXPECT_EQ(MirrorFileNameAccepted(c.name), c.accepted) << c.name;
}


// The history's bounds, small here; "中文字" are two bytes each in GBK, and
// "…" too.
TEST(LogHistory, KeepsTheNewestLinesWithinItsLinesAndBytesAndCutsLongLinesAtACharacter) {
  struct Case {
    const char* name;
    std::size_t maxLines, maxBytes, longest;
    std::vector<std::string> added;
    std::uint64_t begin;
    std::vector<std::string> kept;
  };
  const Case cases[] = {
      {"lines", 3, 1000, 100, {"a0", "a1", "a2", "a3", "a4"}, 2, {"a2", "a3", "a4"}},
      {"bytes", 100, 10, 100, {"aaaa", "bbbb", "cccc"}, 1, {"bbbb", "cccc"}},
      {"bytes exactly", 100, 12, 100, {"aaaa", "bbbb", "cccc"}, 0, {"aaaa", "bbbb", "cccc"}},
      {"a line longer than all bytes stays alone", 100, 4, 100, {"aa", "bbbbbb"}, 1, {"bbbbbb"}},
      {"long line as long as allowed", 10, 1000, 8, {"ab中文字"}, 0, {"ab中文字"}},
      {"cut before a double-byte character", 10, 1000, 8, {"abc中文字"}, 0, {"abc中…"}},
      {"cut of single bytes", 10, 1000, 8, {"abcdefghij"}, 0, {"abcdef…"}},
  };
  for (const Case& c : cases) {
    LogHistory history(c.maxLines, c.maxBytes, c.longest);
    std::size_t bytes = 0;
    for (const std::string& line : c.added) history.Add(line);
    EXPECT_EQ(history.End(), c.added.size()) << c.name;
    EXPECT_EQ(history.Begin(), c.begin) << c.name;
    std::vector<std::string> kept;
    for (std::uint64_t n = history.Begin(); n < history.End(); ++n) {
      kept.push_back(history.Line(n));
      bytes += kept.back().size();
    }
    EXPECT_EQ(kept, c.kept) << c.name;
    EXPECT_EQ(history.Bytes(), bytes) << c.name;
  }
}

// The run's own bounds with lines long enough that the bytes bind first.
TEST(LogHistory, TheRunsHistoryStaysWithinFourMebibytes) {
  LogHistory history(kLogHistoryLines, kLogHistoryBytes, kLogHistoryLineBytes);
  const std::string line(999, 'x');
  for (int i = 0; i < 20000; ++i) history.Add(std::to_string(i % 10) + line);
  EXPECT_LE(history.Bytes(), kLogHistoryBytes);
  EXPECT_GT(history.Bytes() + 1000, kLogHistoryBytes);  // no more left out than needed
  EXPECT_EQ(history.End() - history.Begin(), kLogHistoryBytes / 1000);
  EXPECT_EQ(history.Line(history.End() - 1), "9" + line);
  history.Add(std::string(5000, 'y'));
  const std::string& cut = history.Line(history.End() - 1);
  EXPECT_LE(cut.size(), kLogHistoryLineBytes);
  EXPECT_EQ(cut.substr(cut.size() - 2), "…");
}

}  // namespace
