// The test harness of the demo server: clients on real loopback sockets
// (exact pack bytes, in GBK, framing included), requests written by the
// client's own request routines, a fixture that runs a server on a free port with its log
// captured, and the program started with a command line.
//
// Compiled with GBK literals, so a literal such as "登陆成功" here is the
// GBK byte sequence the client expects on the wire.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>  // also brings std::chrono: see platform.h
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "protocol/requests.h"
#include "server/catalogue.h"
#include "server/digest.h"
#include "server/gbk_text.h"
#include "server/number_pool.h"
#include "server/server.h"


namespace server_testing {


using namespace mosun_server;
using namespace std::chrono_literals;

inline constexpr auto kPatience = 10s;  // how long a test waits for anything

inline std::string Hex(std::string_view bytes) { return HexText(bytes); }

// The server logs in UTF-8; literals here are GBK.
inline std::string Utf8(std::string_view gbk) { return GbkToUtf8(gbk).value_or("(not GBK)"); }

inline std::string Header(uint32_t flag, uint32_t length) {
  const uint32_t header = (flag << 22) | length;
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(header >> (8 * i)));
  return bytes;
}

// One pack as a client frames it: flag 1023, then the body.
inline std::string Pack(std::string_view body) { return Header(1023, static_cast<uint32_t>(body.size())) + std::string(body); }

// ---------------------------------------------------------------- the server over sockets

// A pool number as the wire writes it: 11 digits.
inline std::string Digits(uint64_t number) {
  char text[24];
  std::snprintf(text, sizeof text, "%011llu", static_cast<unsigned long long>(number));
  return text;
}

// Every log line of a server, for tests that look at the log.
class LogCapture {
 public:
  void Add(const std::string& line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(line);
    changed_.notify_all();
  }
  std::vector<std::string> Lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  bool WaitFor(const std::string& piece) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kPatience, [&] {
      return std::any_of(lines_.begin(), lines_.end(),
                         [&](const std::string& line) { return line.find(piece) != std::string::npos; });
    });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
};

// One client connection with blocking reads bounded by kPatience.
class Wire {
 public:
  Wire() = default;
  Wire(const Wire&) = delete;
  Wire& operator=(const Wire&) = delete;
  Wire(Wire&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  ~Wire() { Close(); }

  // From `source` (any 127.x.y.z), so that tests can be several addresses.
  bool Connect(uint16_t port, const char* source = nullptr) {
    Close();
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return false;
    if (source) {
      sockaddr_in local{};
      local.sin_family = AF_INET;
      inet_pton(AF_INET, source, &local.sin_addr);
      if (bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    return connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  // Ends both directions at once, waking a send blocked on another thread.
  void Shutdown() {
    if (fd_ >= 0) shutdown(fd_, SHUT_RDWR);
  }
  // Closes with a reset (SO_LINGER 0), as a client that is killed may.
  void Abort() {
    if (fd_ < 0) return;
    const linger reset{1, 0};
    setsockopt(fd_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    Close();
  }
  // Ends this side only (a half-close): the replies can still be read.
  void EndSending() {
    if (fd_ >= 0) shutdown(fd_, SHUT_WR);
  }
  bool SendRaw(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t sent = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
  }
  bool Send(std::string_view body) { return SendRaw(Pack(body)); }
  // The body of the next pack; nothing when the connection ends or nothing
  // comes in time. The header must carry flag 1023 and the body's length.
  // `patience` is for the pack to begin; once it has, the rest gets kPatience.
  std::optional<std::string> Read(std::chrono::milliseconds patience = kPatience) {
    if (!WaitReadable(std::chrono::steady_clock::now() + patience)) return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    char header[4];
    if (!ReadExact(header, 4, deadline)) return std::nullopt;
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= uint32_t{static_cast<unsigned char>(header[i])} << (8 * i);
    EXPECT_EQ(value >> 22, 1023u) << "pack header flag";
    std::string body(value & 0x3FFFFF, '\0');
    EXPECT_FALSE(body.empty()) << "a pack with no body";
    if (!ReadExact(body.data(), body.size(), deadline)) return std::nullopt;
    return body;
  }
  std::string Ask(std::string_view body) {
    if (!Send(body)) return "(send failed)";
    return Read().value_or("(no reply)");
  }
  // True when the server closes the connection (in time) without sending
  // anything more.
  bool WaitClosed() { return WaitClosedWithin(kPatience); }
  bool WaitClosedWithin(std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    char byte;
    while (true) {
      if (!WaitReadable(deadline)) return false;
      const ssize_t got = recv(fd_, &byte, 1, 0);
      if (got == 0 || (got < 0 && errno == ECONNRESET)) return true;
      if (got > 0) {
        ADD_FAILURE() << "a byte before the close: 0x" << Hex(std::string_view(&byte, 1));
        return false;
      }
      if (errno != EINTR) return false;
    }
  }

 private:
  bool WaitReadable(std::chrono::steady_clock::time_point deadline) {
    while (true) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p{fd_, POLLIN, 0};
      const int ready = poll(&p, 1, static_cast<int>(std::max<int64_t>(0, left.count())));
      if (ready > 0) return true;
      if ((ready < 0 && errno != EINTR) || left.count() <= 0) return false;
    }
  }
  bool ReadExact(char* into, size_t size, std::chrono::steady_clock::time_point deadline) {
    size_t done = 0;
    while (done < size) {
      if (!WaitReadable(deadline)) return false;
      const ssize_t got = recv(fd_, into + done, size - done, 0);
      if (got <= 0) return false;
      done += static_cast<size_t>(got);
    }
    return true;
  }

  int fd_ = -1;
};

// What one of the client's request routines hands its sender: the request
// exactly as the client writes and sends it.
inline std::string Written(const std::function<void()>& routine) {
  static std::mutex mutex;
  static std::string bytes;
  std::lock_guard lock(mutex);
  bytes.clear();
  SetRequestSender([](std::string_view sent) {
    bytes.assign(sent);
    return true;
  });
  routine();
  SetRequestSender(nullptr);
  return bytes;
}

inline std::string Login(std::string_view user, std::string_view password) {
  return Written([&] { RequestLogin(std::string(user), std::string(password)); });
}

inline std::string Registration(std::string_view user, std::string_view password, std::string_view mail = "q@qq.com") {
  return Written([&] { RequestRegistration(std::string(user), std::string(password), std::string(mail)); });
}

inline std::string NumberRequest(std::string_view uid, std::string_view pid, std::string_view set, std::string_view length) {
  return Written([&] { RequestNumber(std::string(uid), std::string(pid), std::string(set), std::string(length)); });
}

inline std::string UseRequest(std::string_view uid, std::string_view pid, std::string_view set, std::string_view sms) {
  return Written([&] { UseNumber(std::string(uid), std::string(pid), std::string(set), std::string(sms)); });
}

// A request the client never writes (a member missing, a digest that is not
// the password's): compact JSON, members in the order given, GBK.
inline std::string Request(std::initializer_list<std::pair<const char*, std::string>> members) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  for (const auto& [name, value] : members) json[name] = GbkToUtf8(value).value_or("(not GBK)");
  return Utf8ToGbk(json.dump()).value_or("");
}

// A member of a reply (GBK), read the way the client reads it.
inline std::string Member(const std::string& reply, const char* name) {
  const auto json = nlohmann::json::parse(GbkToUtf8(reply).value_or(""), nullptr, false);
  if (!json.is_object() || !json.contains(name) || !json[name].is_string()) return "(missing " + std::string(name) + ")";
  return Utf8ToGbk(json[name].get<std::string>()).value_or("(not GBK)");
}

inline const std::string kPleaseLogIn = R"({"code":"error","msg":"请先登录"})";

class ServerTest : public ::testing::Test {
 protected:
  void TearDown() override { StopServer(); }

  // Every test client comes from 127.0.0.1: the limits per address and the
  // slowing of failed logins are out of the way unless a test sets them.
  ServerOptions Options() {
    ServerOptions options;
    options.port = 0;
    options.platform.smsDelayMs = 20;
    options.platform.loginFreeFailures = 1000;
    options.platform.registrationsPerAddress = 1000;
    options.platform.pool.numbersPerPrefix = 200;
    options.hashThreads = 2;
    options.log = [this](const std::string& line) { log_.Add(line); };
    return options;
  }
  void StartServer(ServerOptions options) {
    server_ = std::make_unique<Server>();
    std::string error;
    ASSERT_TRUE(server_->Start(options, error)) << error;
    runner_ = std::thread([this] { server_->Run(); });
  }
  void StartServer() { StartServer(Options()); }
  void StopServer() {
    if (!server_) return;
    server_->Stop();
    runner_.join();
    server_.reset();
  }
  Wire Connect(const char* source = nullptr) {
    Wire wire;
    EXPECT_TRUE(wire.Connect(server_->Port(), source));
    return wire;
  }
  // Logs the account in on the wire; its uid.
  std::string LogIn(Wire& wire, std::string_view user, std::string_view password) {
    const std::string reply = wire.Ask(Login(user, password));
    EXPECT_EQ(Member(reply, "msg"), "登陆成功") << reply;
    return Member(reply, "uid");
  }

  LogCapture log_;
  std::unique_ptr<Server> server_;
  std::thread runner_;
};

inline std::filesystem::path FreshFolder(const std::string& name) {
  const auto folder = std::filesystem::temp_directory_path() /
                      ("mosun-server-test-" + name + "-" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  return folder;
}

inline std::string FileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ---------------------------------------------------------------- the program

// The program next to this test's build tree: <tree>/tests/native/x -> <tree>/server/mosun-server.
inline std::filesystem::path ServerProgram() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path().parent_path() / "server" /
         "mosun-server";
}

class Program {
 public:
  explicit Program(std::vector<std::string> arguments) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    const std::string program = ServerProgram().string();
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    out_ = pipeFds[0];
  }
  ~Program() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }
  bool Started() const { return pid_ > 0; }
  // Standard output up to a line that holds `piece` (or the end, or the deadline).
  std::string ReadUntil(const std::string& piece) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (text_.find(piece) == std::string::npos || text_.find('\n', text_.find(piece)) == std::string::npos) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[4096];
      const ssize_t got = read(out_, chunk, sizeof chunk);
      if (got <= 0) break;
      text_.append(chunk, static_cast<size_t>(got));
    }
    return text_;
  }
  // The exit status, waiting at most kPatience; -1 when it did not end.
  // `readOutput` false: the program's output stays unread meanwhile.
  int Wait(bool readOutput = true) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      const pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      pollfd p{readOutput ? out_ : -1, POLLIN, 0};
      poll(&p, 1, 20);  // wakes on output, or looks again shortly
      char chunk[4096];
      if (p.revents & POLLIN) {
        const ssize_t got = read(out_, chunk, sizeof chunk);
        if (got > 0) text_.append(chunk, static_cast<size_t>(got));
      }
    }
    return -1;
  }
  void Signal(int signal) { kill(pid_, signal); }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string text_;
};

}  // namespace server_testing
