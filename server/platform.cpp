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

namespace mosun_server {

struct Platform::Json {
  nlohmann::ordered_json value;

  // A member as text: strings as they are, numbers and booleans in their JSON
  // form, anything else (absent, null, arrays, objects) as empty text.
  std::string Text(const char* name) const {
    const auto member = value.find(name);
    if (member == value.end()) return {};
    if (member->is_string()) return member->get<std::string>();
    if (member->is_number() || member->is_boolean()) return member->dump();
    return {};
  }
};

namespace {

constexpr const char* kLoginSucceeded = "登陆成功";
constexpr const char* kWrongPassword = "密码错误";
constexpr const char* kUnknownUser = "用户不存在";
constexpr const char* kPleaseLogIn = "请先登录";
constexpr const char* kBadRequest = "请求格式错误";
constexpr const char* kUnknownRequest = "未知请求";
constexpr const char* kUnknownProject = "项目不存在";
constexpr const char* kNotYourNumber = "该号码未分配给您，请先取号";
constexpr const char* kBalanceTooLow = "余额不足，请充值";
constexpr const char* kServerFault = "服务器内部错误，请稍后再试";

constexpr size_t kMaxNameBytes = 32;      // GBK bytes of an account name
constexpr size_t kMaxPasswordBytes = 64;  // GBK bytes of a password
constexpr size_t kMaxMailBytes = 128;
constexpr size_t kMaxSmsCharacters = 500;

bool HasControlCharacter(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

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
    if (out.size() >= kMaxBytes && (byte & 0xC0) != 0x80) {
      out.append("…");
      break;
    }
    out.push_back(byte < 0x20 || byte == 0x7F ? '?' : text[i]);
  }
  return out.empty() ? "\"\"" : out;
}

bool IsLowerHexDigest(std::string_view text) {
  return text.size() == 32 &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

int64_t MonotonicMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

Platform::Platform(AccountStore& store, const PlatformOptions& options, Outbox& outbox)
    : store_(store),
      options_(options),
      outbox_(outbox),
      pool_(options.holdTimeMs, options.maxHoldsPerUser),
      rng_(std::random_device{}()) {}

void Platform::OnPack(ConnectionId connection, std::string_view body, int64_t nowMs) {
  // Like the client, the text ends at the first zero byte.
  const std::string_view text = body.substr(0, body.find('\0'));
  const std::optional<std::string> utf8 = GbkToUtf8(text);
  if (!utf8) {
    Reply(connection, {{"code", "error"}, {"msg", kBadRequest}});
    Log(connection, "(不是 GBK 文本, " + std::to_string(body.size()) + " 字节) -> " + kBadRequest);
    return;
  }
  Json request{nlohmann::ordered_json::parse(*utf8, nullptr, false)};
  if (!request.value.is_object()) {
    Reply(connection, {{"code", "error"}, {"msg", kBadRequest}});
    Log(connection, "(不是 JSON 对象, " + std::to_string(body.size()) + " 字节) -> " + kBadRequest);
    return;
  }
  const std::string code = request.Text("code");
  if (code == "pall") {
    HandleProjectList(connection);
  } else if (code == "2") {
    HandleLogin(connection, request);
  } else if (code == "1") {
    HandleRegistration(connection, request);
  } else if (code == "tmpnumber") {
    HandleNumber(connection, request, nowMs);
  } else if (code == "random1") {
    HandleUse(connection, request, nowMs);
  } else {
    Reply(connection, {{"code", "error"}, {"msg", kUnknownRequest}});
    Log(connection, "code=" + ForLog(code) + " -> " + kUnknownRequest);
  }
}

void Platform::OnDisconnect(ConnectionId connection) { sessions_.erase(connection); }

void Platform::HandleProjectList(ConnectionId connection) {
  Reply(connection, {{"code", "pall"}, {"project", ProjectListText()}, {"msg", ""}});
  Log(connection, "pall -> " + std::to_string(Projects().size()) + " 个项目");
}

void Platform::HandleLogin(ConnectionId connection, const Json& request) {
  const std::string username = request.Text("username");
  const std::string md5 = request.Text("md5");
  // A failed login ends the session that was there: the client forgets the
  // uid on every login reply.
  sessions_.erase(connection);
  Account account;
  // The client always sends 32 hex digits; anything else cannot match and
  // is not worth the hash.
  const LoginResult result =
      md5.size() == 32 ? store_.Login(username, md5, account)
                       : (store_.Exists(username) ? LoginResult::kWrongPassword : LoginResult::kUnknownUser);
  const std::string who = "login 用户=" + ForLog(username) + " -> ";
  switch (result) {
    case LoginResult::kAccepted:
      sessions_[connection] = account.uid;
      Reply(connection, {{"code", "login"},
                         {"uid", account.uid},
                         {"money", MoneyText(account.balanceCents)},
                         {"msg", kLoginSucceeded}});
      Log(connection, who + kLoginSucceeded + " uid=" + account.uid);
      return;
    case LoginResult::kWrongPassword:
      Reply(connection, {{"code", "login"}, {"uid", ""}, {"money", ""}, {"msg", kWrongPassword}});
      Log(connection, who + kWrongPassword);
      return;
    case LoginResult::kUnknownUser:
      Reply(connection, {{"code", "login"}, {"uid", ""}, {"money", ""}, {"msg", kUnknownUser}});
      Log(connection, who + kUnknownUser);
      return;
    case LoginResult::kFailed:
      break;
  }
  Reply(connection, {{"code", "login"}, {"uid", ""}, {"money", ""}, {"msg", kServerFault}});
  Log(connection, who + kServerFault);
}

void Platform::HandleRegistration(ConnectionId connection, const Json& request) {
  // The clear password is only digested here, never kept or logged.
  const std::string username = request.Text("username");
  const std::string password = request.Text("password");
  const std::string md5 = request.Text("md5");
  const std::string mail = request.Text("qqmail");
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
    refusal = "密码过长或含有无效字符";
  } else if (!IsLowerHexDigest(md5) || Md5Hex(*gbkPassword) != md5) {
    refusal = "密码校验失败";
  } else if (mail.size() > kMaxMailBytes || HasControlCharacter(mail)) {
    refusal = "邮箱格式错误";
  }
  const std::string who = "reg 用户=" + ForLog(username) + " -> ";
  if (refusal) {
    Reply(connection, {{"code", "reg"}, {"msg", refusal}});
    Log(connection, who + refusal);
    return;
  }
  switch (store_.Register(username, md5, mail)) {
    case RegisterResult::kCreated:
      Reply(connection, {{"code", "reg"}, {"msg", "注册成功"}});
      Log(connection, who + "注册成功");
      return;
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

void Platform::HandleNumber(ConnectionId connection, const Json& request, int64_t nowMs) {
  const std::string uid = request.Text("uid");
  const std::string pid = request.Text("pid");
  const std::string wanted = request.Text("set");
  const std::string segment = request.Text("length");
  const std::string what = "tmpnumber uid=" + ForLog(uid) + " pid=" + ForLog(pid) +
                           (wanted.empty() ? " 号段=" + ForLog(segment) : " 指定=" + ForLog(wanted)) + " -> ";
  if (!CheckSession(connection, uid, what)) return;
  if (!FindProject(pid)) {
    Reply(connection, {{"code", "error"}, {"msg", kUnknownProject}});
    Log(connection, what + kUnknownProject);
    return;
  }
  const std::string number =
      wanted.empty() ? pool_.TakeRandom(uid, segment, nowMs, rng_) : pool_.TakeNamed(uid, wanted, nowMs);
  Reply(connection, {{"code", "tmpnumber"}, {"number", number}, {"msg", ""}});
  Log(connection, what + (number.empty() ? "无可用号码" : number));
}

void Platform::HandleUse(ConnectionId connection, const Json& request, int64_t nowMs) {
  const std::string uid = request.Text("uid");
  const std::string pid = request.Text("pid");
  const std::string number = request.Text("set");
  const std::string sms = request.Text("sms");
  const std::string what = "random1 uid=" + ForLog(uid) + " pid=" + ForLog(pid) + " 号码=" + ForLog(number) + " -> ";
  if (!CheckSession(connection, uid, what)) return;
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
  if (!pool_.IsHeldBy(number, uid, nowMs)) return refuse(kNotYourNumber);
  const std::optional<long long> balance = store_.Balance(uid);
  if (!balance) return refuse(kServerFault);
  if (*balance < project->priceCents) return refuse(kBalanceTooLow);

  if (project->kind == ProjectKind::kSend) {
    if (sms.empty()) return refuse("短信内容不能为空");
    if (Utf8Characters(sms) > kMaxSmsCharacters) return refuse("短信内容过长");
    long long left = 0;
    if (!store_.Charge(uid, project->priceCents, left)) return refuse(kBalanceTooLow);
    Reply(connection, {{"code", "random1"}, {"msg", "短信已发送"}});
    Reply(connection, {{"code", "money"}, {"money", MoneyText(left)}, {"msg", ""}});
    Log(connection, what + "短信已发送 (" + std::to_string(Utf8Characters(sms)) + " 字), 余额 " + MoneyText(left));
    return;
  }

  const auto waiting =
      std::count_if(pending_.begin(), pending_.end(), [&](const PendingSms& sms) { return sms.uid == uid; });
  if (static_cast<size_t>(waiting) >= options_.maxPendingSmsPerUser) return refuse("请求过于频繁，请稍后再试");
  pending_.push_back(PendingSms{nowMs + options_.smsDelayMs, connection, uid, pid, number});
  Log(connection, what + "等待短信 (" + std::to_string(options_.smsDelayMs) + " ms)");
}

void Platform::OnTimer(int64_t nowMs) {
  // The delay is the same for every SMS, so the queue is in order of due time.
  while (!pending_.empty() && pending_.front().dueMs <= nowMs) {
    const PendingSms sms = std::move(pending_.front());
    pending_.pop_front();
    DeliverSms(sms);
  }
}

void Platform::DeliverSms(const PendingSms& sms) {
  // To the connection that asked, or else to another one of the same user
  // (a client that reconnected); when the user has gone, the SMS is dropped
  // and nothing is charged.
  ConnectionId target = sms.connection;
  if (SessionUid(target) != sms.uid) {
    target = 0;
    for (const auto& [connection, uid] : sessions_)
      if (uid == sms.uid && connection > target) target = connection;
  }
  const std::string what = "receive uid=" + sms.uid + " pid=" + sms.pid + " 号码=" + sms.number + " -> ";
  if (target == 0) {
    Log(sms.connection, what + "用户已离线，短信未送达");
    return;
  }
  const Project* project = FindProject(sms.pid);
  long long left = 0;
  if (!project || !store_.Charge(sms.uid, project->priceCents, left)) {
    Reply(target, {{"code", "random1"}, {"msg", kBalanceTooLow}});
    Log(target, what + kBalanceTooLow);
    return;
  }
  char code[8];
  std::snprintf(code, sizeof code, "%06u", static_cast<unsigned>(rng_() % 1000000u));
  Reply(target, {{"code", "receive"}, {"pid", sms.pid}, {"number", sms.number}, {"msg", VerificationSms(*project, code)}});
  Reply(target, {{"code", "money"}, {"money", MoneyText(left)}, {"msg", ""}});
  Log(target, what + "已送达, 余额 " + MoneyText(left));
}

std::optional<int64_t> Platform::NextTimer() const {
  if (pending_.empty()) return std::nullopt;
  return pending_.front().dueMs;
}

std::string Platform::SessionUid(ConnectionId connection) const {
  const auto session = sessions_.find(connection);
  return session == sessions_.end() ? std::string() : session->second;
}

bool Platform::CheckSession(ConnectionId connection, const std::string& uid, std::string_view what) {
  const std::string session = SessionUid(connection);
  if (!session.empty() && session == uid) return true;
  Reply(connection, {{"code", "error"}, {"msg", kPleaseLogIn}});
  Log(connection, std::string(what) + kPleaseLogIn);
  return false;
}

void Platform::Reply(ConnectionId connection, std::initializer_list<std::pair<const char*, std::string>> members) {
  nlohmann::ordered_json reply = nlohmann::ordered_json::object();
  for (const auto& [name, value] : members) reply[name] = value;
  // Chinese stays as characters (ensure_ascii off) and goes out as GBK bytes.
  const std::string text = reply.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  outbox_.Send(connection, Utf8ToGbkLossy(text));
}

void Platform::Log(ConnectionId connection, const std::string& line) { outbox_.Log(connection, line); }

}  // namespace mosun_server
