// The demo server's event loop (see server.h): epoll over the listening
// socket, an eventfd for Stop, and every client connection; the platform's
// timer (the simulated SMS) sets epoll's timeout.
#include "server/server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "packsocket/pack_codec.h"
#include "server/account_store.h"
#include "server/digest.h"

namespace mosun_server {
namespace {

constexpr uint64_t kListenerTag = ~uint64_t{0};
constexpr uint64_t kWakeTag = ~uint64_t{0} - 1;
constexpr size_t kReadChunk = 64 * 1024;
constexpr int kReadsPerEvent = 16;  // then let the other connections have a turn

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    Reset(other.Release());
    return *this;
  }
  ~UniqueFd() { Reset(); }
  int Get() const { return fd_; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

std::string PeerText(const sockaddr_in& address) {
  char text[INET_ADDRSTRLEN] = "?";
  inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
  return std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
}

std::string LocalTimeText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

struct Connection {
  UniqueFd fd;
  ConnectionId id = 0;
  std::string peer;
  pack::Decoder reader{kPackHeaderFlag, kMaxPackSize};
  std::vector<uint8_t> out;  // packs not yet written; out[outStart..] is still to go
  size_t outStart = 0;
  bool watchingWrite = false;
};

}  // namespace

class Server::Impl : public Outbox {
 public:
  Impl(const ServerOptions& options, std::atomic<bool>& stopping)
      : options_(options), stopping_(stopping), platform_(store_, options.platform, *this) {}

  bool Open(std::string& error);
  int WakeFd() const { return wake_.Get(); }
  uint16_t Port() const { return port_; }
  void Run();

  // Outbox
  void Send(ConnectionId connection, const std::string& body) override;
  void Log(ConnectionId connection, const std::string& line) override;

 private:
  void Accept();
  void ReadFrom(Connection& connection);
  void WriteTo(Connection& connection);
  void FlushDirty();
  void Close(ConnectionId id, const std::string& why);
  void Watch(Connection& connection, bool write);
  void Print(const std::string& line);
  int TimeoutMs() const;

  ServerOptions options_;
  std::atomic<bool>& stopping_;
  AccountStore store_;
  Platform platform_;
  UniqueFd epoll_, listener_, wake_, reserve_;
  uint16_t port_ = 0;
  ConnectionId nextId_ = 1;
  std::unordered_map<ConnectionId, std::unique_ptr<Connection>> connections_;
  std::unordered_set<ConnectionId> dirty_;  // connections with packs to write
};

bool Server::Impl::Open(std::string& error) {
  std::string file;
  if (!options_.dataDir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(options_.dataDir, ec);
    if (ec) {
      error = "cannot create the data folder " + options_.dataDir + ": " + ec.message();
      return false;
    }
    file = (std::filesystem::path(options_.dataDir) / "accounts.sqlite3").string();
  }
  if (!store_.Open(file, options_.initialBalanceCents)) {
    error = "cannot open the accounts in " + (file.empty() ? std::string("memory") : file);
    return false;
  }
  if (!store_.Exists(kDemoUsername) &&
      store_.Register(kDemoUsername, Md5Hex(kDemoPassword), "") != RegisterResult::kCreated) {
    error = "cannot create the demo account";
    return false;
  }

  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(options_.port);
  if (inet_pton(AF_INET, options_.address.c_str(), &address.sin_addr) != 1) {
    error = "not an IPv4 address: " + options_.address;
    return false;
  }
  listener_.Reset(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!listener_) {
    error = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  const int yes = 1;
  setsockopt(listener_.Get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  if (bind(listener_.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_.Get(), SOMAXCONN) != 0) {
    error = "cannot listen on " + options_.address + ":" + std::to_string(options_.port) + ": " +
            std::strerror(errno);
    return false;
  }
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  getsockname(listener_.Get(), reinterpret_cast<sockaddr*>(&bound), &length);
  port_ = ntohs(bound.sin_port);

  epoll_.Reset(epoll_create1(EPOLL_CLOEXEC));
  wake_.Reset(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  // Kept free so that a full descriptor table can still accept (and close)
  // the connection that would otherwise wake epoll for ever.
  reserve_.Reset(open("/dev/null", O_RDONLY | O_CLOEXEC));
  if (!epoll_ || !wake_) {
    error = std::string("epoll: ") + std::strerror(errno);
    return false;
  }
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.u64 = kListenerTag;
  epoll_ctl(epoll_.Get(), EPOLL_CTL_ADD, listener_.Get(), &event);
  event.data.u64 = kWakeTag;
  epoll_ctl(epoll_.Get(), EPOLL_CTL_ADD, wake_.Get(), &event);
  return true;
}

int Server::Impl::TimeoutMs() const {
  const std::optional<int64_t> next = platform_.NextTimer();
  if (!next) return -1;
  // The clock counts whole milliseconds, so a wait never ends early.
  const int64_t wait = *next - MonotonicMs();
  if (wait <= 0) return 0;
  return static_cast<int>(std::min<int64_t>(wait + 1, 24 * 3600 * 1000));
}

void Server::Impl::Run() {
  epoll_event events[64];
  while (!stopping_.load()) {
    const int count = epoll_wait(epoll_.Get(), events, 64, TimeoutMs());
    if (count < 0 && errno != EINTR) {
      Print(std::string("epoll_wait: ") + std::strerror(errno));
      break;
    }
    for (int i = 0; i < count; ++i) {
      const uint64_t tag = events[i].data.u64;
      if (tag == kWakeTag) {
        uint64_t value;
        while (read(wake_.Get(), &value, sizeof value) > 0) {
        }
        continue;
      }
      if (tag == kListenerTag) {
        Accept();
        continue;
      }
      const auto found = connections_.find(tag);
      if (found == connections_.end()) continue;  // closed earlier in this round
      Connection& connection = *found->second;
      if (events[i].events & EPOLLOUT) WriteTo(connection);
      if (!connections_.contains(tag)) continue;
      if (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) ReadFrom(connection);
    }
    platform_.OnTimer(MonotonicMs());
    FlushDirty();
  }
  while (!connections_.empty()) Close(connections_.begin()->first, "服务器停止");
}

void Server::Impl::Accept() {
  while (true) {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    UniqueFd fd(accept4(listener_.Get(), reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!fd) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if ((errno == EMFILE || errno == ENFILE) && reserve_) {
        reserve_.Reset();
        UniqueFd refused(accept(listener_.Get(), nullptr, nullptr));
        refused.Reset();
        reserve_.Reset(open("/dev/null", O_RDONLY | O_CLOEXEC));
        Print("too many open files: a connection was refused");
        continue;
      }
      return;  // EAGAIN: nothing more waiting
    }
    if (connections_.size() >= options_.maxConnections) {
      Print("[" + PeerText(peer) + "] 连接数已满，拒绝连接");
      continue;
    }
    const int yes = 1;
    setsockopt(fd.Get(), IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    auto connection = std::make_unique<Connection>();
    connection->fd = std::move(fd);
    connection->id = nextId_++;
    connection->peer = PeerText(peer);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = connection->id;
    if (epoll_ctl(epoll_.Get(), EPOLL_CTL_ADD, connection->fd.Get(), &event) != 0) continue;
    const ConnectionId id = connection->id;
    connections_.emplace(id, std::move(connection));
    Log(id, "连接建立");
  }
}

void Server::Impl::ReadFrom(Connection& connection) {
  const ConnectionId id = connection.id;
  char chunk[kReadChunk];
  for (int round = 0; round < kReadsPerEvent; ++round) {
    const ssize_t got = recv(connection.fd.Get(), chunk, sizeof chunk, 0);
    if (got == 0) {
      const size_t partial = connection.reader.buffered();
      return Close(id, partial ? "客户端断开 (丢弃未收完的包 " + std::to_string(partial) + " 字节)" : "客户端断开");
    }
    if (got < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return;
      return Close(id, std::string("接收错误: ") + std::strerror(errno));
    }
    // Packs ahead of a bad header in the same chunk are still served.
    const bool intact = connection.reader.Feed(
        pack::Bytes(reinterpret_cast<const uint8_t*>(chunk), static_cast<size_t>(got)), [&](pack::Bytes body) {
          platform_.OnPack(id, std::string_view(reinterpret_cast<const char*>(body.data()), body.size()),
                           MonotonicMs());
        });
    // The platform never closes a connection, so `connection` is still
    // valid; a reply pile-up is dealt with in FlushDirty.
    if (!intact) {
      // The replies to the packs ahead of the bad header still go out, as far
      // as the socket takes them now.
      if (connection.outStart < connection.out.size()) {
        const ssize_t sent = send(connection.fd.Get(), connection.out.data() + connection.outStart,
                                  connection.out.size() - connection.outStart, MSG_NOSIGNAL | MSG_DONTWAIT);
        (void)sent;
      }
      return Close(id, "包头错误，断开连接");
    }
  }
}

void Server::Impl::Send(ConnectionId id, const std::string& body) {
  const auto found = connections_.find(id);
  if (found == connections_.end()) return;
  if (!pack::AppendPack(found->second->out, body, kPackHeaderFlag, kMaxPackSize)) return;
  dirty_.insert(id);
}

void Server::Impl::FlushDirty() {
  std::unordered_set<ConnectionId> dirty;
  dirty.swap(dirty_);
  for (const ConnectionId id : dirty) {
    const auto found = connections_.find(id);
    if (found != connections_.end()) WriteTo(*found->second);
  }
}

void Server::Impl::WriteTo(Connection& connection) {
  while (connection.outStart < connection.out.size()) {
    const ssize_t sent = send(connection.fd.Get(), connection.out.data() + connection.outStart,
                              connection.out.size() - connection.outStart, MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      return Close(connection.id, std::string("发送错误: ") + std::strerror(errno));
    }
    connection.outStart += static_cast<size_t>(sent);
  }
  if (connection.outStart == connection.out.size()) {
    connection.out.clear();
    connection.outStart = 0;
    if (connection.watchingWrite) Watch(connection, false);
    return;
  }
  if (connection.out.size() - connection.outStart > options_.maxQueuedBytes)
    return Close(connection.id, "客户端不接收数据，断开连接");
  if (connection.outStart > (1u << 20)) {
    connection.out.erase(connection.out.begin(), connection.out.begin() + connection.outStart);
    connection.outStart = 0;
  }
  if (!connection.watchingWrite) Watch(connection, true);
}

void Server::Impl::Watch(Connection& connection, bool write) {
  epoll_event event{};
  event.events = EPOLLIN | (write ? EPOLLOUT : 0u);
  event.data.u64 = connection.id;
  epoll_ctl(epoll_.Get(), EPOLL_CTL_MOD, connection.fd.Get(), &event);
  connection.watchingWrite = write;
}

void Server::Impl::Close(ConnectionId id, const std::string& why) {
  const auto found = connections_.find(id);
  if (found == connections_.end()) return;
  Log(id, why);
  epoll_ctl(epoll_.Get(), EPOLL_CTL_DEL, found->second->fd.Get(), nullptr);
  platform_.OnDisconnect(id);
  dirty_.erase(id);
  connections_.erase(found);
}

void Server::Impl::Log(ConnectionId id, const std::string& line) {
  const auto found = connections_.find(id);
  const std::string who = found == connections_.end() ? "#" + std::to_string(id)
                                                      : "#" + std::to_string(id) + " " + found->second->peer;
  Print("[" + who + "] " + line);
}

void Server::Impl::Print(const std::string& line) {
  const std::string stamped = LocalTimeText() + " " + line;
  if (options_.log) {
    options_.log(stamped);
    return;
  }
  std::fputs(stamped.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

Server::Server() = default;
Server::~Server() = default;

bool Server::Start(const ServerOptions& options, std::string& error) {
  if (impl_) {
    error = "already started";
    return false;
  }
  auto impl = std::make_unique<Impl>(options, stopping_);
  if (!impl->Open(error)) return false;
  port_ = impl->Port();
  wakeFd_ = impl->WakeFd();
  impl_ = std::move(impl);
  return true;
}

void Server::Run() {
  if (impl_) impl_->Run();
}

void Server::Stop() {
  stopping_.store(true);
  if (wakeFd_ >= 0) {
    const uint64_t one = 1;
    ssize_t ignored = write(wakeFd_, &one, sizeof one);
    (void)ignored;
  }
}

}  // namespace mosun_server
