// mosun-server: the demo platform server for trying the client and for
// end-to-end tests.
//
//   mosun-server [--address A] [--port P] [--data DIR] [--sms-delay-ms N]
//
// Listens on A:P (default 127.0.0.1:5555); keeps the accounts in DIR (in
// memory without it); a receiving project's SMS arrives N ms after the use
// request (default 1500). Ends on SIGINT or SIGTERM.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "server/catalogue.h"
#include "server/server.h"

namespace {

mosun_server::Server* g_server = nullptr;

void OnSignal(int) {
  if (g_server) g_server->Stop();
}

void PrintUsage() {
  std::puts(
      "usage: mosun-server [--address A] [--port P] [--data DIR] [--sms-delay-ms N]\n"
      "  --address A        IPv4 address to listen on (default 127.0.0.1)\n"
      "  --port P           TCP port (default 5555; 0 picks a free one)\n"
      "  --data DIR         keep the accounts in DIR/accounts.sqlite3 (default: in memory)\n"
      "  --sms-delay-ms N   delay of the simulated SMS (default 1500)");
}

bool ParseNumber(const char* text, long long low, long long high, long long& value) {
  char* end = nullptr;
  errno = 0;
  const long long parsed = std::strtoll(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || parsed < low || parsed > high) return false;
  value = parsed;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  mosun_server::ServerOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    if (flag == "--help" || flag == "-h") {
      PrintUsage();
      return 0;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "mosun-server: %s needs a value (see --help)\n", argv[i]);
      return 2;
    }
    const char* value = argv[++i];
    long long number = 0;
    if (flag == "--address") {
      options.address = value;
    } else if (flag == "--port" && ParseNumber(value, 0, 65535, number)) {
      options.port = static_cast<uint16_t>(number);
    } else if (flag == "--data") {
      options.dataDir = value;
    } else if (flag == "--sms-delay-ms" && ParseNumber(value, 0, 3600000, number)) {
      options.platform.smsDelayMs = number;
    } else {
      std::fprintf(stderr, "mosun-server: bad option %s %s (see --help)\n", argv[i - 1], value);
      return 2;
    }
  }

  mosun_server::Server server;
  std::string error;
  if (!server.Start(options, error)) {
    std::fprintf(stderr, "mosun-server: %s\n", error.c_str());
    return 1;
  }
  g_server = &server;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  std::printf("mosun-server listening on %s:%u\n", options.address.c_str(), static_cast<unsigned>(server.Port()));
  std::printf("accounts: %s\n", options.dataDir.empty() ? "in memory" : (options.dataDir + "/accounts.sqlite3").c_str());
  std::printf("demo account: %s / %s (new accounts start with %s)\n", mosun_server::kDemoUsername,
              mosun_server::kDemoPassword, mosun_server::MoneyText(options.initialBalanceCents).c_str());
  std::fflush(stdout);
  server.Run();
  g_server = nullptr;
  std::puts("mosun-server stopped");
  return 0;
}
