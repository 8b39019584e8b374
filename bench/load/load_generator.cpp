// mosun-load: a load generator for the demo server, over loopback, that
// speaks the same load to Redis for comparison.
//
//   mosun-load --server BIN [options] [-- server options...]
//   mosun-load --resp --connect ADDRESS:PORT --pid PID [options]
//
// Starts BIN (mosun-server) on A.B.0.1:P (default 127.30, a free port), its
// output thrown away, then opens N client connections, each bound to its own
// source address (127.(B+1).x.y and on, so per-address limits are not what is
// measured; --same-address: all from one). Every client registers a fresh
// account and logs it in (--demo: logs in as the demo account instead),
// each request answered before the next goes out, as the client program
// does. When all are logged in, the measured part begins at once for all:
// every client asks K numbers (--numbers, default 100), D at a time
// (--depth, default 1; 0: all at once). The clients run on T threads
// (--threads, default 4).
//
// --resp: the same measured part against a Redis server that runs already
// (--connect, its loopback address; --pid, its process): one request is a
// SET of an 11-digit value and a GET of it, sent together.
//
// It prints the measured part's throughput, its latency percentiles, the CPU
// the server's loop (its main thread) took per request, and a line
// "result throughput=... p99=... cpu_us=..." for scripts; the setup's latency
// per kind; the errors (refused or closed connections, unexpected replies,
// requests unanswered after 60 s) and the number replies without a number;
// the server's peak resident memory.
//
// --probe: meanwhile a fresh client from an address of its own asks, on a new
// connection each time, the project list, a login and a number, one after
// another, over and over until the measured part ends; the sequence's latency
// is printed.
//
// --hostile: the latency of a login with a wrong password next to one for a
// name without an account, its resident memory before and after one 4 MB
// pack of "[", and the half-sent packs: --half-packs N:SIZE (default
// 250:4194303) connections each send all but one byte of a SIZE-byte pack;
// the server's resident memory before, at its peak and --settle S seconds
// (default 15) after all of them are closed.
//
// Compiled with GBK literals, like the client's wire.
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
#include <deque>
#include <fstream>
#include <memory>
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
  std::string connect;  // address:port of a server that runs already
  pid_t pid = -1;       // its process
  bool resp = false;
  int clients = 1000;
  int numbers = 100;
  int depth = 1;  // 0: all at once
  int threads = 4;
  int netA = 127, netB = 30;
  int port = 0;
  bool sameAddress = false;
  bool demo = false;
  bool probe = false;
  bool hostile = false;
  int halfPacks = 250;
  int halfPackSize = 0x3FFFFF;
  int settleSeconds = 15;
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

// The start of the measured part, shared by the workers.
struct Gate {
  std::atomic<int> ready{0};   // clients logged in (or connected, for RESP)
  std::atomic<int> failed{0};  // clients that ended before
  std::atomic<bool> open{false};
  std::atomic<bool> over{false};  // every client is through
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

std::string Resp(std::initializer_list<std::string> words) {
  std::string out = "*" + std::to_string(words.size()) + "\r\n";
  for (const std::string& word : words) out += "$" + std::to_string(word.size()) + "\r\n" + word + "\r\n";
  return out;
}

// The length of the RESP reply at the front of `in` (simple, error, integer
// or bulk string); 0 while it is incomplete.
size_t RespReplyLength(const std::string& in) {
  const size_t line = in.find("\r\n");
  if (line == std::string::npos) return 0;
  if (in[0] != '$') return line + 2;
  const long size = std::atol(in.c_str() + 1);
  if (size < 0) return line + 2;
  const size_t whole = line + 2 + static_cast<size_t>(size) + 2;
  return in.size() >= whole ? whole : 0;
}

struct Client {
  int fd = -1;
  int index = 0;
  std::string name, password, uid;
  int step = 0;  // 0 reg, 1 login, 2 ready for the measured part, 3 in it
  Kind waiting = kRegister;
  double sentAt = 0;
  std::deque<double> inFlight;  // send times of the measured requests
  int sent = 0, answered = 0;
  int respReplies = 0;  // of the current RESP request
  std::string in, out;
  size_t outAt = 0;
  bool done = false;
};

class Worker {
 public:
  Worker(const Options& options, const sockaddr_in& server, Results& results, Gate& gate, int first, int count,
         uint32_t runId)
      : options_(options), server_(server), results_(results), gate_(gate), runId_(runId), rng_(first + 1) {
    for (int i = 0; i < count; ++i) {
      clients_.emplace_back();
      clients_.back().index = first + i;
    }
  }

  std::vector<double>& Measured() { return measured_; }

  void Run() {
    epoll_ = epoll_create1(0);
    for (Client& client : clients_) Open(client);
    int live = static_cast<int>(std::count_if(clients_.begin(), clients_.end(), [](const Client& c) { return !c.done; }));
    std::vector<epoll_event> events(256);
    bool started = false;
    while (live > 0) {
      if (!started && gate_.open.load()) {
        started = true;
        for (Client& client : clients_)
          if (!client.done && client.step == 2) StartMeasured(client);
      }
      const int count = epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), started ? 1000 : 1);
      for (int i = 0; i < count; ++i) {
        Client& client = clients_[events[i].data.u32];
        if (client.done) continue;
        if (events[i].events & EPOLLOUT) Flush(client);
        if (!client.done && (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR))) Read(client);
      }
      const double now = NowMs();
      live = 0;
      for (Client& client : clients_) {
        const double since = client.inFlight.empty() ? client.sentAt : client.inFlight.front();
        if (!client.done && client.step != 2 && now - since > 60000)
          Fail(client, std::string(kKindNames[client.waiting]) + " unanswered for 60 s");
        if (!client.done) ++live;
      }
    }
    close(epoll_);
  }

 private:
  void Open(Client& client) {
    client.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    const uint32_t host = (uint32_t(options_.netA) << 24) + (uint32_t(options_.netB + 1) << 16) + 1 +
                          (options_.sameAddress ? 0 : client.index);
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
    if (options_.demo) {
      client.name = "demo";
      client.password = "demo123";
      client.step = 1;
    } else {
      client.name = "l" + std::to_string(runId_) + "u" + std::to_string(client.index);
      client.password = "pw" + std::to_string(client.index);
    }
    if (options_.resp) {
      Ready(client);
      return;
    }
    SendSetup(client);
  }

  void Ready(Client& client) {
    client.step = 2;
    client.waiting = kNumber;
    ++gate_.ready;
    if (gate_.open.load()) StartMeasured(client);
  }

  void SendSetup(Client& client) {
    std::string body;
    if (client.step == 0) {
      client.waiting = kRegister;
      body = R"({"code":"1","username":")" + client.name + R"(","password":")" + client.password + R"(","md5":")" +
             Md5Hex(client.password) + R"(","qqmail":""})";
    } else {
      client.waiting = kLogin;
      body = R"({"code":"2","username":")" + client.name + R"(","md5":")" + Md5Hex(client.password) + R"("})";
    }
    client.out += Frame(body);
    client.sentAt = NowMs();
    Flush(client);
  }

  void StartMeasured(Client& client) {
    client.step = 3;
    client.waiting = kNumber;
    const int first = options_.depth == 0 ? options_.numbers : std::min(options_.depth, options_.numbers);
    for (int i = 0; i < first; ++i) QueueRequest(client);
    Flush(client);
  }

  void QueueRequest(Client& client) {
    if (options_.resp) {
      const std::string key = "n:" + std::to_string(client.index) + ":" + std::to_string(client.sent % 10);
      char value[16];
      std::snprintf(value, sizeof value, "%011u", static_cast<unsigned>(rng_() % 4000000000u));
      client.out += Resp({"SET", key, value}) + Resp({"GET", key});
    } else {
      const char* prefix = (rng_() % 3 == 0) ? "" : kPrefixes[rng_() % std::size(kPrefixes)];
      client.out += Frame(R"({"code":"tmpnumber","uid":")" + client.uid + R"(","pid":")" +
                          kProjects[rng_() % std::size(kProjects)] + R"(","set":"","length":")" + prefix + R"("})");
    }
    client.inFlight.push_back(NowMs());
    ++client.sent;
  }

  void Flush(Client& client) {
    while (client.outAt < client.out.size()) {
      const ssize_t sent = send(client.fd, client.out.data() + client.outAt, client.out.size() - client.outAt, MSG_NOSIGNAL);
      if (sent < 0) {
        if (errno == EAGAIN || errno == ENOTCONN) break;
        if (errno == EINTR) continue;
        return Fail(client, std::string("send: ") + std::strerror(errno));
      }
      client.outAt += static_cast<size_t>(sent);
    }
    if (client.outAt == client.out.size()) {
      client.out.clear();
      client.outAt = 0;
    } else if (client.outAt > (1u << 20)) {
      client.out.erase(0, client.outAt);
      client.outAt = 0;
    }
  }

  void Read(Client& client) {
    char chunk[65536];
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
    size_t at = 0;
    while (!client.done) {
      if (options_.resp) {
        const size_t length = RespReplyLength(client.in.substr(at, 64));
        if (length == 0 || client.in.size() - at < length) break;
        const bool good = client.in[at] == '+' || client.in[at] == '$';
        at += length;
        if (!good) return Fail(client, "RESP error reply");
        if (++client.respReplies == 2) {
          client.respReplies = 0;
          OnMeasuredReply(client, true);
        }
        continue;
      }
      if (client.in.size() - at < 4) break;
      uint32_t header = 0;
      for (int i = 0; i < 4; ++i) header |= uint32_t{static_cast<unsigned char>(client.in[at + i])} << (8 * i);
      const size_t length = header & 0x3FFFFF;
      if (client.in.size() - at < 4 + length) break;
      const std::string reply = client.in.substr(at + 4, length);
      at += 4 + length;
      OnReply(client, reply);
    }
    client.in.erase(0, at);
  }

  void OnReply(Client& client, const std::string& reply) {
    const std::string code = Member(reply, "code");
    const std::string msg = Member(reply, "msg");
    if (client.step == 3) {
      if (code != "tmpnumber") return Fail(client, "tmpnumber answered " + reply);
      if (Member(reply, "number").empty()) {
        std::lock_guard lock(results_.mutex);
        ++results_.noNumber;
      }
      return OnMeasuredReply(client, true);
    }
    bool good = false;
    if (client.waiting == kRegister) good = code == "reg" && msg == "注册成功";
    if (client.waiting == kLogin) {
      good = code == "login" && msg == "登陆成功";
      client.uid = Member(reply, "uid");
    }
    if (!good) return Fail(client, std::string(kKindNames[client.waiting]) + " answered " + reply);
    {
      std::lock_guard lock(results_.mutex);
      results_.latencyMs[client.waiting].push_back(NowMs() - client.sentAt);
    }
    if (++client.step == 2) return Ready(client);
    SendSetup(client);
  }

  void OnMeasuredReply(Client& client, bool) {
    measured_.push_back(NowMs() - client.inFlight.front());
    client.inFlight.pop_front();
    if (++client.answered >= options_.numbers) {
      client.done = true;
      close(client.fd);
      return;
    }
    if (client.sent < options_.numbers) {
      QueueRequest(client);
      Flush(client);
    }
  }

  void Fail(Client& client, const std::string& what) {
    results_.Error("client " + std::to_string(client.index) + ": " + what);
    if (client.step < 2) ++gate_.failed;
    if (client.step == 2) --gate_.ready, ++gate_.failed;
    client.done = true;
    if (client.fd >= 0) close(client.fd);
    client.fd = -1;
  }

  const Options& options_;
  sockaddr_in server_;
  Results& results_;
  Gate& gate_;
  uint32_t runId_;
  std::mt19937 rng_;
  std::vector<Client> clients_;
  std::vector<double> measured_;  // latencies of the measured part
  int epoll_ = -1;
};

long ProcStatusKb(pid_t pid, const char* field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field) + 1);
  return -1;
}

// The CPU seconds the process's main thread (the loop) has taken.
double LoopCpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  // After the name: state is field 3; utime and stime are fields 14 and 15.
  std::vector<std::string> fields;
  size_t at = close + 2;
  while (at < text.size()) {
    const size_t space = text.find(' ', at);
    fields.push_back(text.substr(at, space - at));
    if (space == std::string::npos) break;
    at = space + 1;
  }
  if (fields.size() < 13) return 0;
  return (std::atof(fields[11].c_str()) + std::atof(fields[12].c_str())) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Lets the peak resident memory (VmHWM) start again from the present.
void ResetPeak(pid_t pid) {
  std::ofstream out("/proc/" + std::to_string(pid) + "/clear_refs");
  out << "5";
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

double At(std::vector<double>& sorted, double q) {
  return sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, static_cast<size_t>(q * sorted.size()))];
}

void Percentiles(const char* name, std::vector<double>& values) {
  if (values.empty()) {
    std::printf("  %-10s      0\n", name);
    return;
  }
  std::sort(values.begin(), values.end());
  std::printf("  %-10s %7zu  p50 %8.2f  p90 %8.2f  p99 %8.2f  max %8.2f ms\n", name, values.size(), At(values, 0.5),
              At(values, 0.9), At(values, 0.99), values.back());
}

// One blocking request on a fresh client's connection; its reply, or empty
// text when none came within 10 s.
std::string AskBlocking(int fd, const std::string& body) {
  const std::string pack = Frame(body);
  if (send(fd, pack.data(), pack.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(pack.size())) return {};
  std::string in;
  char chunk[4096];
  while (true) {
    if (in.size() >= 4) {
      uint32_t header = 0;
      for (int i = 0; i < 4; ++i) header |= uint32_t{static_cast<unsigned char>(in[i])} << (8 * i);
      if (in.size() >= 4 + (header & 0x3FFFFF)) return in.substr(4, header & 0x3FFFFF);
    }
    const ssize_t got = recv(fd, chunk, sizeof chunk, 0);
    if (got <= 0) return {};
    in.append(chunk, static_cast<size_t>(got));
  }
}

// The fresh client of --probe: project list, login, number, on a new
// connection each time, until the measured part is over.
struct ProbeTimes {
  std::vector<double> sequence, pall, login, number;
};

void Probe(const sockaddr_in& server, uint32_t host, Gate& gate, ProbeTimes& times, long& failures) {
  while (!gate.open.load()) usleep(1000);
  usleep(200000);  // into the flood
  while (!gate.over.load() && times.sequence.size() < 500) {
    const int fd = Connect(server, host);
    if (fd < 0) {
      ++failures;
      usleep(20000);
      continue;
    }
    const timeval patience{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    const int yes = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    const double start = NowMs();
    const bool listed = Member(AskBlocking(fd, R"({"code":"pall"})"), "code") == "pall";
    const double listedAt = NowMs();
    const std::string login = AskBlocking(fd, R"({"code":"2","username":"demo","md5":")" + Md5Hex("demo123") + R"("})");
    const std::string uid = Member(login, "uid");
    const double loggedInAt = NowMs();
    const std::string number = AskBlocking(
        fd, R"({"code":"tmpnumber","uid":")" + uid + R"(","pid":"1001","set":"","length":""})");
    const double end = NowMs();
    close(fd);
    if (!gate.over.load()) {
      if (listed && !uid.empty() && Member(number, "code") == "tmpnumber") {
        times.sequence.push_back(end - start);
        times.pall.push_back(listedAt - start);
        times.login.push_back(loggedInAt - listedAt);
        times.number.push_back(end - loggedInAt);
      } else {
        ++failures;
      }
    }
    usleep(20000);
  }
}

// N connections, each sending all but the last byte of a SIZE-byte pack; the
// server's memory before, at its peak, and a while after they are all closed.
void HalfPacks(const sockaddr_in& server, pid_t serverPid, uint32_t firstHost, int count, int size, int settleSeconds) {
  const std::string pack = Frame(std::string(static_cast<size_t>(size), '['));
  const size_t part = pack.size() - 1;
  const long before = ProcStatusKb(serverPid, "VmRSS:");
  ResetPeak(serverPid);
  std::vector<std::pair<int, size_t>> holders;  // descriptor, bytes sent
  for (int i = 0; i < count; ++i) {
    const int fd = Connect(server, firstHost + static_cast<uint32_t>(i));
    if (fd >= 0) holders.emplace_back(fd, 0);
  }
  const double until = NowMs() + 30000;
  bool more = true;
  while (more && NowMs() < until) {
    more = false;
    for (auto& [fd, sent] : holders) {
      if (sent >= part) continue;
      const ssize_t wrote = send(fd, pack.data() + sent, part - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (wrote > 0) sent += static_cast<size_t>(wrote);
      else if (wrote < 0 && errno != EAGAIN) sent = part + 1;  // put out by the server
      if (sent < part) more = true;
    }
    if (more) usleep(2000);
  }
  usleep(1000000);
  long closed = 0;
  for (auto& [fd, sent] : holders) {
    char byte;
    const ssize_t got = sent > part ? 0 : recv(fd, &byte, 1, MSG_DONTWAIT);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) ++closed;  // a close or a reset
  }
  const long held = ProcStatusKb(serverPid, "VmRSS:");
  const long peak = ProcStatusKb(serverPid, "VmHWM:");
  for (auto& [fd, sent] : holders) close(fd);
  sleep(static_cast<unsigned>(settleSeconds));
  const long after = ProcStatusKb(serverPid, "VmRSS:");
  std::printf("  %zu connections holding all but one byte of a %d-byte pack (%ld put out by the server): RSS %ld kB "
              "before, %ld kB held, peak %ld kB (+%ld kB), %ld kB %d s after all were closed (+%ld kB)\n",
              holders.size(), size, closed, before, held, peak, peak - before, after, settleSeconds, after - before);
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
    else if (flag == "--connect") options.connect = value();
    else if (flag == "--pid") options.pid = std::atoi(value());
    else if (flag == "--resp") options.resp = true;
    else if (flag == "--clients") options.clients = std::atoi(value());
    else if (flag == "--numbers") options.numbers = std::atoi(value());
    else if (flag == "--depth") options.depth = std::max(0, std::atoi(value()));
    else if (flag == "--threads") options.threads = std::max(1, std::atoi(value()));
    else if (flag == "--port") options.port = std::atoi(value());
    else if (flag == "--net") std::sscanf(value(), "%d.%d", &options.netA, &options.netB);
    else if (flag == "--same-address") options.sameAddress = true;
    else if (flag == "--demo") options.demo = true;
    else if (flag == "--probe") options.probe = true;
    else if (flag == "--hostile") options.hostile = true;
    else if (flag == "--half-packs") std::sscanf(value(), "%d:%d", &options.halfPacks, &options.halfPackSize);
    else if (flag == "--settle") options.settleSeconds = std::max(0, std::atoi(value()));
    else if (flag == "--") {
      options.serverArguments.assign(argv + i + 1, argv + argc);
      break;
    } else {
      std::fprintf(stderr,
                   "usage: mosun-load --server BIN | --resp --connect ADDRESS:PORT --pid PID\n"
                   "       [--clients N] [--numbers K] [--depth D] [--threads T] [--net A.B] [--port P]\n"
                   "       [--same-address] [--demo] [--probe] [--hostile] [--half-packs N:SIZE] [--settle S]\n"
                   "       [-- server options]\n");
      return 2;
    }
  }
  if ((options.server.empty() == options.connect.empty()) || options.clients < 1 || options.clients > 60000 ||
      options.numbers < 1 || options.halfPackSize < 1 || options.halfPackSize > 0x3FFFFF) {
    std::fprintf(stderr, "mosun-load: --server BIN or --connect ADDRESS:PORT is needed, 1 to 60000 clients, and a "
                         "pack size of 1 to 4194303\n");
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);

  std::string address = std::to_string(options.netA) + "." + std::to_string(options.netB) + ".0.1";
  pid_t serverPid = options.pid;
  if (!options.connect.empty()) {
    const size_t colon = options.connect.rfind(':');
    address = options.connect.substr(0, colon);
    options.port = colon == std::string::npos ? 0 : std::atoi(options.connect.c_str() + colon + 1);
  } else {
    if (options.port == 0) options.port = FreePort(address.c_str());
    std::vector<std::string> arguments = {options.server, "--address", address, "--port", std::to_string(options.port)};
    arguments.insert(arguments.end(), options.serverArguments.begin(), options.serverArguments.end());
    std::vector<char*> argvServer;
    for (auto& argument : arguments) argvServer.push_back(argument.data());
    argvServer.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&serverPid, options.server.c_str(), &actions, nullptr, argvServer.data(), environ) != 0) {
      std::fprintf(stderr, "mosun-load: cannot start %s\n", options.server.c_str());
      return 1;
    }
  }
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(static_cast<uint16_t>(options.port));
  if (inet_pton(AF_INET, address.c_str(), &server.sin_addr) != 1 || (ntohl(server.sin_addr.s_addr) >> 24) != 127) {
    std::fprintf(stderr, "mosun-load: %s is not a loopback address\n", address.c_str());
    return 2;
  }
  auto stopServer = [&] {
    if (!options.connect.empty() || serverPid <= 0) return;
    kill(serverPid, SIGTERM);
    int status = 0;
    waitpid(serverPid, &status, 0);
  };
  if (!WaitForServer(server)) {
    std::fprintf(stderr, "mosun-load: the server does not answer on %s:%d\n", address.c_str(), options.port);
    if (options.connect.empty()) kill(serverPid, SIGKILL);
    return 1;
  }

  Results results;
  Gate gate;
  const uint32_t runId = static_cast<uint32_t>(std::random_device{}() % 100000);
  std::vector<std::unique_ptr<Worker>> workers;
  const int threads = std::min(options.threads, options.clients);
  for (int t = 0; t < threads; ++t) {
    const int first = options.clients * t / threads;
    const int last = options.clients * (t + 1) / threads;
    workers.push_back(std::make_unique<Worker>(options, server, results, gate, first, last - first, runId));
  }
  const double setupStart = NowMs();
  std::vector<std::thread> running;
  for (auto& worker : workers) running.emplace_back([&worker] { worker->Run(); });
  ProbeTimes probeTimes;
  long probeFailures = 0;
  std::thread probe;
  const uint32_t probeHost = (uint32_t(options.netA) << 24) + (uint32_t(options.netB + 3) << 16) + 1;
  if (options.probe) probe = std::thread([&] { Probe(server, probeHost, gate, probeTimes, probeFailures); });
  while (gate.ready.load() + gate.failed.load() < options.clients) usleep(1000);
  const double setupSeconds = (NowMs() - setupStart) / 1000;
  const double cpuBefore = LoopCpuSeconds(serverPid);
  const double start = NowMs();
  gate.open.store(true);
  for (auto& thread : running) thread.join();
  const double seconds = (NowMs() - start) / 1000;
  const double cpu = LoopCpuSeconds(serverPid) - cpuBefore;
  gate.over.store(true);
  if (probe.joinable()) probe.join();

  std::vector<double> measured;
  for (auto& worker : workers) measured.insert(measured.end(), worker->Measured().begin(), worker->Measured().end());
  std::sort(measured.begin(), measured.end());
  const double throughput = measured.size() / std::max(seconds, 1e-9);
  const double cpuMicros = measured.empty() ? 0 : cpu * 1e6 / static_cast<double>(measured.size());
  std::printf("%s: %d clients%s, depth %d, %d %s each: %zu in %.2f s (setup %.2f s)\n",
              options.resp ? ("redis " + options.connect).c_str() : options.server.c_str(), options.clients,
              options.sameAddress ? " from one address" : "", options.depth, options.numbers,
              options.resp ? "SET+GET" : "tmpnumber", measured.size(), seconds, setupSeconds);
  std::printf("  throughput %.0f req/s, p50 %.2f ms, p99 %.2f ms, max %.2f ms; loop CPU %.2f us a request\n",
              throughput, At(measured, 0.5), At(measured, 0.99), measured.empty() ? 0 : measured.back(), cpuMicros);
  for (int kind = 0; kind < kNumber; ++kind)
    if (!results.latencyMs[kind].empty()) Percentiles(kKindNames[kind], results.latencyMs[kind]);
  std::printf("  errors %ld, number replies without a number %ld\n", results.errors, results.noNumber);
  for (const std::string& sample : results.errorSamples) std::printf("    %s\n", sample.substr(0, 160).c_str());
  if (options.probe) {
    std::printf("  fresh client meanwhile, pall + login + tmpnumber (%ld failed):\n", probeFailures);
    Percentiles("pall", probeTimes.pall);
    Percentiles("login", probeTimes.login);
    Percentiles("tmpnumber", probeTimes.number);
    Percentiles("sequence", probeTimes.sequence);
  }
  std::printf("  server peak RSS %ld kB, RSS after the load %ld kB\n", ProcStatusKb(serverPid, "VmHWM:"),
              ProcStatusKb(serverPid, "VmRSS:"));
  std::printf("result throughput=%.0f p99=%.3f cpu_us=%.3f probe_p99=%.3f errors=%ld\n", throughput,
              At(measured, 0.99), cpuMicros, probeTimes.sequence.empty() ? 0.0 : At(probeTimes.sequence, 0.99), results.errors);

  if (options.hostile && !options.resp) {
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
    if (!options.demo) {
      Percentiles("wrong pw", wrong);
      Percentiles("no account", unknown);
    }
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
    HalfPacks(server, serverPid, hostileNet + (3u << 8) + 2, options.halfPacks, options.halfPackSize,
              options.settleSeconds);
  }
  stopServer();
  return results.errors == 0 ? 0 : 1;
}
