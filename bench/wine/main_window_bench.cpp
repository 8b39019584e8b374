// Throughput of MainWindow's receive path, measured on the real program under
// Wine. A scripted server sends each burst in one write, followed by a marker
// message (a "money" push whose balance is the marker); the time runs from
// the write until 余额 shows the marker and the list holds everything.
//
//   1. 10,000 "receive" pushes: rows of 超级列表框1 (which keeps the newest
//      5,000), two log lines each.
//   2. 10,000 messages of no known code: one log line each, no row (the
//      queue, the parse and the log without the list).
//   3. a 1 MB "pall" reply with 20,000 projects until 组合框1 holds them.
//   4. 100,000 small "receive" pushes in one write, while a thread of this
//      program sends WM_NULL to MainWindow every 20 ms: the longest round
//      trip is how long the window stood still under the burst.
//
// The peers, in this process on the same display, measured in the same run:
// a visible report list view filled one LVM_INSERTITEM at a time between
// WM_SETREDRAW FALSE and TRUE; a bare owner-data list view as 超级列表框1 is,
// given the same rows with its count set once and painted; and a drop-down
// list filled with its redraw off with the very items the client's 组合框1
// holds (read back from it, so of the client's own length).
//
// Targets: at least 10,000 SMS rows a second, and the SMS burst within 3
// times the owner-data peer's time; the 20,000 projects in under 100 ms; no
// WM_NULL under the 100,000 pushes waiting longer than 100 ms (a frame). Not
// a gate: the figures are printed. The server listens on the tree's test
// address of this program (tests/support/loopback.h).
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/e2e/support/answer_probe.h"
#include "tests/e2e/support/client_process.h"
#include "tests/support/pump_and_capture.h"
#include "tests/support/loopback.h"
#include "tests/support/scripted_server.h"
#include "ui/control_ids.h"
#include "ui/sms_list.h"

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

// The owner-data peer: the rows kept by the program, the list view asking
// for the texts it draws.
struct PeerRow {
  std::string pid, number, text;
};
const std::vector<PeerRow>* g_peerRows = nullptr;

LRESULT CALLBACK PeerParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == LVN_GETDISPINFOA && g_peerRows) {
    LVITEMA& item = reinterpret_cast<NMLVDISPINFOA*>(lParam)->item;
    if ((item.mask & LVIF_TEXT) && item.iItem >= 0 && static_cast<size_t>(item.iItem) < g_peerRows->size()) {
      const PeerRow& row = (*g_peerRows)[static_cast<size_t>(item.iItem)];
      const std::string& cell = item.iSubItem == 0 ? row.pid : item.iSubItem == 1 ? row.number : row.text;
      lstrcpynA(item.pszText, cell.c_str(), item.cchTextMax);
    }
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

double PeerOwnerData(const std::vector<PeerRow>& source) {
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = PeerParentProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "MainWindowBenchPeer";
  RegisterClassA(&windowClass);
  HWND window = CreateWindowExA(0, "MainWindowBenchPeer", "", WS_POPUP | WS_VISIBLE, 0, 0, 829, 300, nullptr, nullptr,
                                nullptr, nullptr);
  HWND list = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA, 4, 44, 820,
                              204, window, nullptr, nullptr, nullptr);
  const char* titles[] = {"项目代码", "手机号", "短信内容"};
  const int widths[] = {100, 120, 600};
  for (int i = 0; i < 3; ++i) {
    LVCOLUMNA column = {};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.cx = widths[i];
    column.pszText = const_cast<char*>(titles[i]);
    SendMessageA(list, LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&column));
  }
  PaintNow(window);
  LARGE_INTEGER start = Now();
  // The rows as a drain of pushes leaves them: copied into the program's
  // storage one by one, then shown with one count.
  std::vector<PeerRow> rows;
  for (const PeerRow& row : source) rows.push_back(row);
  g_peerRows = &rows;
  ListView_SetItemCountEx(list, static_cast<int>(rows.size()), LVSICF_NOSCROLL);
  ListView_EnsureVisible(list, static_cast<int>(rows.size()) - 1, FALSE);
  UpdateWindow(list);
  double seconds = Seconds(start, Now());
  DestroyWindow(window);
  g_peerRows = nullptr;
  return seconds;
}

double PeerCombo(const std::vector<std::string>& items) {
  HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 500, 100, nullptr, nullptr, nullptr,
                                nullptr);
  HWND combo = CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | WS_VSCROLL, 8, 16, 420,
                               224, window, nullptr, nullptr, nullptr);
  LARGE_INTEGER start = Now();
  SendMessageA(combo, WM_SETREDRAW, FALSE, 0);
  for (const std::string& item : items) SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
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

  ScriptedServer server(OwnProgramAddress());
  ClientProcess client("main-window-bench");
  ClientOptions options;
  options.serverAddress = server.Address();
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
  std::vector<PeerRow> peerRows;
  for (int i = 0; i < kSmsCount; ++i) {
    PeerRow row{"1001", "138" + std::to_string(10000000 + i), "【淘宝】您的验证码是 483920，5分钟内有效。"};
    receives += ScriptedServer::Frame("{\"code\":\"receive\",\"pid\":\"" + row.pid + "\",\"number\":\"" +
                                      row.number + "\",\"msg\":\"" + row.text + "\"}");
    peerRows.push_back(std::move(row));
  }
  // The list keeps its newest kMaxRows.
  const int keptRows = std::min(kSmsCount, static_cast<int>(SmsList::kMaxRows));
  double smsSeconds =
      TimeBurst(server, client, balance, receives, 1, [&] { return client.ListViewCount(sms) == keptRows; });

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

  constexpr int kBurstPushes = 100000;
  std::string burst;
  for (int i = 0; i < kBurstPushes; ++i) {
    burst += ScriptedServer::Frame("{\"code\":\"receive\",\"pid\":\"1001\",\"number\":\"13800000000\",\"msg\":\"第" +
                                   std::to_string(i) + "条 验证码 " + std::to_string(100000 + i) + "\"}");
  }
  AnswerProbe probe(main);
  double burstSeconds = TimeBurst(server, client, balance, burst, 4, [] { return true; });
  probe.Stop();

  double peerInserts = PeerListView(kSmsCount);
  double peerOwnerData = PeerOwnerData(peerRows);
  double peerCombo = PeerCombo(client.ComboItems(projects));

  std::printf("10000 receive pushes      %8.3f s  %8.0f rows/s   (target >= 10000 rows/s)\n", smsSeconds,
              smsSeconds > 0 ? kSmsCount / smsSeconds : 0.0);
  std::printf("10000 log-only messages   %8.3f s  %8.0f msgs/s\n", logSeconds,
              logSeconds > 0 ? kSmsCount / logSeconds : 0.0);
  std::printf("pall, %zu bytes, 20000   %8.3f s                  (target < 0.100 s)\n", pall.size(), pallSeconds);
  std::printf("100000 small pushes        %8.3f s  longest WM_NULL %lld ms over %d probes  (target <= 100 ms)\n",
              burstSeconds, probe.Longest(), probe.Probes());
  std::printf("peer: list view, 10000 inserts under WM_SETREDRAW FALSE  %8.3f s  %8.0f rows/s\n", peerInserts,
              kSmsCount / peerInserts);
  std::printf("peer: owner-data list view, 10000 rows, count set once  %8.3f s  %8.0f rows/s\n", peerOwnerData,
              kSmsCount / peerOwnerData);
  std::printf("peer: drop-down list, the client's 20000 items, redraw off %8.3f s\n", peerCombo);
  std::printf("receive pushes / owner-data peer   %6.1f times  (target <= 3)\n",
              peerOwnerData > 0 ? smsSeconds / peerOwnerData : 0.0);
  std::printf("pall / drop-down peer              %6.1f times\n", peerCombo > 0 ? pallSeconds / peerCombo : 0.0);
  std::fflush(stdout);
  return smsSeconds > 0 && logSeconds > 0 && pallSeconds > 0 && burstSeconds > 0 ? 0 : 1;
}
