// JsonMessage against RapidJSON and nlohmann-json on the protocol's own
// messages. Each peer gets the same structure in the encoding it reads
// (UTF-8); JsonMessage reads GBK through its codec (Parse) and UTF-16 without
// it (ParseUnicode).
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "bench/bench_messages.h"
#include "protocol/dispatch.h"
#include "protocol/json_message.h"
#include "protocol/md5.h"
#include "protocol/reply_view.h"

namespace {

const BenchMessage& Pick(int which) {
  switch (which) {
    case 0: return LoginReply();
    case 1: return ReceiveMessage();
    default: return ProjectListReply();
  }
}

void Label(benchmark::State& state, std::size_t bytes) {
  static const char* kNames[] = {"login", "receive", "pall"};
  state.SetLabel(kNames[state.range(0)]);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// ---- parse

void ParseJsonMessage(benchmark::State& state) {
  const auto& m = Pick(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    JsonMessage message;
    benchmark::DoNotOptimize(message.Parse(m.gbk));
  }
  Label(state, m.gbk.size());
}

void ParseJsonMessageUnicode(benchmark::State& state) {
  const auto& m = Pick(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    JsonMessage message;
    benchmark::DoNotOptimize(message.ParseUnicode(m.utf16));
  }
  Label(state, m.utf16.size() * 2);
}

void ParseRapidJson(benchmark::State& state) {
  const auto& m = Pick(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    rapidjson::Document d;
    d.Parse(m.utf8.data(), m.utf8.size());
    benchmark::DoNotOptimize(d.HasParseError());
  }
  Label(state, m.utf8.size());
}

void ParseNlohmann(benchmark::State& state) {
  const auto& m = Pick(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto j = nlohmann::json::parse(m.utf8, nullptr, false);
    benchmark::DoNotOptimize(j.is_discarded());
  }
  Label(state, m.utf8.size());
}

// ---- parse and read every member as text, as the dispatcher does

void ReadJsonMessage(benchmark::State& state) {
  const auto& m = Pick(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    JsonMessage message;
    message.Parse(m.gbk);
    for (const auto& key : message.GetKeys()) benchmark::DoNotOptimize(message.GetMemberText(key));
  }
  Label(state, m.gbk.size());
}

void ReadRapidJson(benchmark::State& state) {
  const auto& m = Pick(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    rapidjson::Document d;
    d.Parse(m.utf8.data(), m.utf8.size());
    for (auto& member : d.GetObject())
      benchmark::DoNotOptimize(std::string(member.value.GetString(), member.value.GetStringLength()));
  }
  Label(state, m.utf8.size());
}

void ReadNlohmann(benchmark::State& state) {
  const auto& m = Pick(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto j = nlohmann::json::parse(m.utf8, nullptr, false);
    for (auto& item : j.items()) benchmark::DoNotOptimize(item.value().get<std::string>());
  }
  Label(state, m.utf8.size());
}

// ---- stringify a parsed message

void StringifyJsonMessage(benchmark::State& state) {
  const auto& m = Pick(static_cast<int>(state.range(0)));
  JsonMessage message;
  message.Parse(m.gbk);
  for (auto _ : state) benchmark::DoNotOptimize(message.Stringify());
  Label(state, m.gbk.size());
}

void StringifyJsonMessageUnicode(benchmark::State& state) {
  const auto& m = Pick(static_cast<int>(state.range(0)));
  JsonMessage message;
  message.Parse(m.gbk);
  for (auto _ : state) benchmark::DoNotOptimize(message.StringifyUnicode());
  Label(state, m.utf16.size() * 2);
}

void StringifyRapidJson(benchmark::State& state) {
  const auto& m = Pick(static_cast<int>(state.range(0)));
  rapidjson::Document d;
  d.Parse(m.utf8.data(), m.utf8.size());
  for (auto _ : state) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    d.Accept(writer);
    benchmark::DoNotOptimize(std::string(buffer.GetString(), buffer.GetSize()));
  }
  Label(state, m.utf8.size());
}

void StringifyNlohmann(benchmark::State& state) {
  const auto& m = Pick(static_cast<int>(state.range(0)));
  auto j = nlohmann::json::parse(m.utf8);
  for (auto _ : state) benchmark::DoNotOptimize(j.dump());
  Label(state, m.utf8.size());
}

// ---- build a login request and stringify it

const std::string kUser = "用户名test01";
const std::string kDigest = Md5Hex("密码123");

void BuildRequestJsonMessage(benchmark::State& state) {
  for (auto _ : state) {
    JsonMessage message;
    message.SetMember("code", "2");
    message.SetMember("username", kUser);
    message.SetMember("md5", kDigest);
    benchmark::DoNotOptimize(message.Stringify());
  }
}

void BuildRequestRapidJson(benchmark::State& state) {
  const std::string user = Utf16ToUtf8(GbkToUnicode(kUser));
  for (auto _ : state) {
    rapidjson::Document d(rapidjson::kObjectType);
    auto& a = d.GetAllocator();
    d.AddMember("code", rapidjson::Value("2", a), a);
    d.AddMember("username", rapidjson::Value(user.c_str(), static_cast<rapidjson::SizeType>(user.size()), a), a);
    d.AddMember("md5", rapidjson::Value(kDigest.c_str(), static_cast<rapidjson::SizeType>(kDigest.size()), a), a);
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    d.Accept(writer);
    benchmark::DoNotOptimize(std::string(buffer.GetString(), buffer.GetSize()));
  }
}

void BuildRequestNlohmann(benchmark::State& state) {
  const std::string user = Utf16ToUtf8(GbkToUnicode(kUser));
  for (auto _ : state) {
    nlohmann::ordered_json j;
    j["code"] = "2";
    j["username"] = user;
    j["md5"] = kDigest;
    benchmark::DoNotOptimize(j.dump());
  }
}

// ---- the whole dispatch of a reply against a view that does nothing

class NullView : public ReplyView {
 public:
  int NumberCount() override { return 0; }
  std::string NumberAt(int) override { return {}; }
  void ClearNumbers() override {}
  void AppendNumber(const std::string&) override {}
  void AppendSmsRow(const std::string&, const std::string&, const std::string& t) override {
    benchmark::DoNotOptimize(t.data());
  }
  void RefillProjects(const std::vector<std::string>& items) override { benchmark::DoNotOptimize(items.data()); }
  void SetBalance(const std::string&) override {}
  void ShowMainWindow() override {}
  void HideLoginWindow() override {}
  void InformationBox(const std::string&, bool) override {}
  void AppendLog(const std::string&) override {}
  void SetTimerPeriod(int) override {}
  void ShowAnswer(const std::string&) override {}
  void ShowConnectionState(bool) override {}
};

void Dispatch(benchmark::State& state) {
  const auto& m = Pick(static_cast<int>(state.range(0)));
  NullView view;
  for (auto _ : state) DispatchReply(view, m.gbk);
  Label(state, m.gbk.size());
}

#define MESSAGES DenseRange(0, 2)
BENCHMARK(ParseJsonMessage)->MESSAGES;
BENCHMARK(ParseJsonMessageUnicode)->MESSAGES;
BENCHMARK(ParseRapidJson)->MESSAGES;
BENCHMARK(ParseNlohmann)->MESSAGES;
BENCHMARK(ReadJsonMessage)->MESSAGES;
BENCHMARK(ReadRapidJson)->MESSAGES;
BENCHMARK(ReadNlohmann)->MESSAGES;
BENCHMARK(StringifyJsonMessage)->MESSAGES;
BENCHMARK(StringifyJsonMessageUnicode)->MESSAGES;
BENCHMARK(StringifyRapidJson)->MESSAGES;
BENCHMARK(StringifyNlohmann)->MESSAGES;
BENCHMARK(BuildRequestJsonMessage);
BENCHMARK(BuildRequestRapidJson);
BENCHMARK(BuildRequestNlohmann);
BENCHMARK(Dispatch)->MESSAGES;

}  // namespace

BENCHMARK_MAIN();
