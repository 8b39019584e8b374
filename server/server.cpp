// The demo server's event loop (see server.h): epoll over the listening
// socket, an eventfd for Stop, the hash pool's eventfd, and every client
// connection; the platform's timers (the simulated SMS, held-back logins)
// and the unfinished-pack sweep set epoll's timeout.
//
// The loop goes in rounds: one epoll_wait, then a turn for every connection
// that has bytes to read or requests still waiting from an earlier turn (the
// run list). A turn reads at most one budget's worth of requests, answers at
// most `turnBudget` of them in the round, and sends the replies in one write;
// a connection with requests left goes on the run list, and while that list
// is not empty epoll_wait does not block. Every few turns the loop looks at
// epoll again, and what has come in meanwhile (a fresh client's request, a
// hash's result) has its turn next. So a connection that pipelines thousands
// of requests waits its turn like the rest, and a fresh client is answered
// within a part of a round. (epoll is level-triggered: it reports bytes still
// in a socket, never requests already read, hence the list.)
//
// Reading and writing are steered by the epoll mask of each connection: it
// reads while its waiting requests and the server's buffered bytes are under
// their limits, and watches for writability while replies are unsent. After
// every round the other connections touched in it (a timer's reply, a close)
// are written to and re-armed.
#include "server/server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <list>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "packsocket/pack_codec.h"
#include "server/account_store.h"
#include "server/digest.h"
#include "server/hash_pool.h"
#include "server/hold_writer.h"
#include "server/log_writer.h"

namespace mosun_server {
namespace {

constexpr uint64_t kListenerTag = ~uint64_t{0};
constexpr uint64_t kWakeTag = ~uint64_t{0} - 1;
constexpr uint64_t kHashTag = ~uint64_t{0} - 2;
constexpr size_t kReadChunk = 16 * 1024;
constexpr int kReadsPerTurn = 8;  // while no whole request comes of them
constexpr int kEventsPerWait = 1024;
// Within a round the loop looks at epoll again after this many requests
// answered, at this many of its events (level-triggered epoll hands each
// look the next ones in turn: the busy connections still have bytes waiting).
constexpr size_t kServedPerLook = 1024;
constexpr int kEventsPerLook = 256;
// A turn that answered fewer requests than this is a light one: such a
// connection, reported again at a look, has its turn at once.
constexpr size_t kLightTurn = 4;
// A connection keeps a read buffer of up to this between packs; a larger one
// is freed when its pack is through.
constexpr size_t kKeptReadBuffer = 16 * 1024;
// Freed buffers are handed back to the system (malloc_trim) a while after the
// last one, or at once when this much has been freed.
constexpr size_t kTrimAtBytes = 64u << 20;
constexpr int64_t kTrimAfterMs = 1000;
constexpr int64_t kSweepMs = 1000;  // how often unfinished packs are looked at
constexpr int kSpareDescriptors = 64;
constexpr int64_t kCommitMs = 100;  // how long writes gather before they are committed
// A connection holding this much (replies unread, a pack unfinished, requests
// waiting) holds far more than a client that reads and sends whole requests.
constexpr size_t kHeavyBytes = 64 * 1024;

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

std::string AddressText(const sockaddr_in& address) {
  char text[INET_ADDRSTRLEN] = "?";
  inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
  return text;
}

// The local time of log lines, made once a second.
class LocalTimeText {
 public:
  const std::string& Now() {
    const std::time_t now = std::time(nullptr);
    if (now != made_) {
      std::tm local{};
      localtime_r(&now, &local);
      char buffer[32];
      std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
      text_ = buffer;
      made_ = now;
    }
    return text_;
  }

 private:
  std::time_t made_ = -1;
  std::string text_;
};

struct Connection {
  UniqueFd fd;
  ConnectionId id = 0;
  std::string address;  // the source address, the key of its limit
  std::string peer;     // address:port, for the log
  pack::Decoder reader;
  std::vector<uint8_t> out;  // packs not yet written; out[outStart..] is still to go
  size_t outStart = 0;
  uint32_t armed = 0;           // the epoll mask in force
  int64_t packSinceMs = 0;      // when the unfinished pack began; 0: none
  bool loggedIn = false;
  std::string closeReason;  // not empty: closed once what it asked is answered
  int64_t closeByMs = 0;    // or at this time, whatever is still waiting
  std::list<ConnectionId>::iterator idle;  // in idle_ while never logged in
  bool readable = false;  // epoll reported it in this round
  bool listed = false;    // on the run list
  uint64_t turnRound = 0;  // the last round it had a turn in
  uint64_t listedRound = 0;  // the last round whose turns it was put among
  size_t servedInRound = 0;  // requests answered in that round
  bool hashed = false;       // its hash came back in this round

  size_t Unsent() const { return out.size() - outStart; }
};

}  // namespace

class Server::Impl : public Outbox {
 public:
  Impl(const ServerOptions& options, std::atomic<bool>& stopping)
      : options_(options),
        stopping_(stopping),
        platform_(store_, options.platform, *this, options.dataDir.empty() ? nullptr : &holdWriter_),
        pool_(options.hashThreads ? options.hashThreads : HashPool::DefaultThreads()) {}
  ~Impl() override;

  bool Open(std::string& error);
  int WakeFd() const { return wake_.Get(); }
  uint16_t Port() const { return port_; }
  void Run();

  // Outbox
  void Send(ConnectionId connection, const std::string& body) override;
  void Log(ConnectionId connection, const std::string& line) override;
  void Hash(HashJob job) override;
  bool Backlogged(ConnectionId connection) override;
  void LoggedIn(ConnectionId connection) override;

 private:
  bool RaiseDescriptorLimit(std::string& error);
  void Accept();
  bool MakeRoom(const std::string& address);
  void ReadFrom(Connection& connection);
  void Dispatch(const epoll_event* events, int count, std::vector<ConnectionId>& turns);
  void Turn(Connection& connection, int64_t nowMs);
  void Schedule(Connection& connection);
  void WriteTo(Connection& connection);
  void FlushTouched();
  void Arm(Connection& connection);
  void Close(ConnectionId id, const std::string& why);
  // Reads no more from the connection; it is closed for `why` once what it
  // asked is answered, or at the stop deadline's time from now.
  void EndReading(Connection& connection, std::string why, int64_t nowMs);
  void SweepUnfinishedPacks(int64_t nowMs);
  void ShedHeaviest();
  void Drain();
  void Print(const std::string& line);
  void EndLogLine();
  void FlushLog();
  int TimeoutMs(int64_t nowMs) const;
  size_t Buffered() const { return platform_.QueuedBytesTotal() + partialBytes_ + unsentBytes_; }
  void Freed(size_t bytes);
  void TrimIfDue(int64_t nowMs);

  ServerOptions options_;
  std::atomic<bool>& stopping_;
  AccountStore store_;
  HoldWriter holdWriter_;
  Platform platform_;
  HashPool pool_;
  std::unique_ptr<LogWriter> logWriter_;
  std::string logLine_;   // the line being made, for options_.log
  std::string logLines_;  // the round's lines, for the writer
  size_t logCount_ = 0;
  LocalTimeText clock_;
  UniqueFd epoll_, listener_, wake_, reserve_;
  uint16_t port_ = 0;
  ConnectionId nextId_ = 1;
  std::unordered_map<ConnectionId, std::unique_ptr<Connection>> connections_;
  std::unordered_map<std::string, size_t> perAddress_;
  std::list<ConnectionId> idle_;  // never logged in, least recently active first
  std::unordered_set<ConnectionId> touched_;  // to write to and re-arm after this round
  std::vector<ConnectionId> runList_;  // with requests left for the next round
  uint64_t round_ = 0;
  size_t served_ = 0;  // requests answered in all
  std::unordered_set<ConnectionId> unfinished_;  // with part of a pack read
  std::unordered_set<ConnectionId> starved_;     // not read while the server holds too much
  std::unordered_set<ConnectionId> closing_;     // with a close reason
  size_t partialBytes_ = 0;  // reserved for unfinished packs
  size_t freedBytes_ = 0;    // buffers freed since the heap was last trimmed
  int64_t trimDueMs_ = 0;
  size_t unsentBytes_ = 0;
  int64_t nextSweepMs_ = 0;
  int64_t commitDueMs_ = 0;  // when the store's open batch is committed; 0: none open
  bool draining_ = false;  // stopping: nothing more is read
};

Server::Impl::~Impl() {
  pool_.Stop();
  store_.Commit();
  holdWriter_.Flush();
  holdWriter_.Stop();
  FlushLog();
  if (logWriter_) logWriter_->Stop(static_cast<int>(options_.stopDeadlineMs));
}

bool Server::Impl::RaiseDescriptorLimit(std::string& error) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return true;
  const rlim_t wanted = options_.maxConnections + kSpareDescriptors;
  if (limit.rlim_cur >= wanted) return true;
  rlimit raised = limit;
  raised.rlim_cur = wanted;
  if (raised.rlim_max < wanted) raised.rlim_max = wanted;
  if (setrlimit(RLIMIT_NOFILE, &raised) != 0) {
    raised.rlim_max = limit.rlim_max;
    raised.rlim_cur = std::min<rlim_t>(wanted, limit.rlim_max);
    setrlimit(RLIMIT_NOFILE, &raised);
  }
  getrlimit(RLIMIT_NOFILE, &limit);
  if (limit.rlim_cur < wanted) {
    if (limit.rlim_cur <= static_cast<rlim_t>(kSpareDescriptors) + 1) {
      error = "too few file descriptors allowed (" + std::to_string(limit.rlim_cur) + ")";
      return false;
    }
    const size_t fits = static_cast<size_t>(limit.rlim_cur) - kSpareDescriptors;
    Print("the descriptor limit is " + std::to_string(limit.rlim_cur) + ": at most " + std::to_string(fits) +
          " connections");
    options_.maxConnections = fits;
  }
  return true;
}

bool Server::Impl::Open(std::string& error) {
  if (!options_.log) logWriter_ = std::make_unique<LogWriter>(STDOUT_FILENO, options_.logBufferBytes);
  options_.maxConnections = std::max<size_t>(1, options_.maxConnections);
  options_.maxConnectionsPerAddress = std::max<size_t>(1, options_.maxConnectionsPerAddress);
  options_.maxRequestBytes = std::clamp<uint32_t>(options_.maxRequestBytes, 64, kMaxPackSize);
  if (!RaiseDescriptorLimit(error)) return false;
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
  if (!pool_.Started()) {
    error = std::string("eventfd: ") + std::strerror(errno);
    return false;
  }
  platform_.Restore(MonotonicMs());
  store_.Commit();
  if (!file.empty() && !holdWriter_.Start(file, static_cast<int>(kCommitMs))) {
    error = "cannot open the accounts in " + file + " for the holds";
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
  event.data.u64 = kHashTag;
  epoll_ctl(epoll_.Get(), EPOLL_CTL_ADD, pool_.DoneFd(), &event);
  return true;
}

int Server::Impl::TimeoutMs(int64_t nowMs) const {
  if (!touched_.empty() || !runList_.empty()) return 0;
  std::optional<int64_t> next = platform_.NextTimer();
  if ((!unfinished_.empty() || !closing_.empty()) && (!next || nextSweepMs_ < *next)) next = nextSweepMs_;
  if (commitDueMs_ && (!next || commitDueMs_ < *next)) next = commitDueMs_;
  if (trimDueMs_ && (!next || trimDueMs_ < *next)) next = trimDueMs_;
  if (!next) return -1;
  // The clock counts whole milliseconds, so a wait never ends early.
  const int64_t wait = *next - nowMs;
  if (wait <= 0) return 0;
  return static_cast<int>(std::min<int64_t>(wait + 1, 24 * 3600 * 1000));
}

void Server::Impl::Run() {
  std::vector<epoll_event> events(kEventsPerWait);
  std::vector<ConnectionId> turns, arrived;
  while (!stopping_.load()) {
    const int count = epoll_wait(epoll_.Get(), events.data(), kEventsPerWait, TimeoutMs(MonotonicMs()));
    if (count < 0 && errno != EINTR) {
      Print(std::string("epoll_wait: ") + std::strerror(errno));
      break;
    }
    ++round_;
    turns.clear();
    // Those with requests left from the last round, then those that just
    // became ready; each has one turn in the round.
    for (const ConnectionId id : runList_) {
      const auto found = connections_.find(id);
      if (found == connections_.end()) continue;
      found->second->listed = false;
      found->second->listedRound = round_;
    }
    turns.swap(runList_);
    Dispatch(events.data(), count, turns);
    int64_t now = MonotonicMs();
    size_t lookAt = served_ + kServedPerLook;
    for (size_t i = 0; i < turns.size(); ++i) {
      // Now and then within a long round, what has just come in (a fresh
      // client, a hash's result) has its turn next, not after the round.
      if (served_ >= lookAt) {
        lookAt = served_ + kServedPerLook;
        arrived.clear();
        Dispatch(events.data(), epoll_wait(epoll_.Get(), events.data(), kEventsPerLook, 0), arrived);
        turns.insert(turns.begin() + static_cast<std::ptrdiff_t>(i), arrived.begin(), arrived.end());
        now = MonotonicMs();
      }
      const auto found = connections_.find(turns[i]);
      if (found == connections_.end()) continue;
      Connection& connection = *found->second;
      // A second turn in the round only for the rest of the budget of one
      // whose hash has come back (a login answered at once).
      if (connection.turnRound == round_ &&
          (!std::exchange(connection.hashed, false) || connection.servedInRound >= options_.turnBudget)) {
        Schedule(connection);  // had its turn: the next round's
        continue;
      }
      Turn(connection, now);
    }
    now = MonotonicMs();
    platform_.OnTimer(now);
    if ((!unfinished_.empty() || !closing_.empty()) && now >= nextSweepMs_) SweepUnfinishedPacks(now);
    FlushTouched();
    TrimIfDue(now);
    holdWriter_.Flush();
    FlushLog();
    if (store_.InBatch()) {
      if (!commitDueMs_) commitDueMs_ = now + kCommitMs;
      if (now >= commitDueMs_) {
        if (!store_.Commit()) Print("the store could not write the last changes");
        commitDueMs_ = 0;
      }
    }
  }
  Drain();
}

void Server::Impl::Dispatch(const epoll_event* events, int count, std::vector<ConnectionId>& turns) {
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
    if (tag == kHashTag) {
      const int64_t now = MonotonicMs();
      for (HashJob& job : pool_.Collect()) {
        const ConnectionId id = job.ticket;
        platform_.OnHashed(std::move(job), now);
        const auto found = connections_.find(id);
        if (found == connections_.end()) continue;
        found->second->hashed = true;
        turns.push_back(id);
      }
      continue;
    }
    const auto found = connections_.find(tag);
    if (found == connections_.end()) continue;  // closed earlier in this round
    Connection& connection = *found->second;
    if (events[i].events & EPOLLOUT) WriteTo(connection);
    if (!connections_.contains(tag)) continue;
    // A closing connection is not read from: a hang-up means its client is
    // gone, and epoll would report it again at every wait.
    if ((events[i].events & (EPOLLHUP | EPOLLERR)) && !connection.closeReason.empty()) {
      Close(tag, connection.closeReason);
      continue;
    }
    if ((events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) && connection.turnRound != round_) {
      connection.readable = true;
      // One still waiting for its turn in this round keeps its place when
      // its last turn answered many requests (moving a busy one forward
      // gives it two turns close together and makes it wait nearly two
      // rounds for the next); one that asks a request or two at a time, as
      // the client does, is brought forward and its later place skipped.
      const bool waiting = std::exchange(connection.listedRound, round_) == round_;
      if (!waiting || connection.servedInRound < kLightTurn) turns.push_back(tag);
    }
  }
}

void Server::Impl::Drain() {
  // Stop: no more connections, no more requests; the replies already queued
  // go out while the clients take them, for a few seconds at most.
  draining_ = true;
  epoll_ctl(epoll_.Get(), EPOLL_CTL_DEL, listener_.Get(), nullptr);
  listener_.Reset();
  // The requests already read are answered, as far as the replies may pile up.
  const int64_t now = MonotonicMs();
  for (auto& [id, connection] : connections_) {
    platform_.Serve(id, options_.maxQueuedRequestBytes, now);
    touched_.insert(id);
  }
  FlushTouched();
  const int64_t deadline = MonotonicMs() + options_.stopDeadlineMs;
  epoll_event events[128];
  while (unsentBytes_ > 0 && MonotonicMs() < deadline) {
    const int count =
        epoll_wait(epoll_.Get(), events, 128, static_cast<int>(std::max<int64_t>(1, deadline - MonotonicMs())));
    for (int i = 0; i < count; ++i) {
      const auto found = connections_.find(events[i].data.u64);
      if (found != connections_.end() && (events[i].events & (EPOLLOUT | EPOLLHUP | EPOLLERR)))
        WriteTo(*found->second);
    }
    FlushTouched();
  }
  const size_t unsent = unsentBytes_;
  while (!connections_.empty()) Close(connections_.begin()->first, "服务器停止");
  store_.Commit();
  holdWriter_.Flush();
  holdWriter_.Stop();
  Print("服务器停止: " + std::to_string(platform_.PendingSmsCount()) + " 条短信待用户下次登录后送达" +
        (unsent ? ", " + std::to_string(unsent) + " 字节回复未能送出" : std::string()));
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
    const std::string address = AddressText(peer);
    const std::string who = address + ":" + std::to_string(ntohs(peer.sin_port));
    if (!MakeRoom(address)) {
      Print("[" + who + "] 连接数已满，拒绝连接");
      continue;
    }
    const int yes = 1;
    setsockopt(fd.Get(), IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    if (options_.keepAliveIdleSeconds > 0) {
      setsockopt(fd.Get(), SOL_SOCKET, SO_KEEPALIVE, &yes, sizeof yes);
      setsockopt(fd.Get(), IPPROTO_TCP, TCP_KEEPIDLE, &options_.keepAliveIdleSeconds, sizeof(int));
      setsockopt(fd.Get(), IPPROTO_TCP, TCP_KEEPINTVL, &options_.keepAliveIntervalSeconds, sizeof(int));
      setsockopt(fd.Get(), IPPROTO_TCP, TCP_KEEPCNT, &options_.keepAliveProbes, sizeof(int));
    }
    auto connection = std::make_unique<Connection>();
    connection->fd = std::move(fd);
    connection->id = nextId_++;
    connection->address = address;
    connection->peer = who;
    connection->reader.Reset(kPackHeaderFlag, options_.maxRequestBytes);
    connection->armed = EPOLLIN;
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = connection->id;
    if (epoll_ctl(epoll_.Get(), EPOLL_CTL_ADD, connection->fd.Get(), &event) != 0) continue;
    const ConnectionId id = connection->id;
    connection->idle = idle_.insert(idle_.end(), id);
    ++perAddress_[address];
    connections_.emplace(id, std::move(connection));
    platform_.OnConnect(id, address);
    Log(id, "连接建立");
    if (Buffered() >= options_.maxBufferedBytes) touched_.insert(id);  // Arm takes reading away
  }
}

bool Server::Impl::MakeRoom(const std::string& address) {
  // A client that never logged in and has been quiet longest gives way; one
  // that logged in is never put out for a newcomer.
  const auto count = perAddress_.find(address);
  if (count != perAddress_.end() && count->second >= options_.maxConnectionsPerAddress) {
    const auto same = std::find_if(idle_.begin(), idle_.end(), [&](ConnectionId id) {
      return connections_.at(id)->address == address;
    });
    if (same == idle_.end()) return false;
    Close(*same, "该地址连接数已满，让位于新连接（最久未活动且未登录）");
  }
  if (connections_.size() >= options_.maxConnections) {
    if (idle_.empty()) return false;
    Close(idle_.front(), "连接数已满，让位于新连接（最久未活动且未登录）");
  }
  return true;
}

void Server::Impl::Turn(Connection& connection, int64_t nowMs) {
  const ConnectionId id = connection.id;
  if (connection.turnRound != round_) {
    connection.turnRound = round_;
    connection.servedInRound = 0;
  }
  // A hash that came back before this turn is answered in it.
  connection.hashed = false;
  if (std::exchange(connection.readable, false)) {
    ReadFrom(connection);
    if (!connections_.contains(id)) return;
  }
  // The budget is the round's: a turn that ended at a hash may go on in
  // the same round once the hash is back, up to the rest of it.
  const size_t served = platform_.Serve(id, options_.turnBudget - connection.servedInRound, nowMs);
  connection.servedInRound += served;
  served_ += served;
  // The turn's replies in one write.
  WriteTo(connection);
  if (!connections_.contains(id)) return;
  touched_.erase(id);
  if (!connection.closeReason.empty() && connection.Unsent() == 0 && platform_.Idle(id))
    return Close(id, connection.closeReason);
  if (platform_.Ready(id)) Schedule(connection);
  Arm(connection);
}

void Server::Impl::Schedule(Connection& connection) {
  if (connection.listed || draining_) return;
  connection.listed = true;
  runList_.push_back(connection.id);
}

void Server::Impl::ReadFrom(Connection& connection) {
  const ConnectionId id = connection.id;
  if (!connection.loggedIn) idle_.splice(idle_.end(), idle_, connection.idle);
  touched_.insert(id);
  char chunk[kReadChunk];
  for (int reads = 0; reads < kReadsPerTurn; ++reads) {
    // A turn's worth of requests waiting, or too much held: Arm stops
    // reading until there is room.
    if (draining_ || !connection.closeReason.empty() || platform_.QueuedCount(id) >= options_.turnBudget ||
        platform_.QueuedBytes(id) >= options_.maxQueuedRequestBytes || Buffered() >= options_.maxBufferedBytes)
      return;
    const ssize_t got = recv(connection.fd.Get(), chunk, sizeof chunk, 0);
    if (got == 0) {
      const size_t partial = connection.reader.buffered();
      std::string why = partial ? "客户端断开 (丢弃未收完的包 " + std::to_string(partial) + " 字节)" : "客户端断开";
      if (platform_.Idle(id) && connection.Unsent() == 0) return Close(id, why);
      // The client ended its side only: what it asked before is still
      // answered, then it is closed.
      return EndReading(connection, std::move(why), MonotonicMs());
    }
    if (got < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return;
      return Close(id, std::string("接收错误: ") + std::strerror(errno));
    }
    const size_t before = connection.reader.reserved();
    size_t packs = 0;
    const int64_t now = MonotonicMs();
    // Packs ahead of a bad header in the same chunk are still served.
    const bool intact = connection.reader.Feed(
        pack::Bytes(reinterpret_cast<const uint8_t*>(chunk), static_cast<size_t>(got)), [&](pack::Bytes body) {
          ++packs;
          platform_.OnPack(id, std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
        });
    // The platform never closes a connection, so `connection` is still valid.
    // A large buffer goes back once its pack is through.
    if (connection.reader.buffered() == 0 && connection.reader.reserved() > kKeptReadBuffer) {
      Freed(connection.reader.reserved());
      connection.reader.Release();
    }
    const size_t after = connection.reader.reserved();
    partialBytes_ = partialBytes_ - before + after;
    if (connection.reader.buffered() == 0) {
      connection.packSinceMs = 0;
      unfinished_.erase(id);
    } else if (packs > 0 || connection.packSinceMs == 0) {
      if (unfinished_.empty()) nextSweepMs_ = now + kSweepMs;
      connection.packSinceMs = now;
      unfinished_.insert(id);
    }
    if (!intact) {
      // Nothing more is read; the packs ahead of the bad header are still
      // answered (a login among them needs its hash), then it is closed.
      const pack::DecodeError error = connection.reader.error();
      return EndReading(connection,
                        error == pack::DecodeError::kPackTooLarge
                            ? "包过大 (" + std::to_string(connection.reader.failedHeader().length) + " 字节)，断开连接"
                            : std::string("包头错误，断开连接"),
                        now);
    }
    // A short read took all there was: epoll reports the next bytes, and
    // a read that would only say so is saved.
    if (static_cast<size_t>(got) < sizeof chunk || packs > 0) return;
  }
}

void Server::Impl::EndReading(Connection& connection, std::string why, int64_t nowMs) {
  connection.closeReason = std::move(why);
  connection.closeByMs = nowMs + options_.stopDeadlineMs;
  if (unfinished_.empty() && closing_.empty()) nextSweepMs_ = nowMs + kSweepMs;
  closing_.insert(connection.id);
  unfinished_.erase(connection.id);
  connection.packSinceMs = 0;
  const size_t reserved = connection.reader.reserved();
  partialBytes_ -= reserved;
  Freed(reserved);
  connection.reader.Reset();
  connection.reader.Release();
}

void Server::Impl::SweepUnfinishedPacks(int64_t nowMs) {
  nextSweepMs_ = nowMs + kSweepMs;
  std::vector<ConnectionId> late;
  for (const ConnectionId id : unfinished_) {
    const auto found = connections_.find(id);
    if (found != connections_.end() && nowMs - found->second->packSinceMs >= options_.packDeadlineMs)
      late.push_back(id);
  }
  for (const ConnectionId id : late) {
    const auto found = connections_.find(id);
    Close(id, "包未在 " + std::to_string(options_.packDeadlineMs) + " ms 内收完 (已收 " +
                  std::to_string(found->second->reader.buffered()) + " 字节)，断开连接");
  }
  late.clear();
  for (const ConnectionId id : closing_)
    if (nowMs >= connections_.at(id)->closeByMs) late.push_back(id);
  for (const ConnectionId id : late) Close(id, connections_.at(id)->closeReason + " (回复未能全部送出)");
}

void Server::Impl::Send(ConnectionId id, const std::string& body) {
  const auto found = connections_.find(id);
  if (found == connections_.end()) return;
  Connection& connection = *found->second;
  const size_t before = connection.out.size();
  if (!pack::AppendPack(connection.out, body, kPackHeaderFlag, kMaxPackSize)) return;
  unsentBytes_ += connection.out.size() - before;
  touched_.insert(id);
}

void Server::Impl::Hash(HashJob job) { pool_.Submit(std::move(job)); }

bool Server::Impl::Backlogged(ConnectionId id) {
  const auto found = connections_.find(id);
  return found != connections_.end() && found->second->Unsent() >= options_.maxReplyBacklogBytes;
}

void Server::Impl::LoggedIn(ConnectionId id) {
  const auto found = connections_.find(id);
  if (found == connections_.end() || found->second->loggedIn) return;
  found->second->loggedIn = true;
  idle_.erase(found->second->idle);
}

void Server::Impl::FlushTouched() {
  // Writing may let a backlogged connection's requests go on, which touches
  // it again; that ends once its socket is full or its queue empty.
  while (!touched_.empty()) {
    std::unordered_set<ConnectionId> touched;
    touched.swap(touched_);
    for (const ConnectionId id : touched) {
      const auto found = connections_.find(id);
      if (found == connections_.end()) continue;
      WriteTo(*found->second);
      const auto still = connections_.find(id);
      if (still == connections_.end()) continue;
      Connection& connection = *still->second;
      if (!connection.closeReason.empty() && connection.Unsent() == 0 && platform_.Idle(id)) {
        Close(id, connection.closeReason);
        continue;
      }
      Arm(connection);
    }
  }
  if (!draining_ && Buffered() >= options_.maxBufferedBytes) ShedHeaviest();
  // Room again: the connections that were not read from are read again.
  if (!starved_.empty() && Buffered() < options_.maxBufferedBytes) {
    std::unordered_set<ConnectionId> starved;
    starved.swap(starved_);
    for (const ConnectionId id : starved) {
      const auto found = connections_.find(id);
      if (found != connections_.end()) Arm(*found->second);
    }
  }
}

void Server::Impl::ShedHeaviest() {
  // The server holds all it may: rather than read from nobody, which would
  // let a few clients that never read their replies or never finish their
  // packs stall everyone else for as long as they like, the connections
  // holding the most are put out, heaviest first, until there is room.
  std::vector<std::pair<size_t, ConnectionId>> heavy;
  for (const auto& [id, connection] : connections_) {
    const size_t held = connection->Unsent() + connection->reader.reserved() + platform_.QueuedBytes(id);
    if (held >= kHeavyBytes) heavy.emplace_back(held, id);
  }
  std::sort(heavy.begin(), heavy.end(), std::greater<>());
  for (const auto& [held, id] : heavy) {
    if (Buffered() < options_.maxBufferedBytes) break;
    Close(id, "服务器缓冲已满，本连接占用缓冲过多 (" + std::to_string(held) + " 字节)，断开连接");
  }
}

void Server::Impl::WriteTo(Connection& connection) {
  const bool wasBacklogged = connection.Unsent() >= options_.maxReplyBacklogBytes;
  while (connection.Unsent() > 0) {
    const ssize_t sent =
        send(connection.fd.Get(), connection.out.data() + connection.outStart, connection.Unsent(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      return Close(connection.id, connection.closeReason.empty() ? std::string("发送错误: ") + std::strerror(errno)
                                                                 : connection.closeReason);
    }
    connection.outStart += static_cast<size_t>(sent);
    unsentBytes_ -= static_cast<size_t>(sent);
  }
  if (connection.Unsent() == 0) {
    connection.out.clear();
    connection.outStart = 0;
    if (connection.out.capacity() > 64 * 1024) {
      Freed(connection.out.capacity());
      connection.out.shrink_to_fit();
    }
  } else if (connection.Unsent() > options_.maxUnreadReplyBytes) {
    return Close(connection.id, "客户端不接收数据，断开连接");
  } else if (connection.outStart > (1u << 20)) {
    connection.out.erase(connection.out.begin(), connection.out.begin() + connection.outStart);
    connection.outStart = 0;
  }
  // Room again: its waiting requests go on in the next round.
  if (wasBacklogged && connection.Unsent() < options_.maxReplyBacklogBytes && platform_.Ready(connection.id))
    Schedule(connection);
}

void Server::Impl::Arm(Connection& connection) {
  uint32_t mask = 0;
  if (!draining_ && connection.closeReason.empty() && platform_.QueuedCount(connection.id) < options_.turnBudget &&
      platform_.QueuedBytes(connection.id) < options_.maxQueuedRequestBytes) {
    if (Buffered() < options_.maxBufferedBytes) {
      mask |= EPOLLIN;
    } else {
      starved_.insert(connection.id);
    }
  }
  if (connection.Unsent() > 0) mask |= EPOLLOUT;
  if (mask == connection.armed) return;
  epoll_event event{};
  event.events = mask;
  event.data.u64 = connection.id;
  epoll_ctl(epoll_.Get(), EPOLL_CTL_MOD, connection.fd.Get(), &event);
  connection.armed = mask;
}

void Server::Impl::Close(ConnectionId id, const std::string& why) {
  const auto found = connections_.find(id);
  if (found == connections_.end()) return;
  Connection& connection = *found->second;
  Log(id, why);
  epoll_ctl(epoll_.Get(), EPOLL_CTL_DEL, connection.fd.Get(), nullptr);
  const size_t queued = platform_.QueuedBytes(id);
  platform_.OnDisconnect(id);
  partialBytes_ -= connection.reader.reserved();
  Freed(connection.reader.reserved() + connection.out.capacity() + queued);
  unsentBytes_ -= connection.Unsent();
  if (!connection.loggedIn) idle_.erase(connection.idle);
  const auto count = perAddress_.find(connection.address);
  if (count != perAddress_.end() && --count->second == 0) perAddress_.erase(count);
  touched_.erase(id);
  unfinished_.erase(id);
  starved_.erase(id);
  closing_.erase(id);
  connections_.erase(found);
}

void Server::Impl::Freed(size_t bytes) {
  if (bytes < kKeptReadBuffer) return;  // small blocks: the heap reuses them
  freedBytes_ += bytes;
  if (!trimDueMs_) trimDueMs_ = MonotonicMs() + kTrimAfterMs;
  if (freedBytes_ >= kTrimAtBytes) trimDueMs_ = MonotonicMs();
}

void Server::Impl::TrimIfDue(int64_t nowMs) {
  if (!trimDueMs_ || nowMs < trimDueMs_) return;
  malloc_trim(0);
  freedBytes_ = 0;
  trimDueMs_ = 0;
}

void Server::Impl::Log(ConnectionId id, const std::string& line) {
  const auto found = connections_.find(id);
  std::string& out = options_.log ? logLine_ : logLines_;
  out.append(clock_.Now()).append(" [#").append(std::to_string(id));
  if (found != connections_.end()) out.append(" ").append(found->second->peer);
  out.append("] ").append(line);
  EndLogLine();
}

void Server::Impl::Print(const std::string& line) {
  std::string& out = options_.log ? logLine_ : logLines_;
  out.append(clock_.Now()).append(" ").append(line);
  EndLogLine();
}

void Server::Impl::EndLogLine() {
  if (options_.log) {
    options_.log(logLine_);
    logLine_.clear();
    return;
  }
  // Lines gather for the round and go to the writer together (FlushLog).
  logLines_.push_back('\n');
  ++logCount_;
}

void Server::Impl::FlushLog() {
  if (logWriter_) logWriter_->WriteLines(logLines_, logCount_);
  logLines_.clear();
  logCount_ = 0;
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
