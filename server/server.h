// The demo server: a TCP listener on one IPv4 address that speaks the pack
// framing to any number of clients at once and hands every pack to the
// platform. One thread runs the event loop (epoll) and with it everything
// the platform does, so the platform needs no lock; the slow work is
// elsewhere: password hashes on a small pool of workers (hash_pool.h), the
// log on a writer thread of its own (log_writer.h).
//
// Packs are framed by the pack socket library's codec (packsocket/pack_codec.h)
// with the header flag 1023. What a client sends is bounded well below the
// protocol's largest pack (requests are small): a header announcing more is
// refused before any of its bytes are kept. A connection whose pack header
// is wrong is closed, and only that one; a client that goes away in the
// middle of a pack loses just that pack. Every request gives one line in the
// log.
//
// Limits, all options: connections in all and per source address (when full,
// the longest-idle connection that never logged in makes room; the
// descriptor limit is raised to match); an unfinished pack must be complete
// within a deadline; TCP keepalive finds dead peers (the protocol has no
// heartbeat, and a logged-in client may be idle for hours); requests waiting
// and replies unread are bounded per connection (reading, then answering,
// pauses) and in all: when the server holds all it may, the connections
// holding the most (far more than a client that reads its replies and sends
// whole requests) are put out, rather than nobody being read from. No
// connection is ever closed for not logging in.
//
// Stop (SIGTERM, SIGINT) ends accepting and reading, sends the replies that
// are queued (for a few seconds at most), keeps the pending SMS in the store
// for the users' next logins, and commits the store.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "server/platform.h"

namespace mosun_server {

// The pack header flag of the platform's connections, and the largest body
// one pack may carry on the wire (the client's limit, and so the replies').
inline constexpr uint32_t kPackHeaderFlag = 1023;
inline constexpr uint32_t kMaxPackSize = 0x3FFFFF;

// The account every fresh data folder (and every memory store) starts with.
inline constexpr const char* kDemoUsername = "demo";
inline constexpr const char* kDemoPassword = "demo123";

struct ServerOptions {
  std::string address = "127.0.0.1";
  uint16_t port = 5555;  // 0: any free port (see Server::Port)
  // Where the accounts are kept (accounts.sqlite3 inside); empty: in memory,
  // gone when the server ends.
  std::string dataDir;
  PlatformOptions platform;
  long long initialBalanceCents = 1000;  // of every new account

  size_t maxConnections = 10000;
  size_t maxConnectionsPerAddress = 256;
  uint32_t maxRequestBytes = 64 * 1024;  // the largest pack a client may send
  int64_t packDeadlineMs = 20000;        // for the rest of a pack once it has begun
  int keepAliveIdleSeconds = 300;        // 0: no keepalive
  int keepAliveIntervalSeconds = 30;
  int keepAliveProbes = 4;
  // Requests waiting on one connection: past this, it is not read from.
  size_t maxQueuedRequestBytes = 256 * 1024;
  // Requests answered for one connection in one turn of the loop; then the
  // others have theirs. A connection with this many waiting is not read from.
  size_t turnBudget = 32;
  // Replies unread by one client: past the first its requests wait; past
  // the second it is dropped.
  size_t maxReplyBacklogBytes = 1u << 20;
  size_t maxUnreadReplyBytes = 8u << 20;
  // Bytes held for all connections (requests waiting, unfinished packs,
  // replies unread): past this, nobody is read from until it drains.
  size_t maxBufferedBytes = 256u << 20;
  unsigned hashThreads = 0;     // 0: HashPool::DefaultThreads
  int64_t stopDeadlineMs = 3000;  // for sending what is queued at Stop
  size_t logBufferBytes = 4u << 20;
  // Receives every log line (UTF-8, no line end) on the loop's thread; it
  // must not block. Empty: standard output, through the log writer.
  std::function<void(const std::string&)> log;
};

class Server {
 public:
  Server();
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Opens the accounts (seeding the demo account), binds and listens. False,
  // with the reason in `error`, when any of it fails.
  bool Start(const ServerOptions& options, std::string& error);
  // The port listened on; useful after Start with port 0.
  uint16_t Port() const { return port_; }
  // Serves until Stop. Call once, after a successful Start.
  void Run();
  // Ends Run soon after. Safe from any thread and from a signal handler.
  void Stop();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
  uint16_t port_ = 0;
  int wakeFd_ = -1;  // eventfd, owned by impl_; kept here for Stop
  std::atomic<bool> stopping_{false};
};

}  // namespace mosun_server
