// MainWindow's answer to hostile project lists, measured on the real program
// under Wine: one "pall" reply of 4 MB holding 1,398,000 empty pieces, then
// fifteen of them in one write. A probe thread sends MainWindow WM_NULL every
// 20 ms and times each round trip; the time runs from the write until
// 组合框1 holds the bounded list (50,000 projects and the prompt).
//
// Target: no round trip above 250 ms while one such list is taken in. Not a
// gate: the figures are printed.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/support/client_process.h"
#include "tests/support/scripted_server.h"
#include "ui/control_ids.h"

namespace {

double Milliseconds(LARGE_INTEGER from, LARGE_INTEGER to) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return 1000.0 * static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

LARGE_INTEGER Now() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now;
}

// WM_NULL round trips to a window every 20 ms, from its own thread.
class Probe {
 public:
  explicit Probe(HWND window) : window_(window), thread_([this] { Run(); }) {}
  ~Probe() { Stop(); }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  double Longest() const { return trips_.empty() ? 0 : *std::max_element(trips_.begin(), trips_.end()); }
  size_t Count() const { return trips_.size(); }

 private:
  void Run() {
    while (!stop_) {
      LARGE_INTEGER start = Now();
      DWORD_PTR answer = 0;
      SendMessageTimeoutW(window_, WM_NULL, 0, 0, SMTO_NORMAL, 30000, &answer);
      trips_.push_back(Milliseconds(start, Now()));
      Sleep(20);
    }
  }
  HWND window_;
  std::atomic<bool> stop_{false};
  std::vector<double> trips_;
  std::thread thread_;
};

}  // namespace

int main() {
  WSADATA wsa;
  WSAStartup(MAKEWORD(2, 2), &wsa);
  ScriptedServer server("127.0.0.98");
  ClientProcess client("hostile-list-bench");
  ClientOptions options;
  options.serverAddress = server.Address();
  if (!server.Listening() || !client.Start(options) || !server.WaitForConnection()) {
    std::fprintf(stderr, "hostile_list_bench: no connection on %s\n", server.Address().c_str());
    return 1;
  }
  HWND main = client.WaitForWindow(kMainWindowClass);
  HWND projects = client.Control(main, MainControl::组合框1);
  server.SendPack("{\"code\":\"login\",\"uid\":\"7\",\"money\":\"1.00\",\"msg\":\"登陆成功\"}");
  if (!WaitUntil([&] { return IsWindowVisible(main) != FALSE; })) return 1;

  std::string pieces;
  while (pieces.size() + 3 < 0x3FFFFF - 40) pieces += "[*]";
  const std::string pall = ScriptedServer::Frame("{\"code\":\"pall\",\"project\":\"" + pieces + "\"}");
  int status = 0;
  for (int lists : {1, 15}) {
    std::string bytes;
    for (int i = 0; i < lists; ++i) bytes += pall;
    bytes += ScriptedServer::Frame("{\"code\":\"money\",\"money\":\"done" + std::to_string(lists) + "\"}");
    SendMessageW(projects, CB_RESETCONTENT, 0, 0);
    Probe probe(main);
    LARGE_INTEGER start = Now();
    server.SendRaw(bytes);
    HWND balance = client.Control(main, MainControl::余额);
    bool done = WaitUntil([&] { return client.Text(balance) == "done" + std::to_string(lists); }, 600);
    double ms = Milliseconds(start, Now());
    probe.Stop();
    LRESULT items = SendMessageW(projects, CB_GETCOUNT, 0, 0);
    std::printf("%2d x pall of %zu bytes (%zu pieces): %8.0f ms, %ld items, longest WM_NULL %6.1f ms of %zu\n", lists,
                pall.size(), pieces.size() / 3, ms, static_cast<long>(items), probe.Longest(), probe.Count());
    if (!done) status = 1;
  }
  std::fflush(stdout);
  return status;
}
