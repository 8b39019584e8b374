// The demo server against hostile and careless clients, and across a
// restart: the limits on connections, packs and requests; answers in order
// on each connection, none of them queued behind another connection's flood;
// failed logins slowed, yet each answered with a "login" reply; standard
// output that nobody reads; and accounts, balances, held numbers and pending
// SMS surviving SIGTERM and a new start.
//
// Waits are for conditions with generous deadlines: what these tests show is
// order and outcome; how fast is the load benchmark's (bench/load).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "server/server.h"
#include "tests/native/server_support.h"

namespace {

using namespace server_testing;

const std::string kWrongPassword = R"({"code":"login","uid":"","money":"","msg":"密码错误"})";
const std::string kBadRequest = R"({"code":"error","msg":"请求格式错误"})";

class ServerLimitTest : public ServerTest {
 protected:
  size_t CountLog(const std::string& piece) {
    const std::vector<std::string> lines = log_.Lines();
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.find(piece) != std::string::npos;
    }));
  }
};

TEST_F(ServerLimitTest, AFullServerMakesRoomFromTheLongestIdleClientThatNeverLoggedIn) {
  ServerOptions options = Options();
  options.maxConnections = 3;
  StartServer(options);
  Wire member = Connect();
  LogIn(member, "demo", "demo123");
  Wire quiet = Connect();  // never logs in, idle longest
  Wire busy = Connect();
  EXPECT_EQ(Member(busy.Ask(R"({"code":"pall"})"), "code"), "pall");

  Wire newcomer = Connect();
  EXPECT_TRUE(quiet.WaitClosed()) << "the longest-idle client that never logged in made room";
  EXPECT_EQ(Member(newcomer.Ask(R"({"code":"pall"})"), "code"), "pall");
  EXPECT_EQ(Member(busy.Ask(R"({"code":"pall"})"), "code"), "pall");
  EXPECT_EQ(Member(member.Ask(R"({"code":"pall"})"), "code"), "pall") << "logged in long ago, idle, kept";

  // Everybody logged in: nobody is put out, the next newcomer is refused.
  LogIn(busy, "demo", "demo123");
  LogIn(newcomer, "demo", "demo123");
  Wire refused = Connect();
  EXPECT_TRUE(refused.WaitClosed());
  for (Wire* wire : {&member, &busy, &newcomer}) EXPECT_EQ(Member(wire->Ask(R"({"code":"pall"})"), "code"), "pall");
  EXPECT_EQ(CountLog(Utf8("连接数已满，拒绝连接")), 1u);
}

TEST_F(ServerLimitTest, AnAddressAtItsLimitMakesRoomFromItsOwnConnectionsOnly) {
  ServerOptions options = Options();
  options.maxConnectionsPerAddress = 2;
  StartServer(options);
  Wire other = Connect("127.0.0.3");  // idle longest, but another address
  Wire member = Connect("127.0.0.2");
  LogIn(member, "demo", "demo123");
  Wire quiet = Connect("127.0.0.2");

  Wire newcomer = Connect("127.0.0.2");
  EXPECT_TRUE(quiet.WaitClosed());
  EXPECT_EQ(Member(newcomer.Ask(R"({"code":"pall"})"), "code"), "pall");
  EXPECT_EQ(Member(other.Ask(R"({"code":"pall"})"), "code"), "pall");
  LogIn(newcomer, "demo", "demo123");
  Wire refused = Connect("127.0.0.2");
  EXPECT_TRUE(refused.WaitClosed()) << "both of the address's connections are logged in";
  Wire elsewhere = Connect("127.0.0.4");
  EXPECT_EQ(Member(elsewhere.Ask(R"({"code":"pall"})"), "code"), "pall");
  EXPECT_EQ(Member(member.Ask(R"({"code":"pall"})"), "code"), "pall");
}

TEST_F(ServerLimitTest, UnfinishedPacksMustCompleteInTimeWhileIdleClientsStay) {
  ServerOptions options = Options();
  options.packDeadlineMs = 300;
  StartServer(options);
  Wire idle = Connect();
  Wire member = Connect();
  LogIn(member, "demo", "demo123");
  const std::string pall = Pack(R"({"code":"pall"})");
  const std::pair<const char*, std::string> cases[] = {
      {"half a header", pall.substr(0, 2)},
      {"a header and part of the body", pall.substr(0, 9)},
      {"all but the last byte", pall.substr(0, pall.size() - 1)},
      {"a whole pack, then part of the next", pall + pall.substr(0, 6)},
  };
  for (const auto& [what, bytes] : cases) {
    Wire stalled = Connect();
    ASSERT_TRUE(stalled.SendRaw(bytes)) << what;
    if (bytes.size() > pall.size()) {
      EXPECT_EQ(Member(stalled.Read().value_or(""), "code"), "pall") << what;
    }
    EXPECT_TRUE(stalled.WaitClosed()) << what;
  }
  // A client sending a byte now and then never finishes in time either.
  Wire slow = Connect();
  bool closed = false;
  for (size_t at = 0; at < pall.size() && !closed; ++at) {
    closed = !slow.SendRaw(pall.substr(at, 1)) || slow.WaitClosedWithin(std::chrono::milliseconds(150));
  }
  EXPECT_TRUE(closed || slow.WaitClosed()) << "the slow client";
  EXPECT_EQ(CountLog(Utf8("内收完")), std::size(cases) + 1);
  // The quiet ones are still served: no deadline for not sending.
  EXPECT_EQ(Member(idle.Ask(R"({"code":"pall"})"), "code"), "pall");
  EXPECT_EQ(Member(member.Ask(R"({"code":"pall"})"), "code"), "pall");
}

TEST_F(ServerLimitTest, RefusesOversizedDeepAndMemberHeavyRequests) {
  StartServer();
  Wire wire = Connect();
  auto members = [](int count) {  // {"code":"pall","m1":"",...}: one comma per extra member
    std::string text = R"({"code":"pall")";
    for (int i = 1; i < count; ++i) text += ",\"m" + std::to_string(i) + "\":\"\"";
    return text + "}";
  };
  std::string padded = R"({"code":"pall","pad":")";
  padded += std::string(64 * 1024 - padded.size() - 2, 'x') + "\"}";
  const std::pair<std::string, bool> cases[] = {  // request, answered as a project list
      {padded, true},                                           // exactly the largest pack
      {R"({"code":"pall","a":[[[1]]]})", true},                 // four deep
      {R"({"code":"pall","a":[[[[1]]]]})", false},              // five deep
      {R"({"code":"pall","a":{"b":{"c":{"d":{}}}}})", false},
      {std::string(60000, '['), false},
      {members(65), true},                                      // 64 commas
      {members(66), false},
      {R"({"code":"pall","a":[1)" + [] { std::string many; for (int i = 0; i < 20000; ++i) many += ",1"; return many; }() + "]}", false},
      {R"({"code":"pall","a":")" + std::string(5000, ',') + R"("})", true},  // commas in a string
      {R"({"code":"pall","a":"\"[[[[[[[[,,,,"})", true},                     // and after an escaped quote
  };
  for (const auto& [request, answered] : cases) {
    const std::string reply = wire.Ask(request);
    if (answered) {
      EXPECT_EQ(Member(reply, "code"), "pall") << request.substr(0, 60);
    } else {
      EXPECT_EQ(reply, kBadRequest) << request.substr(0, 60);
    }
  }

  // A pack over the limit is refused at its header: the rest is never read
  // or kept, and only that connection ends.
  for (const uint32_t length : {64u * 1024 + 1, kMaxPackSize}) {
    Wire big = Connect();
    ASSERT_TRUE(big.SendRaw(Header(1023, length) + std::string(1000, '[')));
    EXPECT_TRUE(big.WaitClosed()) << length;
    EXPECT_TRUE(log_.WaitFor(Utf8("包过大 (" + std::to_string(length) + " 字节)")));
  }
  EXPECT_EQ(Member(wire.Ask(Login("demo", "demo123")), "msg"), "登陆成功");
}

TEST_F(ServerLimitTest, AnswersEachConnectionInOrderAndNoneBehindAnothersFlood) {
  StartServer();
  // A request right behind a login waits for the login's hash, so it finds
  // the session; so does a login right behind a registration.
  Wire eager = Connect();
  ASSERT_TRUE(eager.SendRaw(Pack(Registration("ivan", "pw")) + Pack(Login("ivan", "pw")) +
                            Pack(NumberRequest("10002", "1001", "", "")) + Pack(Login("ivan", "nope")) +
                            Pack(NumberRequest("10002", "1001", "", ""))));
  EXPECT_EQ(eager.Read(), R"({"code":"reg","msg":"注册成功"})");
  EXPECT_EQ(eager.Read(), R"({"code":"login","uid":"10002","money":"10.00","msg":"登陆成功"})");
  EXPECT_EQ(Member(eager.Read().value_or(""), "number").size(), 11u);
  EXPECT_EQ(eager.Read(), kWrongPassword);
  EXPECT_EQ(eager.Read(), kPleaseLogIn) << "the failed login ended the session";

  // One connection pipelines many logins; a fresh client is answered
  // while the flood is still being worked through.
  constexpr int kFlood = 100;
  Wire flood = Connect();
  std::string logins;
  for (int i = 0; i < kFlood; ++i) logins += Pack(Login("nobody" + std::to_string(i), "guess"));
  ASSERT_TRUE(flood.SendRaw(logins));
  ASSERT_TRUE(flood.Read().has_value()) << "the flood is being answered";
  Wire fresh = Connect();
  EXPECT_EQ(Member(fresh.Ask(Login("demo", "demo123")), "msg"), "登陆成功");
  EXPECT_EQ(Member(fresh.Ask(R"({"code":"pall"})"), "code"), "pall");
  int answered = 1;
  while (flood.Read(std::chrono::milliseconds(0)).has_value()) ++answered;
  EXPECT_LT(answered, kFlood) << "the fresh client was answered before the flood was through";
  // And the flood gets every answer, in order, each a "login" reply.
  while (answered < kFlood) {
    const std::optional<std::string> reply = flood.Read();
    ASSERT_TRUE(reply.has_value()) << answered << " of " << kFlood;
    EXPECT_EQ(*reply, kWrongPassword);
    ++answered;
  }
}

// Deterministic: both connections' requests are in their sockets before the
// loop's first round. The flood's turn answers a budget's worth, then the
// single request has its turn; the flood's replies still come in order, through
// the turns and the login's hash.
TEST_F(ServerLimitTest, TakesTurnsSoOneRequestOvertakesAPipelinedFlood) {
  const ServerOptions options = Options();
  const size_t budget = options.turnBudget;
  server_ = std::make_unique<Server>();
  std::string error;
  ASSERT_TRUE(server_->Start(options, error)) << error;
  const NumberPool pool(options.platform.pool);
  constexpr int kEarly = 100, kNumbers = 2000;
  ASSERT_GT(static_cast<size_t>(kEarly), budget);
  std::string bytes;
  for (int i = 0; i < kEarly; ++i) bytes += Pack(R"({"code":"pall"})");
  bytes += Pack(Login("demo", "demo123"));
  for (int i = 0; i < kNumbers; ++i) bytes += Pack(NumberRequest("10001", "1001", Digits(pool.NumberAt(i)), ""));
  Wire flood = Connect("127.0.0.2");
  ASSERT_TRUE(flood.SendRaw(bytes));
  Wire single = Connect("127.0.0.3");
  ASSERT_TRUE(single.Send(R"({"code":"pall"})"));
  runner_ = std::thread([this] { server_->Run(); });

  EXPECT_EQ(Member(single.Read().value_or(""), "code"), "pall");
  for (int i = 0; i < kEarly; ++i) ASSERT_EQ(Member(flood.Read().value_or(""), "code"), "pall") << i;
  EXPECT_EQ(flood.Read(), R"({"code":"login","uid":"10001","money":"10.00","msg":"登陆成功"})");
  for (int i = 0; i < kNumbers; ++i)
    ASSERT_EQ(flood.Read(), R"({"code":"tmpnumber","number":")" + Digits(pool.NumberAt(i)) + R"(","msg":""})") << i;

  // The log has a line per request, written as it is answered.
  size_t floodAnswered = 0;
  bool singleAnswered = false;
  for (const std::string& line : log_.Lines()) {
    if (line.find(" -> ") == std::string::npos) continue;
    if (line.find("127.0.0.3:") != std::string::npos) {
      singleAnswered = true;
      break;
    }
    if (line.find("127.0.0.2:") != std::string::npos) ++floodAnswered;
  }
  EXPECT_TRUE(singleAnswered);
  EXPECT_LE(floodAnswered, budget) << "the flood's requests answered before the single one";
}

TEST_F(ServerLimitTest, SlowsFailedLoginsPerAccountAndAddressYetAnswersEach) {
  ServerOptions options = Options();
  options.platform.loginFreeFailures = 2;
  options.platform.loginDelayBaseMs = 300;
  options.platform.loginDelayCapMs = 1200;
  StartServer(options);
  // Six wrong passwords for demo from one address, pipelined: every one is
  // answered with a "login" reply, the later ones after growing waits.
  Wire guesser = Connect("127.0.0.5");
  std::string guesses;
  for (int i = 0; i < 6; ++i) guesses += Pack(Login("demo", "guess" + std::to_string(i)));
  ASSERT_TRUE(guesser.SendRaw(guesses));
  for (int i = 0; i < 6; ++i) EXPECT_EQ(guesser.Read(), kWrongPassword) << i;
  const std::pair<const char*, size_t> waits[] = {
      {"已失败 2 次，延迟 300 ms", 1},
      {"已失败 3 次，延迟 600 ms", 1},
      {"已失败 4 次，延迟 1200 ms", 1},
      {"已失败 5 次，延迟 1200 ms", 1},
  };
  for (const auto& [piece, count] : waits) EXPECT_EQ(CountLog(Utf8(piece)), count) << piece;

  // While a slowed login waits, a fresh client's request is answered.
  ASSERT_TRUE(guesser.Send(Login("demo", "guess6")));
  ASSERT_TRUE(log_.WaitFor(Utf8("已失败 6 次，延迟 1200 ms")));
  Wire fresh = Connect("127.0.0.6");
  EXPECT_EQ(Member(fresh.Ask(R"({"code":"pall"})"), "code"), "pall");
  EXPECT_FALSE(guesser.Read(std::chrono::milliseconds(0)).has_value()) << "still waiting";
  EXPECT_EQ(guesser.Read(), kWrongPassword);

  // The account's count slows its owner too, from anywhere, but the right
  // password still gets in; that forgets the account's count.
  EXPECT_EQ(Member(fresh.Ask(Login("demo", "demo123")), "msg"), "登陆成功");
  EXPECT_EQ(CountLog(Utf8("已失败 7 次，延迟 1200 ms")), 1u);
  const size_t slowed = CountLog(Utf8("延迟"));
  EXPECT_EQ(Member(fresh.Ask(Login("demo", "demo123")), "msg"), "登陆成功");
  EXPECT_EQ(CountLog(Utf8("延迟")), slowed) << "not slowed again";
  // The guessing address stays slowed, for any name.
  EXPECT_EQ(guesser.Ask(Login("someone", "x")), kWrongPassword);
  EXPECT_EQ(CountLog(Utf8("login 用户=someone 已失败 7 次")), 1u);

  // Unknown names are counted alike, from any address.
  for (const char* address : {"127.0.0.7", "127.0.0.8", "127.0.0.9"}) {
    Wire wire = Connect(address);
    EXPECT_EQ(wire.Ask(Login("ghost", "boo")), kWrongPassword) << address;
  }
  EXPECT_EQ(CountLog(Utf8("login 用户=ghost 已失败 2 次，延迟 300 ms")), 1u);
}

TEST_F(ServerLimitTest, LimitsRegistrationsPerAddress) {
  ServerOptions options = Options();
  options.platform.registrationsPerAddress = 3;
  StartServer(options);
  Wire wire = Connect("127.0.0.9");
  const std::pair<std::string, std::string> cases[] = {
      {Registration("jack", "pw"), "注册成功"},
      {Registration("jack", "pw"), "用户名已存在"},  // probing names counts too
      {Registration("", "pw"), "用户名不能为空"},    // a refused form does not
      {Registration("kate", "pw"), "注册成功"},
      {Registration("liam", "pw"), "注册过于频繁，请稍后再试"},
      {Registration("jack", "pw"), "注册过于频繁，请稍后再试"},
  };
  for (const auto& [request, msg] : cases)
    EXPECT_EQ(wire.Ask(request), R"({"code":"reg","msg":")" + msg + "\"}") << request;
  Wire elsewhere = Connect("127.0.0.10");
  EXPECT_EQ(elsewhere.Ask(Registration("liam", "pw")), R"({"code":"reg","msg":"注册成功"})");
  EXPECT_EQ(Member(wire.Ask(Login("liam", "pw")), "msg"), "登陆成功") << "logins are not registrations";
}

TEST_F(ServerLimitTest, HoldsBackAClientThatDoesNotReadWithoutLosingItsReplies) {
  ServerOptions options = Options();
  options.maxReplyBacklogBytes = 4096;
  options.maxQueuedRequestBytes = 4096;
  StartServer(options);
  Wire reader = Connect();
  constexpr int kRequests = 20000;  // about 5 MB of replies, more than the sockets hold
  std::string requests;
  for (int i = 0; i < kRequests; ++i) requests += Pack(R"({"code":"pall"})");
  Wire hoarder = Connect();
  std::atomic<bool> sent{false};
  std::thread writer([&] { sent = hoarder.SendRaw(requests); });
  ASSERT_TRUE(log_.WaitFor(Utf8("pall -> ")));
  // The server does not wait for the hoarder: others are served meanwhile.
  EXPECT_EQ(Member(reader.Ask(Login("demo", "demo123")), "msg"), "登陆成功");
  EXPECT_EQ(Member(reader.Ask(R"({"code":"pall"})"), "code"), "pall");
  EXPECT_LT(CountLog(Utf8("pall -> ")), static_cast<size_t>(kRequests)) << "the hoarder's requests wait";
  // When the hoarder reads at last, every reply is there.
  int got = 0;
  while (got < kRequests) {
    const std::optional<std::string> reply = hoarder.Read();
    if (!reply || Member(*reply, "code") != "pall") break;
    ++got;
  }
  writer.join();
  EXPECT_TRUE(sent);
  EXPECT_EQ(got, kRequests);
  EXPECT_EQ(CountLog(Utf8("断开")), 0u);
}

// When everything the server may hold is held, the few connections holding
// it (replies piled up unread, packs they never finish) are put out; the
// others, sending whole requests and reading the replies, go on being served.
// Requests behind a held-back login pile up only as far as one read goes,
// but a read of tiny packs is thousands of them, each costing far more
// memory than its one byte.
// A client that sends and never reads, with a small receive buffer: what
// the server answers piles up in the server soon, not in the socket's
// buffer (which loopback would otherwise let grow to tens of megabytes).
class Unreading {
 public:
  ~Unreading() {
    if (fd_ >= 0) close(fd_);
  }
  bool Connect(uint16_t port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int small = 4096;
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.3", &address.sin_addr);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
    address.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    return connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  void SendRaw(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t sent = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) return;
      bytes.remove_prefix(static_cast<size_t>(sent));
    }
  }
  void Shutdown() { shutdown(fd_, SHUT_RDWR); }

 private:
  int fd_ = -1;
};

TEST_F(ServerLimitTest, AFullServerPutsOutWhoHoldsItsBuffersNotEverybody) {
  std::string piled;
  for (int i = 0; i < 100000; ++i) piled += Pack(R"({"code":"pall"})");
  const std::string unfinished = Header(1023, 64 * 1024) + std::string(64 * 1024 - 1, ' ');
  std::string tiny = Pack(Login("nobody", "guess")) + Pack(Login("nobody", "guess"));
  for (int i = 0; i < 6000; ++i) tiny += Pack("x");
  const std::pair<const char*, std::pair<int, const std::string*>> cases[] = {  // attackers, what each sends
      {"replies piled up unread", {3, &piled}},
      {"all but one byte of the largest pack", {24, &unfinished}},
      {"one-byte requests behind a held-back login", {24, &tiny}},
  };
  for (const auto& [what, attack] : cases) {
    ServerOptions options = Options();
    options.maxBufferedBytes = 512 * 1024;
    options.platform.loginFreeFailures = 1;
    options.platform.loginDelayBaseMs = 60000;
    options.platform.loginDelayCapMs = 60000;
    const size_t shedBefore = CountLog(Utf8("占用缓冲过多"));
    StartServer(options);
    Wire member = Connect("127.0.0.2");
    LogIn(member, "demo", "demo123");
    std::vector<Unreading> attackers(attack.first);
    std::vector<std::thread> senders;
    for (Unreading& attacker : attackers) {
      ASSERT_TRUE(attacker.Connect(server_->Port())) << what;
      senders.emplace_back([&attacker, bytes = attack.second] { attacker.SendRaw(*bytes); });
    }
    // Looked for now and then rather than at every line: the replies come
    // by the ten thousand before they pile up, each with a log line.
    // The log goes on from the case before.
    bool shed = false;
    for (int look = 0; look < 300 && !shed; ++look) {
      std::this_thread::sleep_for(100ms);
      shed = CountLog(Utf8("占用缓冲过多")) > shedBefore;
    }
    EXPECT_TRUE(shed) << what;
    Wire fresh = Connect("127.0.0.4");
    EXPECT_EQ(Member(fresh.Ask(R"({"code":"pall"})"), "code"), "pall") << what;
    EXPECT_EQ(Member(member.Ask(R"({"code":"pall"})"), "code"), "pall") << what;
    for (Unreading& attacker : attackers) attacker.Shutdown();
    for (std::thread& sender : senders) sender.join();
    StopServer();
  }
}

TEST_F(ServerLimitTest, GoesOnServingWhenStandardOutputIsNotRead) {
  const auto folder = FreshFolder("unread");
  Program program({"--port", "0", "--data", (folder / "data").string()});
  ASSERT_TRUE(program.Started());
  const std::string banner = program.ReadUntil("demo account");
  const size_t at = banner.find("listening on 127.0.0.1:");
  ASSERT_NE(at, std::string::npos) << banner;
  const uint16_t port = static_cast<uint16_t>(std::stoi(banner.substr(at + 23)));
  // From here on nobody reads its output; every request is a log line, and
  // the lines soon fill the pipe.
  Wire wire;
  ASSERT_TRUE(wire.Connect(port));
  int answered = 0;
  while (answered < 4000 && Member(wire.Ask(R"({"code":"pall"})"), "code") == "pall") ++answered;
  EXPECT_EQ(answered, 4000);
  EXPECT_EQ(Member(wire.Ask(Login("demo", "demo123")), "msg"), "登陆成功");
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(/*readOutput=*/false), 0) << "it ends, though its output is still not read";
  std::filesystem::remove_all(folder);
}

// A server program on a data folder, for the restart test.
class Instance {
 public:
  explicit Instance(const std::filesystem::path& data)
      : program_({"--port", "0", "--data", data.string(), "--sms-delay-ms", "5000"}) {
    const std::string banner = program_.ReadUntil("demo account");
    const size_t at = banner.find("listening on 127.0.0.1:");
    if (at != std::string::npos) port_ = static_cast<uint16_t>(std::stoi(banner.substr(at + 23)));
  }
  uint16_t Port() const { return port_; }
  Program& program() { return program_; }

 private:
  Program program_;
  uint16_t port_ = 0;
};

TEST(ServerRestartTest, AccountsBalancesHeldNumbersAndPendingSmsSurviveSigterm) {
  const auto folder = FreshFolder("restart");
  std::string uid, number;
  {
    Instance first(folder);
    ASSERT_NE(first.Port(), 0);
    Wire wire;
    ASSERT_TRUE(wire.Connect(first.Port()));
    EXPECT_EQ(wire.Ask(Registration("rita", "pw")), R"({"code":"reg","msg":"注册成功"})");
    uid = Member(wire.Ask(Login("rita", "pw")), "uid");
    number = Member(wire.Ask(NumberRequest(uid, "1001", "", "")), "number");
    ASSERT_EQ(number.size(), 11u);
    // Spends 0.10 now, and asks for an SMS that is due after the stop.
    EXPECT_EQ(Member(wire.Ask(NumberRequest(uid, "1002", number, "")), "number"), number);
    EXPECT_EQ(wire.Ask(UseRequest(uid, "1002", number, "hi")), R"({"code":"random1","msg":"短信已发送"})");
    EXPECT_EQ(wire.Read(), R"({"code":"money","money":"9.90","msg":""})");
    ASSERT_TRUE(wire.Send(UseRequest(uid, "1001", number, "")));
    first.program().ReadUntil("\xe7\xad\x89\xe5\xbe\x85\xe7\x9f\xad\xe4\xbf\xa1");  // 等待短信
    first.program().Signal(SIGTERM);
    EXPECT_EQ(first.program().Wait(), 0);
    EXPECT_TRUE(wire.WaitClosed());
  }
  {
    Instance second(folder);
    ASSERT_NE(second.Port(), 0);
    Wire other;
    ASSERT_TRUE(other.Connect(second.Port()));
    EXPECT_EQ(other.Ask(Registration("sam", "pw")), R"({"code":"reg","msg":"注册成功"})");
    const std::string samUid = Member(other.Ask(Login("sam", "pw")), "uid");
    EXPECT_EQ(Member(other.Ask(NumberRequest(samUid, "1001", number, "")), "number"), "") << "still rita's";

    Wire wire;
    ASSERT_TRUE(wire.Connect(second.Port()));
    // Nothing was charged for the SMS before it is delivered; it comes after
    // the login, then the balance with its price taken.
    EXPECT_EQ(wire.Ask(Login("rita", "pw")),
              R"({"code":"login","uid":")" + uid + R"(","money":"9.90","msg":"登陆成功"})");
    const std::string sms = wire.Read().value_or("");
    EXPECT_EQ(Member(sms, "code"), "receive") << sms;
    EXPECT_EQ(Member(sms, "number"), number);
    EXPECT_TRUE(Member(sms, "msg").starts_with("【淘宝】")) << sms;
    EXPECT_EQ(wire.Read(), R"({"code":"money","money":"9.40","msg":""})");
    EXPECT_EQ(Member(wire.Ask(NumberRequest(uid, "1001", number, "")), "number"), number) << "still held";
    second.program().Signal(SIGTERM);
    EXPECT_EQ(second.program().Wait(), 0);
  }
  {
    Instance third(folder);
    Wire wire;
    ASSERT_TRUE(wire.Connect(third.Port()));
    EXPECT_EQ(wire.Ask(Login("rita", "pw")),
              R"({"code":"login","uid":")" + uid + R"(","money":"9.40","msg":"登陆成功"})");
    EXPECT_EQ(Member(wire.Ask(R"({"code":"pall"})"), "code"), "pall") << "and the SMS came only once";
    third.program().Signal(SIGTERM);
    EXPECT_EQ(third.program().Wait(), 0);
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
