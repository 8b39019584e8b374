// Fuzzes the reply dispatcher with a sequence of received texts (separated by
// zero bytes, as the receive reaction cuts packs there) against a fake view
// that checks what the dispatcher may do: the number list never holds more
// than four numbers, the project list starts with its prompt, no number is
// listed twice. Also feeds the request routines and checks that each sends
// one JSON object whose members read back as given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/dispatch.h"
#include "protocol/gbk.h"
#include "protocol/json_message.h"
#include "protocol/reply_view.h"
#include "protocol/requests.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

class CheckingView : public ReplyView {
 public:
  std::vector<std::string> numbers;
  int NumberCount() override { return static_cast<int>(numbers.size()); }
  std::string NumberAt(int index) override { return numbers.at(static_cast<std::size_t>(index)); }
  void ClearNumbers() override { numbers.clear(); }
  void AppendNumber(const std::string& number) override {
    Check(!number.empty());
    for (const auto& n : numbers) Check(n != number);
    numbers.push_back(number);
    Check(numbers.size() <= 4);
  }
  void AppendSmsRow(const std::string&, const std::string&, const std::string&) override {}
  void RefillProjects(const std::vector<std::string>& items) override {
    Check(items.size() >= 2);
    Check(items[0] == "请下拉选择所要操作的项目");
  }
  void SetBalance(const std::string&) override {}
  void ShowMainWindow() override {}
  void HideLoginWindow() override {}
  void InformationBox(const std::string&, bool) override {}
  void AppendLog(const std::string& message) override { Check(message.size() > 3 && message.rfind(">[", 0) == 0); }
  void SetTimerPeriod(int milliseconds) override { Check(milliseconds == 0); }
  void ShowAnswer(const std::string& msg) override { Check(!msg.empty()); }
  void ShowConnectionState(bool) override { Check(false); }  // the connection's, never a reply's
};

std::vector<std::string> g_sent;
bool Record(std::string_view bytes) {
  g_sent.emplace_back(bytes);
  return true;
}

// What a text member reads back as: decoded, encoded, cut at U+0000.
std::string RoundTrip(std::string_view text) {
  std::u16string units = GbkToUnicode(text);
  std::size_t zero = units.find(u'\0');
  if (zero != units.npos) units.resize(zero);
  return UnicodeToGbk(units);
}

void CheckRequests(const std::vector<std::string>& parts) {
  auto part = [&](std::size_t i) { return i < parts.size() ? parts[i] : std::string(); };
  SetRequestSender(Record);
  g_sent.clear();
  RequestLogin(part(0), part(1));
  RequestNumber(part(0), part(1), part(2), part(3));
  Check(g_sent.size() == 2);
  JsonMessage login;
  Check(login.Parse(g_sent[0]));
  Check(login.GetKeys() == (std::vector<std::string>{"code", "username", "md5"}));
  Check(login.GetMemberText("username") == RoundTrip(part(0)));
  Check(login.GetMemberText("md5").size() == 32);
  JsonMessage number;
  Check(number.Parse(g_sent[1]));
  Check(number.GetMemberText("length") == RoundTrip(part(3)));
  SetRequestSender(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> texts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= input.size(); i++) {
    if (i == input.size() || input[i] == '\0') {
      texts.emplace_back(input.substr(start, i - start));
      start = i + 1;
    }
  }
  CheckingView view;
  for (const auto& text : texts) DispatchReply(view, text);
  CheckRequests(texts);
  return 0;
}
