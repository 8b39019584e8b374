// Throughput of MainWindow's receive path, measured on the real program under
// Wine. A scripted server sends each burst in one write, followed by a marker
// message (a "money" push whose balance is the marker); the time runs from
// the write until 余额 shows the marker and the list holds everything.
//
//   1. 10,000 "receive" pushes: rows of 超级列表框1, two log lines each.
//   2. 10,000 messages of no known code: one log line each, no row (the
//      queue, the parse and the log without the list).
//   3. a 1 MB "pall" reply with 20,000 projects until 组合框1 holds them.
//
// The peers, in this process on the same display: a visible report list view
// filled one LVM_INSERTITEM at a time between WM_SETREDRAW FALSE and TRUE,
// and a drop-down list filled with its redraw off.
//
// Targets: at least 10,000 SMS rows a second; the 20,000 projects in under
// 100 ms. Not a gate: the figures are printed.
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <string>

#include "tests/e2e/support/client_process.h"
#include "tests/support/pump_and_capture.h"
#include "tests/support/scripted_server.h"
#include "ui/control_ids.h"

namespace {

using namespace MainControl;

constexpr int kSmsCount = 10000;
constexpr int kProjectCount = 20000;

double Seconds(LARGE_INTEGER from, LARGE_INTEGER to) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

LARGE_INTEGER Now() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now;
}

std::string Marker(int n) { return "{\"code\":\"money\",\"money\":\"mark" + std::to_string(n) + "\"}"; }

// Sends the burst and its marker in one write; the seconds until done().
template <typename Done>
double TimeBurst(ScriptedServer& server, ClientProcess& client, HWND balance, const std::string& burst, int marker,
                 Done done) {
  std::string bytes = burst + ScriptedServer::Frame(Marker(marker));
  std::string mark = "mark" + std::to_string(marker);
  LARGE_INTEGER start = Now();
  if (!server.SendRaw(bytes)) return -1;
  bool arrived = WaitUntil([&] { return client.Text(balance) == mark && done(); }, 120);
  LARGE_INTEGER end = Now();
  return arrived ? Seconds(start, end) : -1;
}

double PeerListView(int rows) {
  HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 829, 300, nullptr, nullptr, nullptr,
                                nullptr);
  HWND list = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_REPORT, 4, 44, 820, 204, window,
                              nullptr, nullptr, nullptr);
  const char* titles[] = {"项目代码", "手机号", "短信内容"};
  for (int i = 0; i < 3; ++i) {
    LVCOLUMNA column = {};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.cx = i == 2 ? 600 : 110;
    column.pszText = const_cast<char*>(titles[i]);
    SendMessageA(list, LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&column));
  }
  LARGE_INTEGER start = Now();
  SendMessageA(list, WM_SETREDRAW, FALSE, 0);
  for (int row = 0; row < rows; ++row) {
    LVITEMA item = {};
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.pszText = const_cast<char*>("1001");
    int at = static_cast<int>(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    item.iItem = at;
    item.iSubItem = 1;
    item.pszText = const_cast<char*>("13800138000");
    SendMessageA(list, LVM_SETITEMTEXTA, at, reinterpret_cast<LPARAM>(&item));
    item.iSubItem = 2;
    item.pszText = const_cast<char*>("【淘宝】您的验证码是 483920，5分钟内有效。");
    SendMessageA(list, LVM_SETITEMTEXTA, at, reinterpret_cast<LPARAM>(&item));
  }
  SendMessageA(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
  UpdateWindow(list);
  double seconds = Seconds(start, Now());
  DestroyWindow(window);
  return seconds;
}

double PeerCombo(int items) {
  HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 500, 100, nullptr, nullptr, nullptr,
                                nullptr);
  HWND combo = CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | WS_VSCROLL, 8, 16, 420,
                               224, window, nullptr, nullptr, nullptr);
  char text[64];
  LARGE_INTEGER start = Now();
  SendMessageA(combo, WM_SETREDRAW, FALSE, 0);
  for (int i = 0; i < items; ++i) {
    std::snprintf(text, sizeof text, "%06d[-]项目名称%05d[-]接收", 100000 + i, i);
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
  SendMessageA(combo, CB_SETCURSEL, 0, 0);
  SendMessageA(combo, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(combo, nullptr, TRUE);
  UpdateWindow(combo);
  double seconds = Seconds(start, Now());
  DestroyWindow(window);
  return seconds;
}

}  // namespace

int main() {
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  WSADATA wsa;
  WSAStartup(MAKEWORD(2, 2), &wsa);

  ScriptedServer server("127.0.0.99");
  ClientProcess client("main-window-bench");
  ClientOptions options;
  options.serverAddress = "127.0.0.99";
  if (!server.Listening() || !client.Start(options) || !server.WaitForConnection()) {
    std::fprintf(stderr, "main_window_bench: no connection on %s\n", server.Address().c_str());
    return 1;
  }
  HWND main = client.WaitForWindow(kMainWindowClass);
  HWND balance = client.Control(main, 余额);
  HWND sms = client.Control(main, 超级列表框1);
  HWND projects = client.Control(main, 组合框1);
  server.SendPack("{\"code\":\"login\",\"uid\":\"7\",\"money\":\"1.00\",\"msg\":\"登陆成功\"}");
  if (!WaitUntil([&] { return IsWindowVisible(main) != FALSE && client.Text(balance) == "1.00"; })) {
    std::fprintf(stderr, "main_window_bench: MainWindow was not shown\n");
    return 1;
  }

  std::string receives;
  for (int i = 0; i < kSmsCount; ++i) {
    receives += ScriptedServer::Frame("{\"code\":\"receive\",\"pid\":\"1001\",\"number\":\"138" +
                                      std::to_string(10000000 + i) +
                                      "\",\"msg\":\"【淘宝】您的验证码是 483920，5分钟内有效。\"}");
  }
  double smsSeconds =
      TimeBurst(server, client, balance, receives, 1, [&] { return client.ListViewCount(sms) == kSmsCount; });

  std::string unknown;
  for (int i = 0; i < kSmsCount; ++i) unknown += ScriptedServer::Frame("{\"code\":\"xyz\"}");
  double logSeconds = TimeBurst(server, client, balance, unknown, 2, [] { return true; });

  std::string all;
  for (int i = 0; i < kProjectCount; ++i) {
    char entry[96];
    std::snprintf(entry, sizeof entry, "%s%06d[-]项目名称%05d（示例项目，仅供测试）[-]接收", i ? "[*]" : "",
                  100000 + i, i);
    all += entry;
  }
  std::string pall = ScriptedServer::Frame("{\"code\":\"pall\",\"project\":\"" + all + "\"}");
  double pallSeconds = TimeBurst(server, client, balance, pall, 3, [&] {
    return SendToClient(projects, CB_GETCOUNT, 0, 0, "CB_GETCOUNT") == kProjectCount + 1;
  });

  double peerRows = PeerListView(kSmsCount);
  double peerCombo = PeerCombo(kProjectCount);

  std::printf("10000 receive pushes      %8.3f s  %8.0f rows/s   (target >= 10000 rows/s)\n", smsSeconds,
              smsSeconds > 0 ? kSmsCount / smsSeconds : 0.0);
  std::printf("10000 log-only messages   %8.3f s  %8.0f msgs/s\n", logSeconds,
              logSeconds > 0 ? kSmsCount / logSeconds : 0.0);
  std::printf("pall, %zu bytes, 20000   %8.3f s                  (target < 0.100 s)\n", pall.size(), pallSeconds);
  std::printf("peer: list view, 10000 inserts under WM_SETREDRAW FALSE  %8.3f s  %8.0f rows/s\n", peerRows,
              kSmsCount / peerRows);
  std::printf("peer: drop-down list, 20000 items with redraw off       %8.3f s\n", peerCombo);
  std::fflush(stdout);
  return smsSeconds > 0 && logSeconds > 0 && pallSeconds > 0 ? 0 : 1;
}
