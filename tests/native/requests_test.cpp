// The request routines, by the exact bytes they hand to the sender.
#include "protocol/requests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/md5.h"

namespace {

// Runs the request routines against a sender that records instead of transmitting, then compares
// the captured bytes. The fixture installs Record before each test; a routine hands its finished
// pack to Record, which appends it to g_sent, and the test reads it there. g_sent is shared by all
// the tests, so it has to be emptied before each measurement.
std::vector<std::string> g_sent;

bool Record(std::string_view bytes) {
  // Stores an owned copy, since a view is good only while the bytes behind it live.
  g_sent.emplace_back(bytes);
  return false;  // a refused send changes nothing
}

class Requests : public ::testing::Test {
 protected:
  void SetUp() override {
    g_sent.clear();
    SetRequestSender(Record);
  }
  void TearDown() override { SetRequestSender(nullptr); }
};

TEST_F(Requests, EachSendsOnePackWithItsMembersInOrder) {
  struct Case {
    // A plain function pointer suffices because the lambdas below capture nothing.
    void (*send)();
    std::string bytes;
  } cases[] = {
      {[] { RequestProjectList(); }, R"({"code":"pall"})"},
      {[] { RequestNumber("15", "7", "", "134"); },
       R"({"code":"tmpnumber","uid":"15","pid":"7","set":"","length":"134"})"},
      {[] { RequestNumber("", "", "13800138000", ""); },
       R"({"code":"tmpnumber","uid":"","pid":"","set":"13800138000","length":""})"},
      {[] { UseNumber("15", "7", "13800138000", ""); },
       R"({"code":"random1","uid":"15","pid":"7","set":"13800138000","sms":""})"},
      {[] { UseNumber("15", "7", "13800138000", "验证码\r\n\"1\""); },
       "{\"code\":\"random1\",\"uid\":\"15\",\"pid\":\"7\",\"set\":\"13800138000\","
       "\"sms\":\"验证码\\r\\n\\\"1\\\"\"}"},
      {[] { RequestLogin("u", "secret"); }, R"({"code":"2","username":"u","md5":"5ebe2294ecd0e0f08eab7690d2a6ee69"})"},
      {[] { RequestLogin("a\"b\\c", ""); },
       R"({"code":"2","username":"a\"b\\c","md5":"d41d8cd98f00b204e9800998ecf8427e"})"},
      {[] { RequestLogin("用户", "密码123"); },
       "{\"code\":\"2\",\"username\":\"用户\",\"md5\":\"023b1f07f0a78fc82f15fc1cebe93524\"}"},
      {[] { RequestRegistration("u", "secret", "1@qq.com"); },
       R"({"code":"1","username":"u","password":"secret","md5":"5ebe2294ecd0e0f08eab7690d2a6ee69","qqmail":"1@qq.com"})"},
  };
  for (const auto& c : cases) {
    // SetUp runs once for the whole table, so without this the second case would find two packs.
    g_sent.clear();
    c.send();
    // Stops here on a wrong count, as g_sent[0] on an empty vector is undefined.
    ASSERT_EQ(g_sent.size(), 1u) << c.bytes;
    EXPECT_EQ(g_sent[0], c.bytes);
  }
}

TEST_F(Requests, LoginNeverCarriesThePassword) {
  RequestLogin("u", "hunter2\xb5\xc7");
  ASSERT_EQ(g_sent.size(), 1u);
  EXPECT_EQ(g_sent[0].find("hunter2"), std::string::npos);
  // The two bytes after "hunter2" are not valid UTF-8, so this also shows the digest is taken over
  // the password's bytes unconverted.
  EXPECT_NE(g_sent[0].find(Md5Hex("hunter2\xb5\xc7")), std::string::npos);
}

TEST_F(Requests, NothingIsSentWithoutASender) {
  // Undoes the Record installed by SetUp.
  SetRequestSender(nullptr);
  RequestProjectList();
  RequestLogin("u", "p");
  EXPECT_TRUE(g_sent.empty());
}

}  // namespace
