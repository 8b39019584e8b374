// The platform's request handling (see platform.h). Texts are UTF-8 here;
// the pack bodies are converted from and to GBK at OnPack and Reply.
#include "server/platform.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "server/catalogue.h"
#include "server/digest.h"
#include "server/gbk_text.h"
#include "server/json_text.h"

namespace mosun_server {

// Only declared in the header, so that users of the header need no nlohmann include. The Handle*
// methods read their members through Text, which makes a missing member and an empty one look the
// same to them.
struct Platform::Json {
  nlohmann::json value;  // members in a map: lookups in logarithmic time

  // A member as text: strings as they are, numbers and booleans in their JSON
  // form, anything else (absent, null, arrays, objects) as empty text.
  std::string Text(const char* name) const {
    // find gives end() for an absent name and, unlike operator[], adds nothing.
    const auto member = value.find(name);
    if (member == value.end()) return {};
    if (member->is_string()) return member->get<std::string>();
    // So {"code":2} and {"code":"2"} both read as "2", and a uid sent as the number 10001 still
    // matches the session's text.
    if (member->is_number() || member->is_boolean()) return member->dump();
    return {};
  }
};

namespace {

// Used both as the "msg" of replies and as the end of log lines. They have to stay UTF-8: Reply
// does the conversion to GBK, and the log takes UTF-8.
constexpr const char* kLoginSucceeded = "登陆成功";
constexpr const char* kWrongPassword = "密码错误";
constexpr const char* kPleaseLogIn = "请先登录";
constexpr const char* kBadRequest = "请求格式错误";
constexpr const char* kUnknownRequest = "未知请求";
constexpr const char* kUnknownProject = "项目不存在";
constexpr const char* kNotYourNumber = "该号码未分配给您，请先取号";
constexpr const char* kBalanceTooLow = "余额不足，请充值";
constexpr const char* kServerFault = "服务器内部错误，请稍后再试";
constexpr const char* kTooManyRegistrations = "注册过于频繁，请稍后再试";

// Measured after conversion to GBK, where a Chinese character takes two bytes: 16 of them fill a
// name.
constexpr size_t kMaxNameBytes = 32;      // GBK bytes of an account name
constexpr size_t kMaxPasswordBytes = 64;  // GBK bytes of a password
constexpr size_t kMaxMailBytes = 128;
// Counted in characters through Utf8Characters, so Chinese and ASCII texts have the same limit.
constexpr size_t kMaxSmsCharacters = 500;

// Works on UTF-8: the bytes of multi-byte characters are 0x80 and up, so they don't match.
bool HasControlCharacter(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    // Where char is signed, a byte such as 0xE7 would be negative and pass for a control character
    // without this cast.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

// Counts the bytes that are not continuation bytes (10xxxxxx), which is one per character: "登陆a"
// has 7 bytes and gives 3. The text has to be valid UTF-8 for this to hold.
size_t Utf8Characters(std::string_view text) {
  return static_cast<size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// A client's text made fit for one log line: control characters become "?",
// and long texts are cut (on a character boundary) with "…".
std::string ForLog(std::string_view text) {
  constexpr size_t kMaxBytes = 48;
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // The cut waits for a byte that starts a character. 17 Chinese characters of 3 bytes each are
    // cut after the 16th, at byte 48; a text of exactly 48 bytes ends the loop first and gets no
    // "…". A character begun at byte 47 is still copied whole, so the text can run slightly over
    // 48 bytes.
    if (out.size() >= kMaxBytes && (byte & 0xC0) != 0x80) {
      out.append("…");
      break;
    }
    out.push_back(byte < 0x20 || byte == 0x7F ? '?' : text[i]);
  }
  // An empty text shows as "" in the log, so that a missing member can be told from a gap in the
  // line.
  return out.empty() ? "\"\"" : out;
}

// True when the JSON text nests at most `maxDepth` deep and holds at most
// `maxMembers` commas outside strings: checked before the parser sees it.
bool ShapeFits(std::string_view text, size_t maxDepth, size_t maxMembers) {
  // Only brackets, commas and string borders are followed in one pass; whether the text is valid
  // JSON is left to the parser. The commas are counted over the whole text, not per object.
  size_t depth = 0, commas = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      // Skips the escaped character, so that \" does not end the string and brackets or commas
      // after it are not counted by mistake.
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      // With a limit of 4, the fifth bracket open at the same time refuses the text at once,
      // without reading the rest.
      if (++depth > maxDepth) return false;
    } else if (c == '}' || c == ']') {
      // A surplus closing bracket must not take the unsigned depth below zero, where it would wrap
      // to a huge value and the next opening bracket would go wrong.
      if (depth > 0) --depth;
    } else if (c == ',') {
      if (++commas > maxMembers) return false;
    }
  }
  return true;
}

// The memory a queued request takes: its text, the string that holds it in
// the queue and a heap block's overhead. A request of one byte still costs
// this much, so that a client sending thousands of tiny packs at once is
// counted for what it holds.
size_t QueuedSize(std::string_view body) { return body.size() + sizeof(std::string) + 16; }

// Upper case is refused too, as the digest is later compared as text with the output of Md5Hex.
bool IsLowerHexDigest(std::string_view text) {
  return text.size() == 32 &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

// For timers: this clock does not jump when the system time is set. Its values mean nothing after
// a restart, which is why stored times use WallMs and Restore converts them.
int64_t MonotonicMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// For what has to outlive the process. Values of this clock and of MonotonicMs must not be
// compared or mixed; the parameters called nowMs are monotonic.
int64_t WallMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// dummySalt_ has to be filled before the body runs, since dummyHash_ is made from it. Both then
// stay the same for the life of the platform.
Platform::Platform(AccountStore& store, const PlatformOptions& options, Outbox& outbox, HoldJournal* holds)
    : store_(store),
      options_(options),
      outbox_(outbox),
      pool_(options.pool, holds),
      rng_(std::random_device{}()),
      dummySalt_(RandomBytes(kSaltSize)),
      failuresByName_(options.failureWindowMs, options.maxCountedKeys),
      failuresByAddress_(options.failureWindowMs, options.maxCountedKeys),
      registrationsByAddress_(options.registrationWindowMs, options.maxCountedKeys) {
  // A hash no digest gives in practice, checked against for unknown names.
  dummyHash_ = HashDigest("no account has this hash", dummySalt_);
}

// Takes both clocks: nowMs is monotonic and the stored times are wall time. Meant to run once,
// before requests come in, as each run would queue the stored SMS again.
void Platform::Restore(int64_t nowMs) {
  const int64_t wallNow = WallMs();
  for (const StoredHold& hold : store_.Holds(wallNow)) pool_.Restore(hold.pid, hold.number, hold.uid, hold.expiresMs, wallNow);
  size_t restored = 0;
  for (const StoredSms& sms : store_.PendingSms()) {
    // The time left on the wall clock is moved onto the monotonic one: an SMS due in 400 ms with
    // nowMs at 10000 gets 10400, and one that is overdue gets 10000. The connection is 0, for
    // none, because connections do not survive a restart.
    PendingSms pending{nowMs + std::max<int64_t>(0, sms.dueMs - wallNow), 0, sms.uid, sms.pid, sms.number,
                       sms.id, sms.dueMs, true};
    // Counted before the expiry check, because DropSms takes the count down again.
    ++pendingPerUser_[sms.uid];
    // With the default of 600000 ms, an SMS 11 minutes past its due time is dropped here and one 9
    // minutes past is kept.
    if (wallNow - sms.dueMs > options_.restoredSmsKeepMs) {
      DropSms(pending, "重启前的短信已过期，未送达");
      continue;
    }
    pending_.push_back(std::move(pending));
    ++restored;
  }
  if (restored) Log(0, "恢复 " + std::to_string(restored) + " 条待送达短信，等待用户登录");
}

void Platform::OnConnect(ConnectionId connection, const std::string& address) { peers_[connection].address = address; }

void Platform::OnPack(ConnectionId connection, std::string_view body) {
  Peer& peer = peers_[connection];
  peer.queued.emplace_back(body);
  peer.queuedBytes += QueuedSize(body);
  queuedTotal_ += QueuedSize(body);
}

size_t Platform::Serve(ConnectionId connection, size_t budget, int64_t nowMs) {
  const auto found = peers_.find(connection);
  if (found == peers_.end()) return 0;
  Peer& peer = found->second;
  size_t served = 0;
  while (served < budget && !peer.busy && !peer.queued.empty() && !outbox_.Backlogged(connection)) {
    const std::string body = std::move(peer.queued.front());
    peer.queued.pop_front();
    peer.queuedBytes -= QueuedSize(body);
    queuedTotal_ -= QueuedSize(body);
    Handle(connection, peer, body, nowMs);
    ++served;
  }
  return served;
}

size_t Platform::QueuedBytes(ConnectionId connection) const {
  const auto found = peers_.find(connection);
  return found == peers_.end() ? 0 : found->second.queuedBytes;
}

size_t Platform::QueuedCount(ConnectionId connection) const {
  const auto found = peers_.find(connection);
  return found == peers_.end() ? 0 : found->second.queued.size();
}

bool Platform::Ready(ConnectionId connection) const {
  const auto found = peers_.find(connection);
  return found != peers_.end() && !found->second.busy && !found->second.queued.empty() &&
         !outbox_.Backlogged(connection);
}

// An unknown connection counts as idle. busy also covers a login held back by its delay, before
// any hash has been asked for.
bool Platform::Idle(ConnectionId connection) const {
  const auto found = peers_.find(connection);
  return found == peers_.end() || (!found->second.busy && found->second.queued.empty());
}

void Platform::Handle(ConnectionId connection, Peer& peer, std::string_view body, int64_t nowMs) {
  // Like the client, the text ends at the first zero byte.
  const std::string_view text = body.substr(0, body.find('\0'));
  // Without a zero byte find gives npos and the whole body is used. Everything from here to Reply
  // works on UTF-8.
  const std::optional<std::string> utf8 = GbkToUtf8(text);
  if (!utf8) {
    Reply(connection, {{"code", "error"}, {"msg", kBadRequest}});
    Log(connection, "(不是 GBK 文本, " + std::to_string(body.size()) + " 字节) -> " + kBadRequest);
    return;
  }
  if (!ShapeFits(*utf8, options_.maxRequestDepth, options_.maxRequestMembers)) {
    Reply(connection, {{"code", "error"}, {"msg", kBadRequest}});
    Log(connection, "(嵌套过深或成员过多, " + std::to_string(body.size()) + " 字节) -> " + kBadRequest);
    return;
  }
  // With exceptions off, malformed JSON gives a discarded value, which is not an object, so the
  // check below covers both bad syntax and arrays or plain values.
  Json request{nlohmann::json::parse(*utf8, nullptr, false)};
  if (!request.value.is_object()) {
    Reply(connection, {{"code", "error"}, {"msg", kBadRequest}});
    Log(connection, "(不是 JSON 对象, " + std::to_string(body.size()) + " 字节) -> " + kBadRequest);
    return;
  }
  // An absent code reads as empty text and ends in the unknown-request branch.
  const std::string code = request.Text("code");
  if (code == "pall") {
    HandleProjectList(connection);
  } else if (code == "2") {
    HandleLogin(connection, peer, request, nowMs);
  } else if (code == "1") {
    HandleRegistration(connection, peer, request, nowMs);
  } else if (code == "tmpnumber") {
    HandleNumber(connection, peer, request);
  } else if (code == "random1") {
    HandleUse(connection, peer, request, nowMs);
  } else {
    Reply(connection, {{"code", "error"}, {"msg", kUnknownRequest}});
    Log(connection, "code=" + ForLog(code) + " -> " + kUnknownRequest);
  }
}

void Platform::OnDisconnect(ConnectionId connection) {
  const auto found = peers_.find(connection);
  if (found == peers_.end()) return;
  // The requests still queued go with the peer, so their bytes have to leave the total first. SMS
  // in pending_ stay: DeliverSms looks for another connection of the user when they fall due.
  queuedTotal_ -= found->second.queuedBytes;
  peers_.erase(found);
  // A held-back login of this connection is forgotten; its hash result, if
  // one is out, finds no peer.
  for (auto it = heldLogins_.begin(); it != heldLogins_.end();)
    it = it->second == connection ? heldLogins_.erase(it) : std::next(it);
}

void Platform::HandleProjectList(ConnectionId connection) {
  Reply(connection, {{"code", "pall"}, {"project", ProjectListText()}, {"msg", ""}});
  Log(connection, "pall -> " + std::to_string(Projects().size()) + " 个项目");
}

// Only starts the login: it loads the credentials, marks the peer busy and asks for the hash, now
// or after a delay. FinishLogin decides and replies once OnHashed brings the result.
void Platform::HandleLogin(ConnectionId connection, Peer& peer, const Json& request, int64_t nowMs) {
  Task task;
  task.username = request.Text("username");
  task.md5 = request.Text("md5");
  // A login ends the session that was there, whatever it gives: the client
  // forgets the uid on every login reply.
  peer.uid.clear();
  // Unknown names cost the same hash as known ones, against a dummy.
  const FindResult found = store_.Find(task.username, task.credentials);
  // A store failure is answered at once and not counted as a failed login; busy stays false, so
  // Drain goes on with the next request.
  if (found == FindResult::kFailed) {
    Reply(connection, {{"code", "login"}, {"uid", ""}, {"money", ""}, {"msg", kServerFault}});
    Log(connection, "login 用户=" + ForLog(task.username) + " -> " + kServerFault);
    return;
  }
  task.known = found == FindResult::kFound;
  // The empty uid is no way in: FinishLogin refuses on known being false, whatever the hash
  // comparison gives.
  if (!task.known) task.credentials = Credentials{"", dummySalt_, dummyHash_, kHashIterations};
  peer.task = std::move(task);
  // Set before the delay is worked out, so that both ways out of here, held back or submitted,
  // stop Drain from passing this login.
  peer.busy = true;
  // The higher of the two counts rules: 1 failure on the name and 6 from the address count as 6.
  const uint32_t failures = std::max(failuresByName_.Count(peer.task.username, nowMs),
                                     failuresByAddress_.Count(peer.address, nowMs));
  const int64_t delay =
      LoginDelayMs(failures, options_.loginFreeFailures, options_.loginDelayBaseMs, options_.loginDelayCapMs);
  if (delay > 0) {
    // A multimap, since logins of several connections can fall due in the same millisecond.
    // OnTimer submits the hash later.
    heldLogins_.emplace(nowMs + delay, connection);
    Log(connection, "login 用户=" + ForLog(peer.task.username) + " 已失败 " + std::to_string(failures) +
                        " 次，延迟 " + std::to_string(delay) + " ms");
    return;
  }
  SubmitHash(connection, peer);
}

// Needs peer.busy set, as OnHashed discards a result for a peer that is not busy. The task stays
// with the peer, because the finishing step still needs its name, mail and credentials.
void Platform::SubmitHash(ConnectionId connection, Peer& peer) {
  HashJob job;
  job.ticket = connection;
  job.digest = peer.task.md5;
  job.salt = peer.task.credentials.salt;
  job.iterations = peer.task.credentials.iterations;
  outbox_.Hash(std::move(job));
}

void Platform::OnHashed(HashJob job, int64_t nowMs) {
  const auto found = peers_.find(job.ticket);
  if (found == peers_.end() || !found->second.busy) return;  // the connection has gone
  Peer& peer = found->second;
  if (peer.task.registration) {
    FinishRegistration(job.ticket, peer, job.hash);
  } else {
    FinishLogin(job.ticket, peer, job.hash, nowMs);
  }
  peer.busy = false;
  peer.task = Task{};
}

void Platform::FinishLogin(ConnectionId connection, Peer& peer, const std::string& hash, int64_t nowMs) {
  const Task& task = peer.task;
  const std::string who = "login 用户=" + ForLog(task.username) + " -> ";
  // Compared before known is looked at, so unknown names go through the same comparison. The
  // constant-time form does not show by its duration how much of the hash agreed.
  const bool match = ConstantTimeEqual(hash, task.credentials.hash);
  if (!task.known || !match) {
    failuresByName_.Add(task.username, nowMs);
    failuresByAddress_.Add(peer.address, nowMs);
    Reply(connection, {{"code", "login"}, {"uid", ""}, {"money", ""}, {"msg", kWrongPassword}});
    Log(connection, who + kWrongPassword + (task.known ? "" : " (用户不存在)"));
    return;
  }
  // Read before the session is opened: when it fails, the peer stays logged out and no failure is
  // counted against the name or the address.
  const std::optional<long long> balance = store_.Balance(task.credentials.uid);
  if (!balance) {
    Reply(connection, {{"code", "login"}, {"uid", ""}, {"money", ""}, {"msg", kServerFault}});
    Log(connection, who + kServerFault);
    return;
  }
  // The account's count goes; the address's stays, so that one good account
  // does not open the door for guessing the others.
  failuresByName_.Forget(task.username);
  // Has to come before DeliverAwaiting, because DeliverSms accepts a connection only when its uid
  // matches. The login reply also goes out first, so its balance is the one before any waiting SMS
  // is charged.
  peer.uid = task.credentials.uid;
  outbox_.LoggedIn(connection);
  Reply(connection,
        {{"code", "login"}, {"uid", peer.uid}, {"money", MoneyText(*balance)}, {"msg", kLoginSucceeded}});
  Log(connection, who + kLoginSucceeded + " uid=" + peer.uid);
  DeliverAwaiting(connection, peer.uid, nowMs);
}

// Checks from the cheapest to the dearest and keeps the first refusal; only a request that passes
// them all costs a hash. FinishRegistration does the insert.
void Platform::HandleRegistration(ConnectionId connection, Peer& peer, const Json& request, int64_t nowMs) {
  // The clear password is only digested here, never kept or logged.
  const std::string username = request.Text("username");
  const std::string password = request.Text("password");
  const std::string md5 = request.Text("md5");
  const std::string mail = request.Text("qqmail");
  // Converted back to GBK because the limits and the client's digest are about GBK bytes; nothing
  // comes back when a character has no GBK form.
  const std::optional<std::string> gbkName = Utf8ToGbk(username);
  const std::optional<std::string> gbkPassword = Utf8ToGbk(password);
  const char* refusal = nullptr;
  if (username.empty()) {
    refusal = "用户名不能为空";
  } else if (!gbkName || HasControlCharacter(username)) {
    refusal = "用户名含有无效字符";
  } else if (gbkName->size() > kMaxNameBytes) {
    refusal = "用户名过长";
  } else if (password.empty()) {
    refusal = "密码不能为空";
  } else if (!gbkPassword || gbkPassword->size() > kMaxPasswordBytes) {
    // The digest must be that of the password's GBK bytes. A digest of the UTF-8 bytes would
    // differ for a password with Chinese characters.
    refusal = "密码过长或含有无效字符";
  } else if (!IsLowerHexDigest(md5) || Md5Hex(*gbkPassword) != md5) {
    refusal = "密码校验失败";
  } else if (mail.size() > kMaxMailBytes || HasControlCharacter(mail)) {
    // Checked before the name is looked up, so an address over its limit learns nothing about
    // which names exist. With the default of 20, the 21st counted attempt within the window is
    // refused.
    refusal = "邮箱格式错误";
  } else if (registrationsByAddress_.Count(peer.address, nowMs) >= options_.registrationsPerAddress) {
    refusal = kTooManyRegistrations;
  } else if (store_.Exists(username)) {
    // A taken name uses up an attempt as well, which limits how many names an address can try out.
    registrationsByAddress_.Add(peer.address, nowMs);
    refusal = "用户名已存在";
  }
  const std::string who = "reg 用户=" + ForLog(username) + " -> ";
  if (refusal) {
    Reply(connection, {{"code", "reg"}, {"msg", refusal}});
    Log(connection, who + refusal);
    return;
  }
  // Counted before the hash is made, so an attempt that fails later still counts.
  registrationsByAddress_.Add(peer.address, nowMs);
  peer.task = Task{};
  peer.task.registration = true;
  peer.task.username = username;
  peer.task.md5 = md5;
  peer.task.mail = mail;
  peer.task.credentials.salt = RandomBytes(kSaltSize);
  peer.task.credentials.iterations = kHashIterations;
  // Without a full salt no hash is asked for. busy is still false here, so the connection's next
  // request goes on.
  if (peer.task.credentials.salt.size() != kSaltSize) {
    Reply(connection, {{"code", "reg"}, {"msg", kServerFault}});
    Log(connection, who + kServerFault);
    return;
  }
  peer.busy = true;
  SubmitHash(connection, peer);
}

// Does not touch peer.uid: registering does not log the client in, and an earlier session goes on.
void Platform::FinishRegistration(ConnectionId connection, Peer& peer, const std::string& hash) {
  const Task& task = peer.task;
  const std::string who = "reg 用户=" + ForLog(task.username) + " -> ";
  switch (store_.Insert(task.username, task.credentials.salt, hash, task.credentials.iterations, task.mail)) {
    case RegisterResult::kCreated:
      Reply(connection, {{"code", "reg"}, {"msg", "注册成功"}});
      Log(connection, who + "注册成功");
      return;
    // Possible although HandleRegistration looked the name up: another connection can register the
    // same name while this hash is being made. The insert is what decides.
    case RegisterResult::kNameTaken:
      Reply(connection, {{"code", "reg"}, {"msg", "用户名已存在"}});
      Log(connection, who + "用户名已存在");
      return;
    case RegisterResult::kFailed:
      break;
  }
  Reply(connection, {{"code", "reg"}, {"msg", kServerFault}});
  Log(connection, who + kServerFault);
}

// A non-empty "set" asks for that very number; otherwise "length" is handed to the pool as the
// segment to draw from.
void Platform::HandleNumber(ConnectionId connection, Peer& peer, const Json& request) {
  const std::string uid = request.Text("uid");
  const std::string pid = request.Text("pid");
  const std::string wanted = request.Text("set");
  const std::string segment = request.Text("length");
  const std::string what = "tmpnumber uid=" + ForLog(uid) + " pid=" + ForLog(pid) +
                           (wanted.empty() ? " 号段=" + ForLog(segment) : " 指定=" + ForLog(wanted)) + " -> ";
  if (!CheckSession(connection, peer, uid, what)) return;
  if (!FindProject(pid)) {
    Reply(connection, {{"code", "error"}, {"msg", kUnknownProject}});
    Log(connection, what + kUnknownProject);
    return;
  }
  // Wall time, because holds are stored and read back after a restart.
  const int64_t now = WallMs();
  const std::string number =
      wanted.empty() ? pool_.TakeRandom(pid, uid, segment, now, rng_) : pool_.TakeNamed(pid, uid, wanted, now);
  // An empty number is an ordinary answer here, not an error: the pool had none to give.
  Reply(connection, {{"code", "tmpnumber"}, {"number", number}, {"msg", ""}});
  Log(connection, what + (number.empty() ? "无可用号码" : number));
}

// A sending project is charged and answered at once. For a receiving project only a pending SMS is
// set up; the charge and the replies come in DeliverSms.
void Platform::HandleUse(ConnectionId connection, Peer& peer, const Json& request, int64_t nowMs) {
  const std::string uid = request.Text("uid");
  const std::string pid = request.Text("pid");
  const std::string number = request.Text("set");
  const std::string sms = request.Text("sms");
  const std::string what = "random1 uid=" + ForLog(uid) + " pid=" + ForLog(pid) + " 号码=" + ForLog(number) + " -> ";
  if (!CheckSession(connection, peer, uid, what)) return;
  const Project* project = FindProject(pid);
  if (!project) {
    Reply(connection, {{"code", "error"}, {"msg", kUnknownProject}});
    Log(connection, what + kUnknownProject);
    return;
  }
  auto refuse = [&](const char* msg) {
    Reply(connection, {{"code", "random1"}, {"msg", msg}});
    Log(connection, what + msg);
  };
  if (!pool_.IsHeldBy(pid, number, uid, WallMs())) return refuse(kNotYourNumber);
  const std::optional<long long> balance = store_.Balance(uid);
  if (!balance) return refuse(kServerFault);
  // For a receiving project this is only an early check, as nothing is set aside. With 50 cents
  // and a price of 30, two requests both pass; the first delivery leaves 20 and the second ends in
  // the balance refusal.
  if (*balance < project->priceCents) return refuse(kBalanceTooLow);

  if (project->kind == ProjectKind::kSend) {
    if (sms.empty()) return refuse("短信内容不能为空");
    if (Utf8Characters(sms) > kMaxSmsCharacters) return refuse("短信内容过长");
    long long left = 0;
    // The charge comes before the success reply, and it can still be refused after the check
    // above.
    if (!store_.Charge(uid, project->priceCents, left)) return refuse(kBalanceTooLow);
    Reply(connection, {{"code", "random1"}, {"msg", "短信已发送"}});
    Reply(connection, {{"code", "money"}, {"money", MoneyText(left)}, {"msg", ""}});
    Log(connection, what + "短信已发送 (" + std::to_string(Utf8Characters(sms)) + " 字), 余额 " + MoneyText(left));
    return;
  }

  size_t& waiting = pendingPerUser_[uid];
  // With the default of 20, a user with 19 waiting may add one more and a user with 20 may not.
  // Restored SMS count too, including those waiting for a login.
  if (waiting >= options_.maxPendingSmsPerUser) return refuse("请求过于频繁，请稍后再试");
  // The due time is kept on both clocks: wall time in the store for Restore, monotonic time in the
  // queue for OnTimer.
  const int64_t wallDue = WallMs() + options_.smsDelayMs;
  const int64_t row = store_.AddPendingSms(uid, pid, number, wallDue);
  ++waiting;
  // Adding at the back keeps the queue sorted only while the delay is one constant; a delay per
  // project would need a sorted container.
  pending_.push_back(PendingSms{nowMs + options_.smsDelayMs, connection, uid, pid, number, row, wallDue, false});
  Log(connection, what + "等待短信 (" + std::to_string(options_.smsDelayMs) + " ms)");
}

void Platform::OnTimer(int64_t nowMs) {
  while (!heldLogins_.empty() && heldLogins_.begin()->first <= nowMs) {
    const ConnectionId connection = heldLogins_.begin()->second;
    // Erased before the submit, so each held login asks for its hash once.
    heldLogins_.erase(heldLogins_.begin());
    const auto found = peers_.find(connection);
    if (found != peers_.end() && found->second.busy) SubmitHash(connection, found->second);
  }
  // The delay is the same for every SMS, and restored ones are older, so the
  // queue is in order of due time.
  while (!pending_.empty() && pending_.front().dueMs <= nowMs) {
    // Moved out and popped first, so that DeliverSms works on its own copy while the queue is free
    // to change.
    const PendingSms sms = std::move(pending_.front());
    pending_.pop_front();
    DeliverSms(sms);
  }
}

void Platform::DeliverSms(const PendingSms& sms) {
  // To the connection that asked, or else to another one of the same user
  // (a client that reconnected); when the user has gone, the SMS is dropped
  // and nothing is charged. One from before a restart waits for the user's
  // next login instead.
  ConnectionId target = 0;
  const auto asked = peers_.find(sms.connection);
  if (asked != peers_.end() && asked->second.uid == sms.uid) {
    target = sms.connection;
  } else {
    // Among several connections of the user the highest id wins, which makes the choice
    // independent of the map's order.
    for (const auto& [connection, peer] : peers_)
      if (peer.uid == sms.uid && connection > target) target = connection;
  }
  const std::string what = "receive uid=" + sms.uid + " pid=" + sms.pid + " 号码=" + sms.number + " -> ";
  if (target == 0) {
    if (sms.restored) {
      // The stored row and the user's count are left alone: the SMS still counts towards the
      // limit, and a further restart would read it back.
      awaiting_[sms.uid].push_back(sms);
      ++awaitingCount_;
      return;
    }
    return DropSms(sms, "用户已离线，短信未送达");
  }
  size_t& waiting = pendingPerUser_[sms.uid];
  if (waiting > 0) --waiting;
  // Users with nothing waiting are removed so the map does not grow; the reference above is
  // invalid from here on.
  if (waiting == 0) pendingPerUser_.erase(sms.uid);
  // Removed before the charge: if the server stops between the two, the SMS is lost but cannot be
  // charged a second time after the restart.
  store_.RemovePendingSms(sms.rowId);
  const Project* project = FindProject(sms.pid);
  long long left = 0;
  if (!project || !store_.Charge(sms.uid, project->priceCents, left)) {
    Reply(target, {{"code", "random1"}, {"msg", kBalanceTooLow}});
    Log(target, what + kBalanceTooLow);
    return;
  }
  char code[8];
  // Padded to six digits, so 4821 becomes "004821"; with the closing zero that takes 7 of the 8
  // bytes.
  std::snprintf(code, sizeof code, "%06u", static_cast<unsigned>(rng_() % 1000000u));
  Reply(target, {{"code", "receive"}, {"pid", sms.pid}, {"number", sms.number}, {"msg", VerificationSms(*project, code)}});
  Reply(target, {{"code", "money"}, {"money", MoneyText(left)}, {"msg", ""}});
  Log(target, what + "已送达, 余额 " + MoneyText(left));
}

void Platform::DeliverAwaiting(ConnectionId connection, const std::string& uid, int64_t nowMs) {
  const auto found = awaiting_.find(uid);
  if (found == awaiting_.end()) return;
  // The list is moved out and its entry erased before any delivery, because DeliverSms may itself
  // add to awaiting_. The count falls by the whole list, as each SMS below is either dropped or
  // delivered.
  std::vector<PendingSms> waiting = std::move(found->second);
  awaiting_.erase(found);
  awaitingCount_ -= waiting.size();
  const int64_t wallNow = WallMs();
  for (PendingSms& sms : waiting) {
    // Checked again, as time has passed since Restore: an SMS due at 12:00 that was kept at a
    // 12:05 restart is dropped when the login comes at 12:12.
    if (wallNow - sms.wallDueMs > options_.restoredSmsKeepMs) {
      DropSms(sms, "重启前的短信已过期，未送达");
      continue;
    }
    // Points the SMS at the new connection, so DeliverSms finds it at its first lookup.
    sms.connection = connection;
    sms.dueMs = nowMs;
    DeliverSms(sms);
  }
}

// Gives up an SMS without a charge or a reply: the user's count and the stored row go, and the
// reason is logged. The caller has to have taken it out of its queue or list.
void Platform::DropSms(const PendingSms& sms, const std::string& why) {
  const auto waiting = pendingPerUser_.find(sms.uid);
  if (waiting != pendingPerUser_.end() && --waiting->second == 0) pendingPerUser_.erase(waiting);
  store_.RemovePendingSms(sms.rowId);
  Log(sms.connection, "receive uid=" + sms.uid + " pid=" + sms.pid + " 号码=" + sms.number + " -> " + why);
}

// Both containers are in order of due time, so looking at their first entries is enough. SMS in
// awaiting_ set no timer: a login brings them out.
std::optional<int64_t> Platform::NextTimer() const {
  std::optional<int64_t> next;
  if (!pending_.empty()) next = pending_.front().dueMs;
  if (!heldLogins_.empty() && (!next || heldLogins_.begin()->first < *next)) next = heldLogins_.begin()->first;
  return next;
}

bool Platform::CheckSession(ConnectionId connection, const Peer& peer, const std::string& uid, std::string_view what) {
  // The test for an empty uid matters: without it, a request with no uid on a connection that is
  // not logged in would compare equal.
  if (!peer.uid.empty() && peer.uid == uid) return true;
  Reply(connection, {{"code", "error"}, {"msg", kPleaseLogIn}});
  Log(connection, std::string(what) + kPleaseLogIn);
  return false;
}

void Platform::Reply(ConnectionId connection, std::initializer_list<std::pair<const char*, std::string>> members) {
  // Compact JSON, members in order, Chinese as characters (not \u escapes),
  // written here rather than through a JSON object: a reply is made for
  // every request. Names are ours and need no escapes.
  std::string text = "{";
  for (const auto& [name, value] : members) {
    if (text.size() > 1) text.push_back(',');
    text.append("\"").append(name).append("\":\"");
    if (!AppendJsonString(text, value)) return ReplyThroughJson(connection, members);
    text.push_back('"');
  }
  text.push_back('}');
  // Out as GBK bytes.
  outbox_.Send(connection, Utf8ToGbkLossy(text));
}

void Platform::ReplyThroughJson(ConnectionId connection,
                                std::initializer_list<std::pair<const char*, std::string>> members) {
  nlohmann::ordered_json reply = nlohmann::ordered_json::object();
  for (const auto& [name, value] : members) reply[name] = value;
  // Invalid UTF-8 becomes U+FFFD, then "?" in GBK.
  const std::string text = reply.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  outbox_.Send(connection, Utf8ToGbkLossy(text));
}

// Passes the line on unchanged, so client text that may hold control characters has to go through
// ForLog first.
void Platform::Log(ConnectionId connection, const std::string& line) { outbox_.Log(connection, line); }

}  // namespace mosun_server
