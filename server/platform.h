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
//   {"code":"login","uid":"","money":"","msg":"密码错误"}   unknown name alike
//   {"code":"reg","msg":"注册成功"}
//   {"code":"tmpnumber","number":"13800138000","msg":""}
//   {"code":"receive","pid":"1001","number":"13800138000","msg":"【淘宝】您的验证码是 483920，5分钟内有效。"}
//   {"code":"money","money":"9.50","msg":""}
//   {"code":"random1","msg":"短信已发送"}   outcomes of a use request
//   {"code":"error","msg":"请先登录"}      refusals of any request
//
// Each connection's requests are answered in the order they came, as many
// at a time as the server's loop asks (Serve), so that a connection that
// pipelines thousands takes turns with the others. A login
// or a registration needs a password hash, which runs off the loop (Outbox::
// Hash); until its result is back (OnHashed), and while a login is held back
// after failures, that connection's later requests wait in its queue, so at
// most one hash per connection is outstanding and no request overtakes the
// login before it. Every login gets a "login" reply, however it ends.
//
// Failed logins are counted per account name (unknown names alike) and per
// source address; past a few, the login reply waits, longer with each
// failure, up to a cap. Registrations are limited per address.
//
// Nothing here touches a socket: the server hands packs in and takes packs
// out through Outbox. Everything runs on the server's one loop thread.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "server/account_store.h"
#include "server/attempts.h"
#include "server/hash_pool.h"
#include "server/number_pool.h"

namespace mosun_server {

using ConnectionId = uint64_t;

// Times are plain milliseconds: of the monotonic clock for timers, of the
// wall clock for what is stored (holds, pending SMS). That keeps <chrono> out
// of these headers: with GBK literals (the tests), GCC 12's <chrono> does not
// compile (its suffix for microseconds has no GBK form).
int64_t MonotonicMs();
int64_t WallMs();

// Where the platform's packs, log lines and hash jobs go.
class Outbox {
 public:
  virtual ~Outbox() = default;
  // One pack body (GBK) for the connection.
  virtual void Send(ConnectionId connection, const std::string& body) = 0;
  // One line of the request log (UTF-8), about the connection.
  virtual void Log(ConnectionId connection, const std::string& line) = 0;
  // Runs the job off the loop; its result comes back through OnHashed with
  // the same ticket (the connection).
  virtual void Hash(HashJob job) = 0;
  // True while the connection's replies pile up unread: its requests wait.
  virtual bool Backlogged(ConnectionId) { return false; }
  // The connection's first successful login.
  virtual void LoggedIn(ConnectionId) {}
};

struct PlatformOptions {
  int64_t smsDelayMs = 1500;  // from a use request to the simulated SMS
  PoolOptions pool;
  size_t maxPendingSmsPerUser = 20;
  // An SMS still waiting when the server stopped goes to its user's next
  // login after the restart, when that comes within this time of its due
  // time; else it is dropped, uncharged.
  int64_t restoredSmsKeepMs = 10 * 60000;
  // Failed logins: the first `loginFreeFailures` cost nothing; then the
  // reply waits loginDelayBaseMs, doubling, at most loginDelayCapMs. Counts
  // are forgotten failureWindowMs after the last failure.
  uint32_t loginFreeFailures = 3;
  int64_t loginDelayBaseMs = 250;
  int64_t loginDelayCapMs = 3000;
  int64_t failureWindowMs = 15 * 60000;
  uint32_t registrationsPerAddress = 20;  // within registrationWindowMs
  int64_t registrationWindowMs = 3600 * 1000;
  size_t maxCountedKeys = 100000;  // per kind of count
  // A request is a small flat object: deeper nesting, or more members and
  // elements than this, is refused unparsed.
  size_t maxRequestDepth = 4;
  size_t maxRequestMembers = 64;
};

class Platform {
 public:
  // The holds go to `holds` (the store's own file, through a writer of
  // their own); null: they are not kept (a store in memory).
  Platform(AccountStore& store, const PlatformOptions& options, Outbox& outbox, HoldJournal* holds = nullptr);

  // Reads back the holds and the pending SMS (after the store is open).
  void Restore(int64_t nowMs);

  void OnConnect(ConnectionId connection, const std::string& address);
  // Queues the request; Serve answers it.
  void OnPack(ConnectionId connection, std::string_view body);
  // Answers up to `budget` of the connection's queued requests, in order,
  // stopping early at a task sent out (a hash) or a backlog; how many.
  size_t Serve(ConnectionId connection, size_t budget, int64_t nowMs);
  // The task's result; the connection's waiting requests are ready again.
  void OnHashed(HashJob job, int64_t nowMs);
  void OnDisconnect(ConnectionId connection);
  // Delivers the simulated SMS and the held-back logins that are due.
  void OnTimer(int64_t nowMs);
  // When OnTimer has work next; nothing when nothing waits.
  std::optional<int64_t> NextTimer() const;

  // Nothing waits on the connection: no request queued, no task out.
  bool Idle(ConnectionId connection) const;
  // Serve would answer something now: a request queued, no task out, and
  // the connection's replies not piled up.
  bool Ready(ConnectionId connection) const;
  // Requests waiting on one connection (in bytes of memory, their texts and
  // the queue's own share, in count) and on all.
  size_t QueuedBytes(ConnectionId connection) const;
  size_t QueuedCount(ConnectionId connection) const;
  size_t QueuedBytesTotal() const { return queuedTotal_; }
  size_t PendingSmsCount() const { return pending_.size() + awaitingCount_; }

  NumberPool& Pool() { return pool_; }

 private:
  struct Json;
  struct PendingSms {
    int64_t dueMs;  // monotonic
    ConnectionId connection;
    std::string uid;
    std::string pid;
    std::string number;
    int64_t rowId;
    int64_t wallDueMs;
    bool restored;
  };
  // A login or registration waiting for its hash (or its delay).
  struct Task {
    bool registration = false;
    std::string username;
    std::string md5;
    std::string mail;
    bool known = false;  // a login for an existing account
    Credentials credentials;
  };
  struct Peer {
    std::string address;
    std::string uid;  // logged in as; empty text when not
    std::deque<std::string> queued;
    size_t queuedBytes = 0;
    bool busy = false;  // a task is out
    Task task;
  };

  void Handle(ConnectionId connection, Peer& peer, std::string_view body, int64_t nowMs);
  void HandleProjectList(ConnectionId connection);
  void HandleLogin(ConnectionId connection, Peer& peer, const Json& request, int64_t nowMs);
  void HandleRegistration(ConnectionId connection, Peer& peer, const Json& request, int64_t nowMs);
  void HandleNumber(ConnectionId connection, Peer& peer, const Json& request);
  void HandleUse(ConnectionId connection, Peer& peer, const Json& request, int64_t nowMs);
  void SubmitHash(ConnectionId connection, Peer& peer);
  void FinishLogin(ConnectionId connection, Peer& peer, const std::string& hash, int64_t nowMs);
  void FinishRegistration(ConnectionId connection, Peer& peer, const std::string& hash);
  void DeliverSms(const PendingSms& sms);
  void DeliverAwaiting(ConnectionId connection, const std::string& uid, int64_t nowMs);
  void DropSms(const PendingSms& sms, const std::string& why);

  // Refuses (with a reply) a request whose "uid" is not the connection's.
  bool CheckSession(ConnectionId connection, const Peer& peer, const std::string& uid, std::string_view what);
  void Reply(ConnectionId connection, std::initializer_list<std::pair<const char*, std::string>> members);
  void ReplyThroughJson(ConnectionId connection, std::initializer_list<std::pair<const char*, std::string>> members);
  void Log(ConnectionId connection, const std::string& line);

  AccountStore& store_;
  PlatformOptions options_;
  Outbox& outbox_;
  NumberPool pool_;
  std::mt19937 rng_;
  std::string dummySalt_;  // for logins of unknown names: the same work
  std::string dummyHash_;
  std::unordered_map<ConnectionId, Peer> peers_;
  size_t queuedTotal_ = 0;
  AttemptCounter failuresByName_, failuresByAddress_, registrationsByAddress_;
  std::multimap<int64_t, ConnectionId> heldLogins_;  // due -> connection
  std::deque<PendingSms> pending_;                   // in order of due time
  std::unordered_map<std::string, std::vector<PendingSms>> awaiting_;  // restored, by uid
  size_t awaitingCount_ = 0;
  std::unordered_map<std::string, size_t> pendingPerUser_;
};

}  // namespace mosun_server
