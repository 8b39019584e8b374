// The whole log on demand, with real input at the X level: the three-line log
// opens a window of every line logged this run, which follows the log while
// open, copies its selected lines and closes with Esc, MainWindow staying.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "shell/log_history.h"
#include "skinengine/skin_file.h"
#include "tests/e2e/support/answer_probe.h"
#include "tests/e2e/support/session.h"
#include "ui/control_ids.h"
#include "ui/log_window.h"
#include "tests/windows/support/skin_gallery.h"

namespace {

using MainControl::列表框_输出;

struct LogSession : Session {
  explicit LogSession(const char* name) : Session(name, NextTestAddress()) {}

  bool Ready() {
    main = LoggedIn();
    log = main ? client.Control(main, 列表框_输出) : nullptr;
    return log != nullptr;
  }
  // Each "msg" logs a line of its own (after the arrival's line).
  bool Say(const std::string& text) {
    return server.SendPack("{\"msg\":\"" + text + "\"}") && client.WaitForLogMessage(">[" + text + "]");
  }
  POINT LogMiddle() {
    RECT r;
    GetWindowRect(log, &r);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  bool DoubleClickLog() {
    POINT at = LogMiddle();
    return client.XRun("mousemove " + std::to_string(at.x) + " " + std::to_string(at.y)) &&
           client.XRun("sleep 0.2") && client.XRun("click --repeat 2 --delay 120 1");
  }
  HWND LogWindow() { return client.FindWindowOfClass(kLogWindowClass); }
  // Enter on the log, focused by a click.
  HWND OpenByEnter() {
    return client.ClickControl(log) && client.Key("Return") ? WaitForLogWindow() : nullptr;
  }
  HWND WaitForLogWindow() {
    HWND window = client.WaitForWindow(kLogWindowClass, 10);
    return window && WaitUntil([&] { return IsWindowVisible(window) != FALSE; }) ? window : nullptr;
  }
  std::vector<std::string> Lines(HWND window) {
    return client.ListBoxItems(client.Control(window, LogControl::列表框_日志));
  }
  // The log's tip, when shown.
  HWND Tip() {
    for (HWND tip : client.WindowsOfClass("tooltips_class32")) {
      if (IsWindowVisible(tip) && client.Text(tip) == kLogTipText) return tip;
    }
    return nullptr;
  }
  bool TipShown() { return Tip() != nullptr; }

  HWND main = nullptr;
  HWND log = nullptr;
};

// The program's skin's colour as the screen shows it (0x00RRGGBB).
std::uint32_t SkinPixel(SkinColour colour) {
  std::vector<unsigned char> bytes = SkinBytes(30);
  Skin skin;
  if (!ParseSkin(bytes.data(), bytes.size(), skin)) return 0xFF000000;  // no colour of the screen's
  return AsPixel(skin.Colour(colour));
}

// The screen's pixel at a point of the window's client area.
std::uint32_t ClientPixel(HWND window, int x, int y) {
  RECT frame;
  GetWindowRect(window, &frame);
  POINT origin = {0, 0};
  ClientToScreen(window, &origin);
  std::vector<std::uint32_t> pixels = ScreenPixels(window);
  size_t at = static_cast<size_t>(origin.y - frame.top + y) * static_cast<size_t>(frame.right - frame.left) +
              static_cast<size_t>(origin.x - frame.left + x);
  return at < pixels.size() ? pixels[at] : 0xFF000000;
}

// Packs of "msg" PREFIX0, PREFIX1, ... in one piece.
std::string Burst(const std::string& prefix, int packs) {
  std::string burst;
  for (int i = 0; i < packs; ++i) burst += ScriptedServer::Frame("{\"msg\":\"" + prefix + std::to_string(i) + "\"}");
  return burst;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\r\n";
  return all;
}

TEST(LogWindow, ADoubleClickListsEveryLineOfTheRunAndTheWindowFollowsTheLog) {
  LogSession s("logwin-open");
  ASSERT_TRUE(s.Ready());
  for (const char* text : {"第一行", "second", "第三行", "fourth", "fifth"}) ASSERT_TRUE(s.Say(text));
  // The three-line log lost the first ones long ago.
  std::vector<std::string> shortLog = s.client.ListBoxItems(s.log);
  ASSERT_LE(shortLog.size(), 3u);
  for (const std::string& line : shortLog) EXPECT_EQ(line.find(">[第一行]"), std::string::npos);

  // The tip says how, once the pointer rests on the log; the double-click
  // made where it shows reaches the log.
  POINT at = s.LogMiddle();
  ASSERT_TRUE(s.client.XRun("mousemove " + std::to_string(at.x) + " " + std::to_string(at.y)));
  EXPECT_TRUE(WaitUntil([&] { return s.TipShown(); }, 10)) << "no tip \"" << kLogTipText << "\"";
  ASSERT_TRUE(s.DoubleClickLog());
  HWND window = s.WaitForLogWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(GetWindow(window, GW_OWNER), s.main);
  EXPECT_EQ(s.Lines(window), s.client.LogHistory());
  EXPECT_EQ(Count(s.client.LogMessages(), ">[第一行]"), 1u);

  // A line logged while it is open joins it, newest last.
  ASSERT_TRUE(s.Say("后来的一行"));
  EXPECT_TRUE(WaitUntil([&] { return s.Lines(window) == s.client.LogHistory(); }))
      << s.Lines(window).size() << " lines shown, " << s.client.LogHistory().size() << " logged";
  EXPECT_NE(s.Lines(window).back().find(">[后来的一行]"), std::string::npos);

  // A second double-click brings the same window forward.
  SetForegroundWindow(s.main);
  ASSERT_TRUE(s.DoubleClickLog());
  EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == window; }, 10));
  EXPECT_EQ(s.client.WindowsOfClass(kLogWindowClass).size(), 1u);

  // Selected lines copy with Ctrl+C: all (Home, then Shift+End), then one.
  HWND list = s.client.Control(window, LogControl::列表框_日志);
  ASSERT_TRUE(s.client.ClickControl(list));
  std::vector<std::string> lines = s.Lines(window);
  ASSERT_TRUE(SetClipboardText("marker"));
  ASSERT_TRUE(s.client.Key("Home") && s.client.Key("shift+End") && s.client.Key("ctrl+c"));
  EXPECT_TRUE(WaitUntil([&] { return ClipboardText() == Joined(lines); })) << ClipboardText();
  ASSERT_TRUE(s.client.Key("Home") && s.client.Key("ctrl+c"));
  EXPECT_TRUE(WaitUntil([&] { return ClipboardText() == lines.front() + "\r\n"; })) << ClipboardText();

  // Esc closes it and nothing more: MainWindow stays.
  ASSERT_TRUE(s.client.Key("Escape"));
  EXPECT_TRUE(WaitUntil([&] { return s.LogWindow() == nullptr; }));
  ASSERT_TRUE(s.Say("still here"));
  EXPECT_TRUE(IsWindowVisible(s.main));
  EXPECT_TRUE(s.client.Running());
}

TEST(LogWindow, EnterOnTheLogOpensItAndEscClosesOnlyIt) {
  LogSession s("logwin-enter");
  ASSERT_TRUE(s.Ready());
  // Esc, and the system's Alt+F4, each close only the window they reach.
  for (const char* keys : {"Escape", "alt+F4"}) {
    SCOPED_TRACE(keys);
    HWND window = s.OpenByEnter();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(s.Lines(window), s.client.LogHistory());
    ASSERT_TRUE(s.client.WaitForFocus(s.client.Control(window, LogControl::列表框_日志)));
    ASSERT_TRUE(s.client.Key(keys));
    EXPECT_TRUE(WaitUntil([&] { return s.LogWindow() == nullptr; }));
    // The key went no further: MainWindow, which Esc would end, is still there.
    s.client.XRun("sleep 0.5");
    EXPECT_TRUE(IsWindow(s.main) && IsWindowVisible(s.main));
    EXPECT_TRUE(s.client.Running());
  }
}

// 12,000 "msg" packs in one burst log 24,000 lines; Esc closes the window
// while the drain is adding them. Opened again, it holds the last 10,000.
TEST(LogWindow, ClosedWhileABurstIsLoggedAndBoundedToTheLastLines) {
  LogSession s("logwin-burst");
  ASSERT_TRUE(s.Ready());
  HWND window = s.OpenByEnter();
  ASSERT_NE(window, nullptr);
  size_t before = s.Lines(window).size();
  constexpr int kPacks = 12000;
  ASSERT_TRUE(s.server.SendRaw(Burst("L", kPacks)));
  HWND filling = s.client.Control(window, LogControl::列表框_日志);
  WaitUntil([&] { return SendToClient(filling, LB_GETCOUNT, 0, 0, "LB_GETCOUNT") > static_cast<LRESULT>(before); });
  ASSERT_TRUE(s.client.Key("Escape"));
  const std::string last = ">[L" + std::to_string(kPacks - 1) + "]";
  ASSERT_TRUE(s.client.WaitForLogMessage(last, 120));
  EXPECT_TRUE(WaitUntil([&] { return s.LogWindow() == nullptr; }));
  EXPECT_TRUE(IsWindowVisible(s.main));

  window = s.OpenByEnter();
  ASSERT_NE(window, nullptr);
  std::vector<std::string> history = s.client.LogHistory();
  ASSERT_GT(history.size(), kLogHistoryLines);
  std::vector<std::string> kept(history.end() - kLogHistoryLines, history.end());
  std::vector<std::string> lines = s.Lines(window);
  EXPECT_EQ(lines.size(), kLogHistoryLines);
  EXPECT_TRUE(lines == kept) << "first shown " << (lines.empty() ? "" : lines.front()) << ", first kept "
                             << kept.front();
  // Opened on the newest line, with the skin's scroll bar: its track,
  // below the upper arrow and far above the thumb at the bottom.
  HWND list = s.client.Control(window, LogControl::列表框_日志);
  RECT inside;
  GetClientRect(window, &inside);
  int rows = static_cast<int>(inside.bottom / SendToClient(list, LB_GETITEMHEIGHT, 0, 0, "LB_GETITEMHEIGHT"));
  EXPECT_GE(SendToClient(list, LB_GETTOPINDEX, 0, 0, "LB_GETTOPINDEX") + rows, static_cast<LRESULT>(kLogHistoryLines));
  int arrow = GetSystemMetrics(SM_CYVSCROLL);
  int trackX = inside.right - GetSystemMetrics(SM_CXVSCROLL) / 2;
  EXPECT_TRUE(WaitUntil([&] { return ClientPixel(window, trackX, arrow + 6) == SkinPixel(SkinColour::ScrollTrack); }, 10))
      << std::hex << ClientPixel(window, trackX, arrow + 6) << " where the skin's track has "
      << SkinPixel(SkinColour::ScrollTrack);

  // Lines logged while it is open push the oldest out of it; a view the
  // user scrolled up (about 1,000 lines above the newest) keeps showing the
  // same lines meanwhile.
  ASSERT_TRUE(s.client.Key("End") && s.client.XRun("key --clearmodifiers --repeat 40 --delay 20 Prior"));
  ASSERT_TRUE(s.client.XRun("sleep 0.3"));
  auto top = [&] { return SendToClient(list, LB_GETTOPINDEX, 0, 0, "LB_GETTOPINDEX"); };
  ASSERT_LT(top() + rows + 500, static_cast<LRESULT>(kLogHistoryLines));
  const std::string topLine = s.Lines(window)[static_cast<size_t>(top())];
  ASSERT_TRUE(s.server.SendRaw(Burst("M", 700)));
  ASSERT_TRUE(s.client.WaitForLogMessage(">[M699]", 60));
  EXPECT_TRUE(WaitUntil([&] {
    history = s.client.LogHistory();
    return SendToClient(list, LB_GETCOUNT, 0, 0, "LB_GETCOUNT") == static_cast<LRESULT>(kLogHistoryLines) &&
           s.Lines(window).back() == history.back();
  }));
  kept.assign(history.end() - kLogHistoryLines, history.end());
  EXPECT_TRUE(s.Lines(window) == kept);
  EXPECT_EQ(s.Lines(window)[static_cast<size_t>(top())], topLine);
  EXPECT_TRUE(s.client.Running());
}


// Esc held down: the X server repeats the key (about every 40 ms after the
// first half second), Wine sends each repeat as a key-down marked as such,
// and once the first has closed the window the repeats go to MainWindow,
// which a press of Esc ends.
TEST(LogWindow, AHeldEscClosesItAndItsRepeatsLeaveMainWindow) {
  LogSession s("logwin-held-esc");
  ASSERT_TRUE(s.Ready());
  HWND window = s.OpenByEnter();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(s.client.WaitForFocus(s.client.Control(window, LogControl::列表框_日志)));
  ASSERT_TRUE(s.client.XRun("keydown Escape sleep 1.2 keyup Escape"));
  EXPECT_TRUE(WaitUntil([&] { return s.LogWindow() == nullptr; }));
  s.client.XRun("sleep 0.5");
  EXPECT_TRUE(IsWindow(s.main) && IsWindowVisible(s.main));
  EXPECT_TRUE(s.client.Running());
  // A new press is the user's to MainWindow, and ends the program.
  ASSERT_TRUE(s.client.ClickControl(s.log));
  ASSERT_TRUE(s.client.Key("Escape"));
  EXPECT_EQ(s.client.WaitForExit(), 0);
}

// Two double-clicks, the window closed in between, each opening it: the
// first beside the tip, the second on the tip itself, which lies over the
// log and lets the presses through to it.
TEST(LogWindow, EachDoubleClickOpensItTheOneOnTheTipToo) {
  LogSession s("logwin-twice");
  ASSERT_TRUE(s.Ready());
  for (bool onTheTip : {false, true}) {
    SCOPED_TRACE(onTheTip ? "on the tip" : "beside the tip");
    POINT at = s.LogMiddle();
    ASSERT_TRUE(s.client.XRun("mousemove " + std::to_string(at.x + onTheTip) + " " + std::to_string(at.y)));
    ASSERT_TRUE(WaitUntil([&] { return s.Tip() != nullptr; }, 10));
    if (onTheTip) {
      RECT tip;
      GetWindowRect(s.Tip(), &tip);
      RECT log;
      GetWindowRect(s.log, &log);
      POINT middle = {(tip.left + tip.right) / 2, (tip.top + tip.bottom) / 2};
      ASSERT_TRUE(PtInRect(&log, middle)) << "the tip is not over the log";
      ASSERT_TRUE(s.client.XRun("mousemove " + std::to_string(middle.x) + " " + std::to_string(middle.y)));
      ASSERT_TRUE(s.client.XRun("sleep 0.2"));
      ASSERT_TRUE(s.TipShown()) << "the presses would not land on the tip";
    }
    ASSERT_TRUE(s.client.XRun("click --repeat 2 --delay 120 1"));
    HWND window = s.WaitForLogWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(s.client.WaitForFocus(s.client.Control(window, LogControl::列表框_日志)));
    ASSERT_TRUE(s.client.Key("Escape"));
    EXPECT_TRUE(WaitUntil([&] { return s.LogWindow() == nullptr; }));
  }
  EXPECT_TRUE(s.client.Running());
}

// Opened on a full history, and 100,000 lines logged while it is open: it
// follows them, bounded, and the program keeps answering.
TEST(LogWindow, OpenWhileAHundredThousandLinesAreLogged) {
  LogSession s("logwin-flood");
  ASSERT_TRUE(s.Ready());
  // LoginWindow's hiding at the login holds the client a moment under the
  // harness's bare X server: the figures start once it answers.
  SendToClient(s.main, WM_NULL, 0, 0, "WM_NULL");
  // The same burst logged with the window closed, then open: the window's
  // cost is the difference (printed), the stall bound holds for both.
  constexpr int kPacks = 50000;
  struct Figures {
    long long longest = 0, windowLongest = 0;
    ULONGLONG milliseconds = 0;
  };
  auto logBurst = [&](const std::string& prefix, HWND window) {
    Figures figures;
    AnswerProbe probe(s.main);
    AnswerProbe windowProbe(window ? window : s.main);
    ULONGLONG start = GetTickCount64();
    EXPECT_TRUE(s.server.SendRaw(Burst(prefix, kPacks)));
    EXPECT_TRUE(s.client.WaitForLogMessage(">[" + prefix + std::to_string(kPacks - 1) + "]", 240));
    figures.milliseconds = GetTickCount64() - start;
    probe.Stop();
    windowProbe.Stop();
    figures.longest = probe.Longest();
    figures.windowLongest = windowProbe.Longest();
    EXPECT_LT(figures.longest, kStallMilliseconds) << prefix;
    EXPECT_LT(figures.windowLongest, kStallMilliseconds) << prefix;
    return figures;
  };
  Figures closed = logBurst("C", nullptr);
  // Opened on the full history: 10,000 lines at once, no stall either.
  ASSERT_TRUE(s.client.ClickControl(s.log));
  AnswerProbe opening(s.main);
  ASSERT_TRUE(s.client.Key("Return"));
  HWND window = s.WaitForLogWindow();
  ASSERT_NE(window, nullptr);
  opening.Stop();
  EXPECT_LT(opening.Longest(), kStallMilliseconds);
  EXPECT_EQ(s.Lines(window).size(), kLogHistoryLines);
  Figures open = logBurst("O", window);
  std::printf("%d packs, 2 lines each: window closed %llu ms, longest WM_NULL %lld ms; "
              "open %llu ms, longest WM_NULL %lld ms (log window %lld ms); opening on 10,000 lines: "
              "longest WM_NULL %lld ms\n",
              kPacks, closed.milliseconds, closed.longest, open.milliseconds, open.longest, open.windowLongest,
              opening.Longest());
  EXPECT_TRUE(WaitUntil([&] { return s.Lines(window).back() == s.client.LogHistory().back(); }));
  std::vector<std::string> history = s.client.LogHistory();
  std::vector<std::string> kept(history.end() - kLogHistoryLines, history.end());
  EXPECT_TRUE(s.Lines(window) == kept);
}

// MainWindow ends (its close button) while the window is open and a burst is
// being logged: the program ends cleanly.
TEST(LogWindow, MainWindowClosedWhileItIsOpenDuringABurst) {
  LogSession s("logwin-main-closed");
  ASSERT_TRUE(s.Ready());
  HWND window = s.OpenByEnter();
  ASSERT_NE(window, nullptr);
  HWND list = s.client.Control(window, LogControl::列表框_日志);
  size_t before = s.Lines(window).size();
  ASSERT_TRUE(s.server.SendRaw(Burst("X", 30000)));
  WaitUntil([&] { return SendToClient(list, LB_GETCOUNT, 0, 0, "LB_GETCOUNT") > static_cast<LRESULT>(before); });
  HWND close = s.client.Control(s.main, MainControl::图形按钮1);
  RECT r;
  GetWindowRect(close, &r);
  SetForegroundWindow(s.main);
  s.client.ClickAt((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  EXPECT_EQ(s.client.WaitForExit(), 0);
}

// The selected lines of the whole history, about 4 MiB of lines of double-byte
// characters cut at their 1 KiB, copied with Ctrl+A, Ctrl+C.
TEST(LogWindow, CopiesFourMebibytesOfCutDoubleByteLinesWhole) {
  LogSession s("logwin-copy-all");
  ASSERT_TRUE(s.Ready());
  std::string body = "a";
  for (int i = 0; i < 700; ++i) body += "\xBA\xBA";  // 汉
  std::string burst;
  constexpr int kPacks = 4500;
  for (int i = 0; i < kPacks; ++i) burst += ScriptedServer::Frame("{\"msg\":\"" + std::to_string(i) + body + "\"}");
  ASSERT_TRUE(s.server.SendRaw(burst));
  ASSERT_TRUE(WaitUntil([&] { return s.client.LogMessages().size() > 2 * kPacks; }, 120));
  HWND window = s.OpenByEnter();
  ASSERT_NE(window, nullptr);
  std::vector<std::string> lines = s.Lines(window);
  std::vector<std::string> history = s.client.LogHistory();
  ASSERT_LT(lines.size(), history.size());
  EXPECT_TRUE(std::equal(lines.begin(), lines.end(), history.end() - lines.size()));
  size_t bytes = 0;
  for (const std::string& line : lines) bytes += line.size();
  EXPECT_LE(bytes, kLogHistoryBytes);
  EXPECT_GT(bytes, kLogHistoryBytes - 2048);
  ASSERT_TRUE(SetClipboardText("marker"));
  ASSERT_TRUE(s.client.Key("ctrl+a") && s.client.Key("ctrl+c"));
  std::string expected = Joined(lines);
  EXPECT_TRUE(WaitUntil([&] { return ClipboardText().size() == expected.size(); }, 20)) << ClipboardText().size();
  EXPECT_TRUE(ClipboardText() == expected);
  EXPECT_TRUE(s.client.Running());
}

}  // namespace
