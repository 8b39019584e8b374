// The demo server: a TCP listener on one IPv4 address that speaks the pack
// framing to any number of clients at once and hands every pack to the
// platform. One thread runs everything (epoll), so the platform needs no lock.
//
// Packs are framed by the pack socket library's codec (packsocket/pack_codec.h)
// with the header flag 1023 and the largest pack size there is. A connection
// whose pack header is wrong is closed, and only that one; a client that goes
// away in the middle of a pack loses just that pack. Every request gives one
// line in the log.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "server/platform.h"

namespace mosun_server {

// The pack header flag of the platform's connections, and the largest body
// one pack may carry (both ways).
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
  size_t maxConnections = 1000;
  // A client that lets more than this many reply bytes pile up is dropped.
  size_t maxQueuedBytes = 16u << 20;
  // Receives every log line (UTF-8, no line end); empty: standard output.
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
