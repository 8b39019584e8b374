// mosun-load: a load generator for the demo server, over loopback.
//
//   mosun-load --server BIN [--clients N] [--numbers K] [--threads T]
//              [--net A.B] [--port P] [--hostile] [-- server options...]
//
// Starts BIN (mosun-server) on A.B.0.1:P (default 127.30, a free port), its
// output thrown away, then opens N client connections, each bound to its own
// source address (127.(B+1).x.y and on, so per-address limits are not what is
// measured). Every client registers a fresh account, logs it in and asks K
// numbers one after another (default 1000 clients, 100 numbers), each
// request answered before the next goes out, as the client program does.
// The clients run at once on T threads (default 4), so the number requests of
// the first clients meet the registrations and logins of the later ones.
//
// It prints, per request kind, the count and latency percentiles; the errors
// (refused or closed connections, unexpected replies, requests unanswered
// after 60 s) and the number replies without a number; the server's peak
// resident memory; and with --hostile, the latency of a login with a wrong
// password next to one for a name without an account, its resident memory
// before and after one 4 MB pack of "[" and while 250 connections each hold
// all but one byte of a 4 MB pack. Compiled with GBK literals, like the
// client's wire.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "protocol/md5.h"

namespace {

// Milliseconds of the monotonic clock. (<chrono> does not compile with GBK
// literals under GCC 12: its microseconds suffix has no GBK form.)
double NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

constexpr uint32_t kFlag = 1023;
constexpr const char* kPrefixes[] = {"134", "135", "136", "137", "138", "139", "147", "150", "151", "152", "157", "158",
                                     "159", "178", "182", "183", "184", "187", "188", "130", "131", "132", "155", "156",
                                     "185", "186", "145", "176", "133", "153", "177", "180", "181", "189"};
constexpr const char* kProjects[] = {"1001", "1003", "1004", "1005", "1006", "1007"};

enum Kind { kRegister, kLogin, kNumber, kKinds };
constexpr const char* kKindNames[] = {"reg", "login", "tmpnumber"};

struct Options {
  std::string server;
  int clients = 1000;
  int numbers = 100;
  int threads = 4;
  int netA = 127, netB = 30;
  int port = 0;
  bool hostile = false;
  std::vector<std::string> serverArguments;
};

struct Results {
  std::mutex mutex;
  std::vector<double> latencyMs[kKinds];
  long errors = 0;
  long noNumber = 0;
  std::vector<std::string> errorSamples;

  void Error(const std::string& what) {
    std::lock_guard lock(mutex);
    ++errors;
    if (errorSamples.size() < 8) errorSamples.push_back(what);
  }
};

std::string Frame(const std::string& body) {
  const uint32_t header = (kFlag << 22) | static_cast<uint32_t>(body.size());
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(header >> (8 * i));
  return out + body;
}

std::string Member(const std::string& reply, const char* name) {
  const std::string key = std::string("\"") + name + "\":\"";
  const size_t at = reply.find(key);
  if (at == std::string::npos) return {};
  const size_t end = reply.find('"', at + key.size());
  return end == std::string::npos ? std::string() : reply.substr(at + key.size(), end - at - key.size());
}

struct Client {
  int fd = -1;
  int index = 0;
  std::string name, uid;
  int step = 0;  // 0 reg, 1 login, 2.. number requests
  Kind waiting = kRegister;
  double sentAt = 0;
  std::string in, out;
  size_t outAt = 0;
  bool done = false;
};

class Worker {
 public:
  Worker(const Options& options, const sockaddr_in& server, Results& results, int first, int count, uint32_t runId)
      : options_(options), server_(server), results_(results), runId_(runId), rng_(first + 1) {
    for (int i = 0; i < count; ++i) {
      clients_.emplace_back();
      clients_.back().index = first + i;
    }
  }

  void Run() {
    epoll_ = epoll_create1(0);
    for (Client& client : clients_) Open(client);
    int live = static_cast<int>(std::count_if(clients_.begin(), clients_.end(), [](const Client& c) { return !c.done; }));
    std::vector<epoll_event> events(256);
    while (live > 0) {
      const int count = epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), 1000);
      for (int i = 0; i < count; ++i) {
        Client& client = clients_[events[i].data.u32];
        if (client.done) continue;
        if (events[i].events & EPOLLOUT) Flush(client);
        if (!client.done && (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR))) Read(client);
        if (client.done) --live;
      }
      const double now = NowMs();
      for (Client& client : clients_) {
        if (!client.done && now - client.sentAt > 60000) {
          Fail(client, std::string(kKindNames[client.waiting]) + " unanswered for 60 s");
          --live;
        }
      }
    }
    close(epoll_);
  }

 private:
  void Open(Client& client) {
    client.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    const uint32_t host = (uint32_t(options_.netA) << 24) + (uint32_t(options_.netB + 1) << 16) + 1 + client.index;
    local.sin_addr.s_addr = htonl(host);
    const int yes = 1;
    setsockopt(client.fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    if (bind(client.fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
      Fail(client, std::string("bind: ") + std::strerror(errno));
      return;
    }
    if (connect(client.fd, reinterpret_cast<const sockaddr*>(&server_), sizeof server_) != 0 && errno != EINPROGRESS) {
      Fail(client, std::string("connect: ") + std::strerror(errno));
      return;
    }
    epoll_event event{};
    event.events = EPOLLIN | EPOLLOUT;
    event.data.u32 = static_cast<uint32_t>(&client - clients_.data());
    epoll_ctl(epoll_, EPOLL_CTL_ADD, client.fd, &event);
    client.name = "l" + std::to_string(runId_) + "u" + std::to_string(client.index);
    SendNext(client);
  }

  void SendNext(Client& client) {
    std::string body;
    if (client.step == 0) {
      client.waiting = kRegister;
      body = R"({"code":"1","username":")" + client.name + R"(","password":"pw)" + std::to_string(client.index) +
             R"(","md5":")" + Md5Hex("pw" + std::to_string(client.index)) + R"(","qqmail":""})";
    } else if (client.step == 1) {
      client.waiting = kLogin;
      body = R"({"code":"2","username":")" + client.name + R"(","md5":")" + Md5Hex("pw" + std::to_string(client.index)) +
             R"("})";
    } else {
      client.waiting = kNumber;
      const char* prefix = (rng_() % 3 == 0) ? "" : kPrefixes[rng_() % std::size(kPrefixes)];
      body = R"({"code":"tmpnumber","uid":")" + client.uid + R"(","pid":")" + kProjects[rng_() % std::size(kProjects)] +
             R"(","set":"","length":")" + prefix + R"("})";
    }
    client.out += Frame(body);
    client.sentAt = NowMs();
    Flush(client);
  }

  void Flush(Client& client) {
    while (client.outAt < client.out.size()) {
      const ssize_t sent = send(client.fd, client.out.data() + client.outAt, client.out.size() - client.outAt, MSG_NOSIGNAL);
      if (sent < 0) {
        if (errno == EAGAIN || errno == ENOTCONN) return;
        if (errno == EINTR) continue;
        return Fail(client, std::string("send: ") + std::strerror(errno));
      }
      client.outAt += static_cast<size_t>(sent);
    }
    client.out.clear();
    client.outAt = 0;
  }

  void Read(Client& client) {
    char chunk[16384];
    while (true) {
      const ssize_t got = recv(client.fd, chunk, sizeof chunk, 0);
      if (got == 0) return Fail(client, std::string("closed by the server while waiting for ") + kKindNames[client.waiting]);
      if (got < 0) {
        if (errno == EAGAIN) break;
        if (errno == EINTR) continue;
        return Fail(client, std::string("recv: ") + std::strerror(errno));
      }
      client.in.append(chunk, static_cast<size_t>(got));
    }
    while (client.in.size() >= 4 && !client.done) {
      uint32_t header = 0;
      for (int i = 0; i < 4; ++i) header |= uint32_t{static_cast<unsigned char>(client.in[i])} << (8 * i);
      const size_t length = header & 0x3FFFFF;
      if (client.in.size() < 4 + length) break;
      const std::string reply = client.in.substr(4, length);
      client.in.erase(0, 4 + length);
      OnReply(client, reply);
    }
  }

  void OnReply(Client& client, const std::string& reply) {
    const double ms = NowMs() - client.sentAt;
    const std::string code = Member(reply, "code");
    const std::string msg = Member(reply, "msg");
    bool good = false;
    if (client.waiting == kRegister) good = code == "reg" && msg == "注册成功";
    if (client.waiting == kLogin) {
      good = code == "login" && msg == "登陆成功";
      client.uid = Member(reply, "uid");
    }
    if (client.waiting == kNumber) good = code == "tmpnumber";
    if (!good) return Fail(client, std::string(kKindNames[client.waiting]) + " answered " + reply);
    {
      std::lock_guard lock(results_.mutex);
      results_.latencyMs[client.waiting].push_back(ms);
      if (client.waiting == kNumber && Member(reply, "number").empty()) ++results_.noNumber;
    }
    ++client.step;
    if (client.step >= 2 + options_.numbers) {
      client.done = true;
      close(client.fd);
      return;
    }
    SendNext(client);
  }

  void Fail(Client& client, const std::string& what) {
    results_.Error("client " + std::to_string(client.index) + ": " + what);
    client.done = true;
    if (client.fd >= 0) close(client.fd);
    client.fd = -1;
  }

  const Options& options_;
  sockaddr_in server_;
  Results& results_;
  uint32_t runId_;
  std::mt19937 rng_;
  std::vector<Client> clients_;
  int epoll_ = -1;
};

long ProcStatusKb(pid_t pid, const char* field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field) + 1);
  return -1;
}

int FreePort(const char* address) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, address, &a.sin_addr);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t length = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
  close(fd);
  return ntohs(a.sin_port);
}

bool WaitForServer(const sockaddr_in& server) {
  for (int i = 0; i < 200; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const bool up = connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof server) == 0;
    close(fd);
    if (up) return true;
    usleep(50000);
  }
  return false;
}

int Connect(const sockaddr_in& server, uint32_t localHost) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(localHost);
  bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Sends as much of `bytes` as the socket takes within a second.
void SendSome(int fd, const std::string& bytes) {
  size_t at = 0;
  const double until = NowMs() + 1000;
  while (at < bytes.size() && NowMs() < until) {
    const ssize_t sent = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) at += static_cast<size_t>(sent);
    else if (sent < 0 && errno != EAGAIN) break;
    else usleep(1000);
  }
}

void Percentiles(const char* name, std::vector<double>& values) {
  if (values.empty()) {
    std::printf("  %-10s      0\n", name);
    return;
  }
  std::sort(values.begin(), values.end());
  auto at = [&](double q) { return values[std::min(values.size() - 1, static_cast<size_t>(q * values.size()))]; };
  std::printf("  %-10s %7zu  p50 %8.2f  p90 %8.2f  p99 %8.2f  max %8.2f ms\n", name, values.size(), at(0.5), at(0.9),
              at(0.99), values.back());
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "mosun-load: %s needs a value\n", flag.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (flag == "--server") options.server = value();
    else if (flag == "--clients") options.clients = std::atoi(value());
    else if (flag == "--numbers") options.numbers = std::atoi(value());
    else if (flag == "--threads") options.threads = std::max(1, std::atoi(value()));
    else if (flag == "--port") options.port = std::atoi(value());
    else if (flag == "--net") std::sscanf(value(), "%d.%d", &options.netA, &options.netB);
    else if (flag == "--hostile") options.hostile = true;
    else if (flag == "--") {
      options.serverArguments.assign(argv + i + 1, argv + argc);
      break;
    } else {
      std::fprintf(stderr, "usage: mosun-load --server BIN [--clients N] [--numbers K] [--threads T] [--net A.B] "
                           "[--port P] [--hostile] [-- server options]\n");
      return 2;
    }
  }
  if (options.server.empty() || options.clients < 1 || options.clients > 60000) {
    std::fprintf(stderr, "mosun-load: --server BIN is needed, and 1 to 60000 clients\n");
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);

  const std::string address = std::to_string(options.netA) + "." + std::to_string(options.netB) + ".0.1";
  if (options.port == 0) options.port = FreePort(address.c_str());
  std::vector<std::string> arguments = {options.server, "--address", address, "--port", std::to_string(options.port)};
  arguments.insert(arguments.end(), options.serverArguments.begin(), options.serverArguments.end());
  std::vector<char*> argvServer;
  for (auto& argument : arguments) argvServer.push_back(argument.data());
  argvServer.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t serverPid = -1;
  if (posix_spawn(&serverPid, options.server.c_str(), &actions, nullptr, argvServer.data(), environ) != 0) {
    std::fprintf(stderr, "mosun-load: cannot start %s\n", options.server.c_str());
    return 1;
  }
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(static_cast<uint16_t>(options.port));
  inet_pton(AF_INET, address.c_str(), &server.sin_addr);
  if (!WaitForServer(server)) {
    std::fprintf(stderr, "mosun-load: the server does not answer on %s:%d\n", address.c_str(), options.port);
    kill(serverPid, SIGKILL);
    return 1;
  }

  Results results;
  const uint32_t runId = static_cast<uint32_t>(std::random_device{}() % 100000);
  std::vector<std::unique_ptr<Worker>> workers;
  const int threads = std::min(options.threads, options.clients);
  for (int t = 0; t < threads; ++t) {
    const int first = options.clients * t / threads;
    const int last = options.clients * (t + 1) / threads;
    workers.push_back(std::make_unique<Worker>(options, server, results, first, last - first, runId));
  }
  const double start = NowMs();
  std::vector<std::thread> running;
  for (auto& worker : workers) running.emplace_back([&worker] { worker->Run(); });
  for (auto& thread : running) thread.join();
  const double seconds = (NowMs() - start) / 1000;

  std::printf("%s: %d clients, each reg + login + %d tmpnumber, %.2f s\n", options.server.c_str(), options.clients,
              options.numbers, seconds);
  for (int kind = 0; kind < kKinds; ++kind) Percentiles(kKindNames[kind], results.latencyMs[kind]);
  std::printf("  errors %ld, number replies without a number %ld\n", results.errors, results.noNumber);
  for (const std::string& sample : results.errorSamples) std::printf("    %s\n", sample.substr(0, 160).c_str());
  std::printf("  server peak RSS %ld kB, RSS after the load %ld kB\n", ProcStatusKb(serverPid, "VmHWM:"),
              ProcStatusKb(serverPid, "VmRSS:"));

  if (options.hostile) {
    const uint32_t hostileNet = (uint32_t(options.netA) << 24) + (uint32_t(options.netB + 2) << 16);
    // A wrong password for an account, and a name that has none: each once,
    // from an address of its own, so that no slowing of failures counts.
    std::vector<double> wrong, unknown;
    for (int i = 0; i < std::min(options.clients, 200); ++i) {
      for (const bool known : {true, false}) {
        const int fd = Connect(server, hostileNet + 1000 + 2 * i + (known ? 0 : 1));
        if (fd < 0) continue;
        const std::string name = known ? "l" + std::to_string(runId) + "u" + std::to_string(i) : "nobody" + std::to_string(i);
        const std::string pack = Frame(R"({"code":"2","username":")" + name + R"(","md5":")" + Md5Hex("wrong") + R"("})");
        const double sent = NowMs();
        SendSome(fd, pack);
        char reply[256];
        const ssize_t got = recv(fd, reply, sizeof reply, 0);
        if (got > 4) (known ? wrong : unknown).push_back(NowMs() - sent);
        close(fd);
      }
    }
    Percentiles("wrong pw", wrong);
    Percentiles("no account", unknown);
    const long before = ProcStatusKb(serverPid, "VmRSS:");
    const int one = Connect(server, hostileNet + 1);
    const std::string pack = Frame(std::string(0x3FFFFF, '['));
    if (one >= 0) {
      SendSome(one, pack);
      usleep(1500000);  // let the server parse and answer (or refuse) it
      close(one);
    }
    usleep(500000);
    std::printf("  one 4 MB pack of '[': RSS %ld kB before, %ld kB after, peak %ld kB\n", before,
                ProcStatusKb(serverPid, "VmRSS:"), ProcStatusKb(serverPid, "VmHWM:"));
    std::vector<int> holders;
    for (int i = 0; i < 250; ++i) {
      const int fd = Connect(server, hostileNet + 2 + i);
      if (fd < 0) continue;
      SendSome(fd, pack.substr(0, pack.size() - 1));
      holders.push_back(fd);
    }
    usleep(1000000);
    std::printf("  250 connections holding all but one byte of a 4 MB pack: RSS %ld kB\n",
                ProcStatusKb(serverPid, "VmRSS:"));
    for (int fd : holders) close(fd);
  }
  kill(serverPid, SIGTERM);
  int status = 0;
  waitpid(serverPid, &status, 0);
  return results.errors == 0 ? 0 : 1;
}
