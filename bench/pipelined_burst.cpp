// pipelined_burst: how long one pipelining client keeps the demo server from
// answering everybody else.
//
//   pipelined_burst SERVER [REQUESTS] [ADDRESS]
//
// Starts SERVER (a mosun-server) on ADDRESS:5555 (default 127.0.0.1), opens
// connection A and writes REQUESTS (default 40000) project-list requests on
// it without reading a byte, so every reply piles up in the server's queue
// for A; then connection B asks for the project list once and the program
// prints how long B waited for its reply. The server answers on one thread,
// so B's wait is the time the server spent on A's burst.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "packsocket/pack_codec.h"

namespace {

constexpr int kPort = 5555;
constexpr char kRequest[] = R"({"code":"pall"})";

double NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

int Connect(const char* address) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(kPort);
  inet_pton(AF_INET, address, &at.sin_addr);
  if (connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0) return fd;
  close(fd);
  return -1;
}

bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (n <= 0) return false;
    at += size_t(n);
  }
  return true;
}

// Reads until one whole pack has arrived.
bool ReadOnePack(int fd) {
  pack::Decoder decoder(1023, pack::kMaxPackSizeLimit);
  uint8_t chunk[65536];
  bool got = false;
  while (!got) {
    const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    if (!decoder.Feed(pack::Bytes(chunk, size_t(n)), [&](pack::Bytes) { got = true; })) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: pipelined_burst SERVER [REQUESTS] [ADDRESS]\n");
    return 2;
  }
  const int requests = argc > 2 ? std::atoi(argv[2]) : 40000;
  const char* address = argc > 3 ? argv[3] : "127.0.0.1";

  const pid_t server = fork();
  if (server == 0) {
    // One log line per request: keep them off the terminal.
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    const std::string port = std::to_string(kPort);
    execl(argv[1], argv[1], "--address", address, "--port", port.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int a = -1;
  for (int i = 0; i < 500 && a < 0; ++i) {
    a = Connect(address);
    if (a < 0) usleep(10000);
  }
  int status = 1;
  int b = a < 0 ? -1 : Connect(address);
  if (b >= 0) {
    std::vector<uint8_t> burst;
    for (int i = 0; i < requests; ++i) pack::AppendPack(burst, kRequest, 1023);
    const double start = NowMs();
    if (WriteAll(a, burst)) {
      const double written = NowMs();
      if (WriteAll(b, pack::FramePack(kRequest, 1023)) && ReadOnePack(b)) {
        const double answered = NowMs();
        std::printf("%d pipelined requests written in %.0f ms; the other client's reply came %.0f ms after the burst began\n",
                    requests, written - start, answered - start);
        status = 0;
      }
    }
  }
  if (status != 0) std::fprintf(stderr, "pipelined_burst: the server did not answer\n");
  if (a >= 0) close(a);
  if (b >= 0) close(b);
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  return status;
}
