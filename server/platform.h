// The demo platform's side of the message protocol: it takes the body of
// every pack a client sends (a compact JSON object in GBK) and answers with
// pack bodies of the same kind, and it pushes the simulated SMS of a
// receiving project after a short delay, followed by the new balance.
//
// Requests ("code"): "pall" project list; "2" login; "1" registration;
// "tmpnumber" a number for a project; "random1" use a held number. Replies
// carry their members in a fixed order and "msg" last:
//   {"code":"pall","project":"1001[-]淘宝[-]接收[*]...","msg":""}
//   {"code":"login","uid":"10001","money":"10.00","msg":"登陆成功"}
//   {"code":"reg","msg":"注册成功"}
//   {"code":"tmpnumber","number":"13800138000","msg":""}
//   {"code":"receive","pid":"1001","number":"13800138000","msg":"【淘宝】您的验证码是 483920，5分钟内有效。"}
//   {"code":"money","money":"9.50","msg":""}
//   {"code":"random1","msg":"短信已发送"}   outcomes of a use request
//   {"code":"error","msg":"请先登录"}      refusals of any request
//
// Nothing here touches a socket: the server hands packs in and takes packs
// out through Outbox. Everything runs on the server's one thread.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>

#include "server/account_store.h"
#include "server/number_pool.h"

namespace mosun_server {

using ConnectionId = uint64_t;

// Times are plain milliseconds of the monotonic clock. That keeps <chrono>
// out of these headers: with GBK literals (the tests), GCC 12's <chrono>
// does not compile (its suffix for microseconds has no GBK form).
int64_t MonotonicMs();

// Where the platform's packs and log lines go.
class Outbox {
 public:
  virtual ~Outbox() = default;
  // One pack body (GBK) for the connection.
  virtual void Send(ConnectionId connection, const std::string& body) = 0;
  // One line of the request log (UTF-8), about the connection.
  virtual void Log(ConnectionId connection, const std::string& line) = 0;
};

struct PlatformOptions {
  int64_t smsDelayMs = 1500;       // from a use request to the simulated SMS
  int64_t holdTimeMs = 10 * 60000;  // how long an obtained number stays the user's
  size_t maxHoldsPerUser = 10;
  size_t maxPendingSmsPerUser = 20;
};

class Platform {
 public:
  Platform(AccountStore& store, const PlatformOptions& options, Outbox& outbox);

  void OnPack(ConnectionId connection, std::string_view body, int64_t nowMs);
  void OnDisconnect(ConnectionId connection);
  // Delivers the simulated SMS that are due.
  void OnTimer(int64_t nowMs);
  // When OnTimer has work next; nothing when no SMS is waiting.
  std::optional<int64_t> NextTimer() const;

  NumberPool& Pool() { return pool_; }

 private:
  struct Json;
  struct PendingSms {
    int64_t dueMs;
    ConnectionId connection;
    std::string uid;
    std::string pid;
    std::string number;
  };

  void HandleProjectList(ConnectionId connection);
  void HandleLogin(ConnectionId connection, const Json& request);
  void HandleRegistration(ConnectionId connection, const Json& request);
  void HandleNumber(ConnectionId connection, const Json& request, int64_t nowMs);
  void HandleUse(ConnectionId connection, const Json& request, int64_t nowMs);
  void DeliverSms(const PendingSms& sms);

  // The uid logged in on the connection, or empty text.
  std::string SessionUid(ConnectionId connection) const;
  // Refuses (with a reply) a request whose "uid" is not the connection's.
  bool CheckSession(ConnectionId connection, const std::string& uid, std::string_view code);
  void Reply(ConnectionId connection, std::initializer_list<std::pair<const char*, std::string>> members);
  void Log(ConnectionId connection, const std::string& line);

  AccountStore& store_;
  PlatformOptions options_;
  Outbox& outbox_;
  NumberPool pool_;
  std::mt19937 rng_;
  std::unordered_map<ConnectionId, std::string> sessions_;  // connection -> uid
  std::deque<PendingSms> pending_;                         // in order of due time
};

}  // namespace mosun_server
