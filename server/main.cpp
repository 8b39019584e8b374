// mosun-server: the demo platform server for trying the client and for
// end-to-end tests.
//
//   mosun-server [--address A] [--port P] [--data DIR] [--sms-delay-ms N] [limits...]
//
// Listens on A:P (default 127.0.0.1:5555); keeps the accounts, the held
// numbers and the pending SMS in DIR (in memory without it); a receiving
// project's SMS arrives N ms after the use request (default 1500). The
// limits (see --help) have defaults for a server on its own. Ends on SIGINT
// or SIGTERM, after sending the replies that are queued.
#include <malloc.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "server/catalogue.h"
#include "server/server.h"

namespace {

mosun_server::Server* g_server = nullptr;

void OnSignal(int) {
  if (g_server) g_server->Stop();
}

void PrintUsage() {
  std::puts(
      "usage: mosun-server [--address A] [--port P] [--data DIR] [--sms-delay-ms N] [limits]\n"
      "  --address A                  IPv4 address to listen on (default 127.0.0.1)\n"
      "  --port P                     TCP port (default 5555; 0 picks a free one)\n"
      "  --data DIR                   keep the accounts, held numbers and pending SMS in\n"
      "                               DIR/accounts.sqlite3 (default: in memory)\n"
      "  --sms-delay-ms N             delay of the simulated SMS (default 1500)\n"
      "limits:\n"
      "  --max-connections N          connections in all (default 10000)\n"
      "  --max-per-address N          connections from one address (default 256)\n"
      "  --max-request-bytes N        largest pack a client may send (default 65536)\n"
      "  --pack-deadline-ms N         time for the rest of a begun pack (default 20000)\n"
      "  --keepalive-s N              TCP keepalive idle time, 0 for none (default 300)\n"
      "  --login-delay-cap-ms N       longest wait of a login after failures (default 3000)\n"
      "  --free-login-failures N      failures before logins wait (default 3)\n"
      "  --registrations-per-hour N   per address (default 20)\n"
      "  --hash-threads N             password hashing threads (default: cores - 1, at most 8)\n"
      "number pool:\n"
      "  --prefixes P,P,...           three-digit prefixes (default: the carriers' 34)\n"
      "  --numbers-per-prefix N       (default 30000)\n"
      "  --hold-minutes N             how long an obtained number stays the user's (default 10)");
}

// The last line, written only when standard output takes it at once: a
// reader that has stopped reading must not keep the server from ending.
void SayStopped() {
  pollfd out{STDOUT_FILENO, POLLOUT, 0};
  if (poll(&out, 1, 1000) == 1 && (out.revents & POLLOUT)) {
    const char line[] = "mosun-server stopped\n";
    ssize_t ignored = write(STDOUT_FILENO, line, sizeof line - 1);
    (void)ignored;
  }
}

std::vector<std::string> SplitList(const char* text) {
  std::vector<std::string> items;
  std::string item;
  for (const char* p = text;; ++p) {
    if (*p == ',' || *p == '\0') {
      if (!item.empty()) items.push_back(item);
      item.clear();
      if (*p == '\0') break;
    } else {
      item.push_back(*p);
    }
  }
  return items;
}

bool ValidPrefixes(const std::vector<std::string>& prefixes) {
  if (prefixes.empty()) return false;
  for (const std::string& prefix : prefixes)
    if (prefix.size() != 3 || prefix.find_first_not_of("0123456789") != std::string::npos || prefix[0] == '0')
      return false;
  return true;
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
  // Blocks of 128 KB and more (the buffers of large packs, piles of replies)
  // come from mmap and go back to the system when freed. Fixed, because
  // glibc otherwise raises the threshold after such a block is freed, and
  // the next ones come from the heap and stay resident.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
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
    } else if (flag == "--max-connections" && ParseNumber(value, 1, 1000000, number)) {
      options.maxConnections = static_cast<size_t>(number);
    } else if (flag == "--max-per-address" && ParseNumber(value, 1, 1000000, number)) {
      options.maxConnectionsPerAddress = static_cast<size_t>(number);
    } else if (flag == "--max-request-bytes" && ParseNumber(value, 64, mosun_server::kMaxPackSize, number)) {
      options.maxRequestBytes = static_cast<uint32_t>(number);
    } else if (flag == "--pack-deadline-ms" && ParseNumber(value, 100, 3600000, number)) {
      options.packDeadlineMs = number;
    } else if (flag == "--keepalive-s" && ParseNumber(value, 0, 86400, number)) {
      options.keepAliveIdleSeconds = static_cast<int>(number);
    } else if (flag == "--login-delay-cap-ms" && ParseNumber(value, 0, 60000, number)) {
      options.platform.loginDelayCapMs = number;
    } else if (flag == "--free-login-failures" && ParseNumber(value, 0, 1000000, number)) {
      options.platform.loginFreeFailures = static_cast<uint32_t>(number);
    } else if (flag == "--registrations-per-hour" && ParseNumber(value, 0, 1000000, number)) {
      options.platform.registrationsPerAddress = static_cast<uint32_t>(number);
    } else if (flag == "--hash-threads" && ParseNumber(value, 1, 64, number)) {
      options.hashThreads = static_cast<unsigned>(number);
    } else if (flag == "--prefixes" && ValidPrefixes(SplitList(value))) {
      options.platform.pool.prefixes = SplitList(value);
    } else if (flag == "--numbers-per-prefix" && ParseNumber(value, 1, 1000000, number)) {
      options.platform.pool.numbersPerPrefix = static_cast<uint32_t>(number);
    } else if (flag == "--hold-minutes" && ParseNumber(value, 1, 7 * 24 * 60, number)) {
      options.platform.pool.holdTimeMs = number * 60000;
    } else {
      std::fprintf(stderr, "mosun-server: bad option %s %s (see --help)\n", argv[i - 1], value);
      return 2;
    }
  }

  // Before anything is written: a reader that has gone away must not end
  // the server.
  std::signal(SIGPIPE, SIG_IGN);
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

  std::printf("mosun-server listening on %s:%u\n", options.address.c_str(), static_cast<unsigned>(server.Port()));
  std::printf("accounts: %s\n", options.dataDir.empty() ? "in memory" : (options.dataDir + "/accounts.sqlite3").c_str());
  std::printf("demo account: %s / %s (new accounts start with %s)\n", mosun_server::kDemoUsername,
              mosun_server::kDemoPassword, mosun_server::MoneyText(options.initialBalanceCents).c_str());
  std::fflush(stdout);
  server.Run();
  g_server = nullptr;
  SayStopped();
  return 0;
}
