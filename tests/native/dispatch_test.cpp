// DispatchReply against a recording view: what each reply does to the
// windows, the log and g_uid, and in which order.
#include "protocol/dispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/reply_view.h"

namespace {

// Keeps 列表框1 as a list and every other effect as one line of a journal.
class FakeView : public ReplyView {
 public:
  std::vector<std::string> numbers;
  std::vector<std::string> journal;
  std::string uidAtTimer, uidAtBox;  // g_uid as the timer and the box saw it

  int NumberCount() override { return static_cast<int>(numbers.size()); }
  std::string NumberAt(int index) override { return numbers.at(index); }
  void ClearNumbers() override {
    numbers.clear();
    journal.push_back("clear numbers");
  }
  void AppendNumber(const std::string& number) override {
    numbers.push_back(number);
    journal.push_back("number " + number);
  }
  void AppendSmsRow(const std::string& pid, const std::string& number, const std::string& text) override {
    journal.push_back("sms " + pid + "|" + number + "|" + text);
  }
  void RefillProjects(const std::vector<std::string>& items) override {
    std::string line = "projects";
    for (const auto& item : items) line += " <" + item + ">";
    journal.push_back(line);
  }
  void SetBalance(const std::string& money) override { journal.push_back("balance " + money); }
  void ShowMainWindow() override { journal.push_back("show main"); }
  void HideLoginWindow() override { journal.push_back("hide login"); }
  void InformationBox(const std::string& text, bool ownedByLogin) override {
    uidAtBox = g_uid;
    journal.push_back(std::string(ownedByLogin ? "box over login " : "box ") + text);
  }
  void AppendLog(const std::string& message) override { journal.push_back("log " + message); }
  void SetTimerPeriod(int milliseconds) override {
    uidAtTimer = g_uid;
    journal.push_back("timer " + std::to_string(milliseconds));
  }
  void ShowAnswer(const std::string& msg) override { journal.push_back("status " + msg); }
  void ShowConnectionState(bool connected) override {
    journal.push_back(connected ? "status connected" : "status closed");
  }
};

using Journal = std::vector<std::string>;

Journal Dispatch(const std::string& text, FakeView& view) {
  view.journal.clear();
  DispatchReply(view, text);
  return view.journal;
}

Journal Dispatch(const std::string& text) {
  FakeView view;
  return Dispatch(text, view);
}

TEST(DispatchReply, ReactsByCodeThenByMsg) {
  const std::string prompt = "<请下拉选择所要操作的项目>";
  struct Case {
    std::string text;
    Journal effects;
  } cases[] = {
      {R"({"code":"login","uid":15,"money":"12.50","msg":"登陆成功"})",
       {"timer 0", "balance 12.50", "show main", "hide login", "log >[登陆成功]"}},
      {R"({"code":"login","uid":"15","money":3,"msg":"登录成功"})",
       {"timer 0", "balance 3", "status 登录成功", "log >[登录成功]"}},
      {R"({"code":"login","uid":"9","money":"0","msg":"密码错误"})",
       {"timer 0", "balance 0", "box over login 登录密码错误", "log >[密码错误]"}},
      {R"({"code":"login"})", {"timer 0", "balance "}},
      {R"({"code":"money","money":99.5})", {"balance 99.5"}},
      {R"({"code":"receive","pid":"7","number":13800138000,"msg":"验证码1234"})",
       {"sms 7|13800138000|验证码1234", "status 验证码1234", "log >[验证码1234]"}},
      {R"({"code":"receive"})", {"sms ||"}},
      {R"({"code":"tmpnumber","number":""})", {"box 暂时无可用手机号！"}},
      {R"({"code":"tmpnumber","number":"13800138000","msg":"ok"})", {"number 13800138000", "status ok", "log >[ok]"}},
      {R"({"code":"pall","project":"1[-]甲[-]接收[*]2[-]乙[-]发送[*]"})",
       {"projects " + prompt + " <1[-]甲[-]接收> <2[-]乙[-]发送>"}},
      {R"({"code":"pall","project":"a[*][*]b"})", {"projects " + prompt + " <a> <> <b>"}},
      {R"({"code":"pall","project":"[*]"})", {"projects " + prompt + " <>"}},
      {R"({"code":"pall","project":"single"})", {"projects " + prompt + " <single>"}},
      {"{\"code\":\"pall\",\"project\":\"a[*]乕*]b\"}", {"projects " + prompt + " <a> <乕*]b>"}},
      {"{\"code\":\"pall\",\"project\":\"乕*][*]c\"}", {"projects " + prompt + " <乕*]> <c>"}},
      {R"({"code":"pall","project":""})", {}},
      {R"({"code":"pall"})", {}},
      {R"({"code":"xyz"})", {}},
      {R"({"msg":"hi"})", {"status hi", "log >[hi]"}},
      // Any other "msg" goes to the status line too (the registration's
      // answers), as its log line shows it.
      {R"({"code":"3","msg":"注册成功"})", {"status 注册成功", "log >[注册成功]"}},
      {R"({"msg":"用户名已存在"})", {"status 用户名已存在", "log >[用户名已存在]"}},
      {R"({"msg":"a\r\nb"})", {"status a  b", "log >[a  b]"}},
      {R"({"msg":" 登陆成功"})", {"status  登陆成功", "log >[ 登陆成功]"}},
      {R"({"code":"LOGIN","msg":""})", {}},
      {"hello", {"box hello"}},
      {"", {"box "}},
      {"[1,2]", {"box [1,2]"}},
      {R"({"code":"","msg":null})", {R"(box {"code":"","msg":null})"}},
      {R"({"code":"login","msg":"登陆成功"} trailing)", {R"(box {"code":"login","msg":"登陆成功"} trailing)"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Dispatch(c.text), c.effects) << c.text;
}

TEST(DispatchReply, LoginSetsTheUserIdEvenWhenThePasswordIsWrong) {
  FakeView view;
  g_uid = "old";
  Dispatch(R"({"code":"login","uid":15,"money":"1","msg":"密码错误"})", view);
  EXPECT_EQ(g_uid, "15");
  EXPECT_EQ(view.uidAtTimer, "15");
  EXPECT_EQ(view.uidAtBox, "15");
  Dispatch(R"({"code":"money","money":"2","uid":"77"})", view);
  EXPECT_EQ(g_uid, "15");
  Dispatch(R"({"code":"login","money":"1"})", view);
  EXPECT_EQ(g_uid, "");
  Dispatch(R"({"code":"login","uid":"用户\u0000x"})", view);
  EXPECT_EQ(g_uid, "用户");
}

TEST(DispatchReply, NumberListHoldsAtMostFourDistinctNumbers) {
  FakeView view;
  auto reply = [](const char* number) { return std::string(R"({"code":"tmpnumber","number":")") + number + "\"}"; };
  EXPECT_EQ(Dispatch(reply("1"), view), Journal{"number 1"});
  EXPECT_EQ(Dispatch(reply("1"), view), Journal{});  // the only one listed
  for (const char* n : {"2", "3"}) Dispatch(reply(n), view);
  // A number already listed, first, in the middle or last, is not added again.
  for (const char* n : {"1", "2", "3"}) EXPECT_EQ(Dispatch(reply(n), view), Journal{}) << n;
  EXPECT_EQ(Dispatch(reply("4"), view), Journal{"number 4"});
  EXPECT_EQ(view.numbers, (std::vector<std::string>{"1", "2", "3", "4"}));
  for (const char* n : {"1", "4"}) EXPECT_EQ(Dispatch(reply(n), view), Journal{}) << n;
  EXPECT_EQ(Dispatch(reply("5"), view), (Journal{"clear numbers", "number 5"}));
  EXPECT_EQ(view.numbers, std::vector<std::string>{"5"});
}

// Outside input at its limits: a list of more projects than the drop-down
// keeps, a "msg" that would forge log lines, a box of megabytes.
TEST(DispatchReply, ServerTextsAreBoundedOnTheirWayToTheWindows) {
  std::string project;
  for (int i = 0; i < 50003; ++i) project += std::to_string(i) + "[-]p[-]接收[*]";
  Journal effects = Dispatch("{\"code\":\"pall\",\"project\":\"" + project + "\"}");
  ASSERT_EQ(effects.size(), 2u);
  EXPECT_EQ(effects[0].rfind("projects <请下拉选择所要操作的项目> <0[-]p[-]接收> <1[-]p[-]接收>", 0), 0u);
  EXPECT_NE(effects[0].find("<49999[-]p[-]接收>"), std::string::npos);
  EXPECT_EQ(effects[0].find("<50000[-]p[-]接收>"), std::string::npos);
  EXPECT_EQ(effects[1], "log >[项目过多，只列出前 50000 个，略去 3 个]");

  EXPECT_EQ(Dispatch(R"({"code":"money","money":"1","msg":"ok\r\n[上午 01:02:03]->[登陆成功]\u001b"})"),
            (Journal{"balance 1", "status ok  [上午 01:02:03]->[登陆成功] ",
                     "log >[ok  [上午 01:02:03]->[登陆成功] ]"}));
  // The SMS row keeps the text as it came; its log line does not.
  EXPECT_EQ(Dispatch(R"({"code":"receive","pid":"1","number":"2","msg":"a\nb"})"),
            (Journal{"sms 1|2|a\nb", "status a b", "log >[a b]"}));
  // The reactions compare the whole "msg", before it is cleaned for the log.
  EXPECT_EQ(Dispatch(R"({"msg":"登陆成功\n"})"), (Journal{"status 登陆成功 ", "log >[登陆成功 ]"}));
  std::string huge(2000, 'x');
  EXPECT_EQ(Dispatch("{\"msg\":\"" + huge + "\"}"),
            (Journal{"status " + std::string(1024, 'x') + "…", "log >[" + std::string(1024, 'x') + "…]"}));

  Journal box = Dispatch(std::string(4u << 20, 'z'));
  ASSERT_EQ(box.size(), 1u);
  EXPECT_EQ(box[0].rfind("box " + std::string(64, 'z') + "\n", 0), 0u);
  EXPECT_LT(box[0].size(), 1200u);
  EXPECT_NE(box[0].find("…（共 4194304 字节）"), std::string::npos);
}

TEST(DispatchReply, HandlersReadTheTextThemselves) {
  FakeView view;
  HandleNumberReply(view, R"({"number":"1"})");
  HandleSmsReply(view, R"({"pid":"p","number":"n","msg":"m"})");
  HandleProjectListReply(view, R"({"project":"x[*]y"})");
  HandleProjectListReply(view, "not json");
  EXPECT_EQ(view.journal, (Journal{"number 1", "sms p|n|m", "projects <请下拉选择所要操作的项目> <x> <y>"}));
}

}  // namespace
