// The cost of the login windows' status line, measured on the real program
// under Wine. A scripted server sends 10,000 "msg" answers, each a different
// text, in one write followed by a marker (a "money" push whose balance is
// the marker); the time runs from the write until 余额 shows the marker.
//
//   1. while LoginWindow is visible: each answer is logged and shown in the
//      status line;
//   2. the peer, in the same run and the same process: the same answers once
//      MainWindow is shown, logged only (the line no longer speaks);
//   3. one answer of 1 MB (GBK text), while LoginWindow is visible, until the
//      line shows it cut.
//
// Throughout, a probe times WM_NULL round trips to the visible window every
// 20 ms.
//
// Not a gate: the figures are printed.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "bench/startup_clock.h"
#include "tests/e2e/support/client_process.h"
#include "tests/support/pump_and_capture.h"
#include "tests/support/scripted_server.h"
#include "ui/control_ids.h"

namespace {

constexpr int kAnswers = 10000;

std::string Marker(int n) { return "{\"code\":\"money\",\"money\":\"mark" + std::to_string(n) + "\"}"; }

std::string Answers() {
  std::string burst;
  for (int i = 0; i < kAnswers; ++i) burst += ScriptedServer::Frame("{\"msg\":\"短信已发送 " + std::to_string(i) + "\"}");
  return burst;
}

// Sends the burst and its marker in one write; the seconds until 余额 shows
// the marker and done() holds.
template <typename Done>
double TimeBurst(ScriptedServer& server, ClientProcess& client, HWND balance, const std::string& burst, int marker,
                 Done done) {
  std::string mark = "mark" + std::to_string(marker);
  double start = SecondsNow();
  if (!server.SendRaw(burst + ScriptedServer::Frame(Marker(marker)))) return -1;
  bool arrived = WaitUntil([&] { return client.Text(balance) == mark && done(); }, 120);
  return arrived ? SecondsNow() - start : -1;
}

// The longest WM_NULL round trip to a window while it runs, probing every 20 ms.
class Probe {
 public:
  explicit Probe(HWND window) : window_(window), thread_([this] { Run(); }) {}
  ~Probe() { Stop(); }
  double Stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
    return longest_;
  }

 private:
  void Run() {
    while (running_) {
      double start = SecondsNow();
      DWORD_PTR result = 0;
      SendMessageTimeoutA(window_, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result);
      longest_ = std::max(longest_, (SecondsNow() - start) * 1000);
      Sleep(20);
    }
  }
  HWND window_;
  std::atomic<bool> running_{true};
  double longest_ = 0;
  std::thread thread_;
};

// The tree's own loopback network (tools/wine-run sets MOSUN_TEST_NET), the
// benchmark's slot in it.
std::string BenchAddress() {
  char net[16] = "0";
  DWORD length = GetEnvironmentVariableA("MOSUN_TEST_NET", net, sizeof net);
  if (length == 0 || length >= sizeof net) net[0] = '0', net[1] = '\0';
  return "127." + std::string(net) + "." + std::to_string(MOSUN_TEST_PROGRAM_SLOT) + ".1";
}

}  // namespace

int main() {
  WSADATA wsa;
  WSAStartup(MAKEWORD(2, 2), &wsa);
  const std::string address = BenchAddress();
  ScriptedServer server(address);
  ClientProcess client("status-line-bench");
  ClientOptions options;
  options.serverAddress = address;
  if (!server.Listening() || !client.Start(options) || !server.WaitForConnection()) {
    std::fprintf(stderr, "status_line_bench: no connection on %s\n", address.c_str());
    return 1;
  }
  HWND main = client.WaitForWindow(kMainWindowClass);
  HWND login = client.WaitForWindow(kLoginWindowClass);
  HWND line = client.Control(login, LoginControl::状态行);
  HWND balance = client.Control(main, MainControl::余额);
  const std::string answers = Answers();
  const std::string last = "短信已发送 " + std::to_string(kAnswers - 1);

  Probe burstProbe(login);
  double shown = TimeBurst(server, client, balance, answers, 1, [&] { return client.Text(line) == last; });
  double burstLongest = burstProbe.Stop();

  std::string big;
  while (big.size() < (1u << 20)) big += "墨隼验证码平台";
  Probe probe(login);
  double start = SecondsNow();
  server.SendPack("{\"msg\":\"" + big + "\"}");
  bool cut = WaitUntil([&] { return client.Text(line).size() <= 1100 && client.Text(line).rfind("墨隼", 0) == 0; }, 60);
  double bigSeconds = cut ? SecondsNow() - start : -1;
  double longest = probe.Stop();
  size_t lineBytes = client.Text(line).size();

  server.SendPack("{\"code\":\"login\",\"uid\":\"7\",\"money\":\"1.00\",\"msg\":\"登陆成功\"}");
  if (!WaitUntil([&] { return IsWindowVisible(main) != FALSE && client.Text(balance) == "1.00"; })) {
    std::fprintf(stderr, "status_line_bench: MainWindow was not shown\n");
    return 1;
  }
  Probe loggedProbe(main);
  double logged = TimeBurst(server, client, balance, answers, 2, [] { return true; });
  double loggedLongest = loggedProbe.Stop();

  std::printf("%d answers, LoginWindow visible (log + status line)  %8.3f s  %8.0f msgs/s  longest WM_NULL %.1f ms\n",
              kAnswers, shown, shown > 0 ? kAnswers / shown : 0.0, burstLongest);
  std::printf("peer: the same, MainWindow shown (log only)          %8.3f s  %8.0f msgs/s  longest WM_NULL %.1f ms\n",
              logged, logged > 0 ? kAnswers / logged : 0.0, loggedLongest);
  std::printf("one 1 MB answer until the line shows it cut         %8.3f s  (line %zu bytes, longest WM_NULL %.1f ms)\n",
              bigSeconds, lineBytes, longest);
  std::fflush(stdout);
  return shown > 0 && logged > 0 && bigSeconds > 0 ? 0 : 1;
}
