// Drawing huge project entries, measured on the real program under Wine: a
// "pall" whose one entry has a name of 1 MB (and one of about 4 MB, the
// largest a pack holds), one whose 1 MB entry has no separator (drawn whole),
// 3,900 entries of 1 KiB (4 MB) and 50,000 short ones. For each: the closed
// face repainted with the big entry chosen, the open list repainted and
// scrolled page by page, and a letter typed into the closed box that no
// entry starts with (the box searches every entry). A probe thread sends
// MainWindow WM_NULL every 20 ms and times each round trip; each paint is a
// WM_PAINT sent to the control after invalidating it, timed from here.
//
// Target: every round trip and paint well under 100 ms. Not a gate: the
// figures are printed.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/e2e/support/answer_probe.h"
#include "tests/e2e/support/client_process.h"
#include "tests/support/scripted_server.h"
#include "ui/control_ids.h"

namespace {

// The performance counter's reading, and the milliseconds since one.
long long Counter() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

double MillisecondsSince(long long start) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return 1000.0 * static_cast<double>(Counter() - start) / static_cast<double>(frequency.QuadPart);
}

// One message sent and answered: its time.
double Timed(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  long long start = Counter();
  DWORD_PTR answer = 0;
  SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL, 60000, &answer);
  return MillisecondsSince(start);
}

double Repaint(HWND window) {
  InvalidateRect(window, nullptr, TRUE);
  return Timed(window, WM_PAINT);
}

struct Case {
  const char* what;
  std::string project;  // the "project" member
  long items;           // 组合框1's count once taken in, the prompt included
  int big;              // the index of the entry to show on the face
};

std::string Repeated(const std::string& piece, size_t bytes) {
  std::string text;
  text.reserve(bytes + piece.size());
  while (text.size() < bytes) text += piece;
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  // With an argument: only the cases whose name starts with it.
  std::string only = argc > 1 ? argv[1] : "";
  WSADATA wsa;
  WSAStartup(MAKEWORD(2, 2), &wsa);
  ScriptedServer server("127.0.0.97");
  ClientProcess client("project-draw-bench");
  ClientOptions options;
  options.serverAddress = server.Address();
  if (!server.Listening() || !client.Start(options) || !server.WaitForConnection()) {
    std::fprintf(stderr, "project_draw_bench: no connection on %s\n", server.Address().c_str());
    return 1;
  }
  HWND main = client.WaitForWindow(kMainWindowClass);
  HWND projects = client.Control(main, MainControl::组合框1);
  server.SendPack("{\"code\":\"login\",\"uid\":\"7\",\"money\":\"1.00\",\"msg\":\"登陆成功\"}");
  if (!WaitUntil([&] { return IsWindowVisible(main) != FALSE; })) return 1;

  std::string small;
  for (int i = 0; i < 40; ++i) small += "[*]" + std::to_string(2000 + i) + "[-]项目" + std::to_string(i) + "[-]接收";
  std::vector<Case> cases;
  cases.push_back({"name of 1 MB", "1001[-]" + Repeated("淘宝", 1 << 20) + "[-]接收" + small, 42, 1});
  cases.push_back({"name of 4 MB", "1001[-]" + Repeated("淘宝", 0x3FFFFF - 200) + "[-]接收", 2, 1});
  cases.push_back({"entry of 1 MB, no [-]", Repeated("淘宝", 1 << 20) + small, 42, 1});
  {
    std::string entries;
    for (int i = 0; i < 3900; ++i) {
      if (i) entries += "[*]";
      entries += std::to_string(10000 + i) + "[-]" + Repeated("京东", 1000) + "[-]接收";
    }
    cases.push_back({"3,900 entries of 1 KiB", entries, 3901, 1});
  }
  {
    std::string entries;
    for (int i = 0; i < 50000; ++i) {
      if (i) entries += "[*]";
      entries += std::to_string(100000 + i) + "[-]项目名称" + std::to_string(i) + "[-]接收";
    }
    cases.push_back({"50,000 short entries", entries, 50001, 25000});
  }
  int status = 0;
  for (const Case& c : cases) {
    if (std::string(c.what).rfind(only, 0) != 0) continue;
    if (!client.Running()) {
      std::printf("the client has ended\n");
      return 1;
    }
    SendMessageW(projects, CB_RESETCONTENT, 0, 0);
    std::string pack = "{\"code\":\"pall\",\"project\":\"" + c.project + "\"}";
    long long start = Counter();
    AnswerProbe probe(main);
    server.SendPack(pack);
    bool filled = WaitUntil([&] { return SendMessageW(projects, CB_GETCOUNT, 0, 0) == c.items; }, 60);
    double takenIn = MillisecondsSince(start);
    long long takenInTrip = probe.Longest();
    probe.Stop();
    if (!filled) {
      std::printf("%-24s not taken in: %ld items\n", c.what, static_cast<long>(SendMessageW(projects, CB_GETCOUNT, 0, 0)));
      status = 1;
      continue;
    }
    AnswerProbe drawing(main);
    // The face: the big entry chosen (the choice repaints it), then repainted.
    double choose = Timed(projects, CB_SETCURSEL, static_cast<WPARAM>(c.big));
    if (!client.Running()) {
      std::printf("%-24s the client ended when the entry was chosen (%.0f ms)\n", c.what, choose);
      return 1;
    }
    double face = 0;
    for (int i = 0; i < 5; ++i) face = std::max(face, Repaint(projects));
    // A letter no entry starts with: the closed box searches them all.
    double typed = Timed(projects, WM_CHAR, 'z', 1);
    // The open list, repainted, then paged down and up.
    double open = Timed(projects, CB_SHOWDROPDOWN, TRUE);
    HWND list = nullptr;
    WaitUntil([&] {
      list = client.FindWindowOfClass("ComboLBox");
      return list && IsWindowVisible(list);
    });
    double listPaint = 0, page = 0;
    int pages = 0;
    if (list) {
      for (int i = 0; i < 3; ++i) listPaint = std::max(listPaint, Repaint(list));
      for (int i = 0; i < 20; ++i, ++pages) {
        double scroll = Timed(list, WM_VSCROLL, i < 10 ? SB_PAGEDOWN : SB_PAGEUP);
        page = std::max(page, scroll + Timed(list, WM_PAINT));
      }
    }
    Timed(projects, CB_SHOWDROPDOWN, FALSE);
    drawing.Stop();
    std::printf(
        "%-24s pack %8zu B: taken in %7.0f ms (longest WM_NULL %lld ms); choose %6.1f ms, face paint %6.1f ms, "
        "typed letter %6.1f ms, open %6.1f ms, list paint %6.1f ms, page+paint %6.1f ms (%d); longest WM_NULL "
        "while drawing %lld ms\n",
        c.what, pack.size(), takenIn, takenInTrip, choose, face, typed, open, listPaint, page, pages,
        drawing.Longest());
    std::fflush(stdout);
  }
  return status;
}
