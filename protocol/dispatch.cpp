// The reply dispatcher: every received message is parsed into a fresh
// JsonMessage and acts through its "code" (tested in the order login,
// tmpnumber, receive, pall, money), then through the "msg" rules. A text that
// is no JSON object reads as if every member were empty. All effects go
// through the ReplyView.
#include "protocol/dispatch.h"

#include <vector>

#include "protocol/gbk.h"
#include "protocol/json_message.h"
#include "protocol/reply_view.h"
#include "protocol/server_text.h"

std::string g_uid;

namespace {

// Items the number list holds at most; the next new number empties it first.
constexpr int kMaxNumbers = 4;
// Projects 组合框1 lists at most (after its prompt): a server's list of a
// million pieces would otherwise freeze the window and fill the address
// space. The log says how many were left out.
constexpr std::size_t kMaxProjects = 50000;

JsonMessage Parsed(const std::string& text) {
  JsonMessage message;
  message.Parse(text);
  return message;
}

// The handlers' work on the parsed text: DispatchReply hands them the message
// it has parsed already, so that a large reply is parsed once.
void NumberReply(ReplyView& view, const JsonMessage& message) {
  std::string number = message.GetMemberText("number");
  if (number.empty()) {
    view.InformationBox("暂时无可用手机号！", false);
    return;
  }
  int count = view.NumberCount();
  for (int i = 0; i < count; i++)
    if (view.NumberAt(i) == number) return;
  if (count >= kMaxNumbers) view.ClearNumbers();
  view.AppendNumber(number);
}

void SmsReply(ReplyView& view, const JsonMessage& message) {
  std::string sms = message.GetMemberText("msg");
  std::string pid = message.GetMemberText("pid");
  std::string number = message.GetMemberText("number");
  view.AppendSmsRow(pid, number, sms);
}

void ProjectListReply(ReplyView& view, const JsonMessage& message) {
  std::string project = message.GetMemberText("project");
  if (project.empty()) return;
  std::size_t total = 0;
  std::vector<std::string> pieces = SplitGbk(project, "[*]", kMaxProjects, total);
  std::vector<std::string> items;
  items.reserve(pieces.size() + 1);
  items.emplace_back("请下拉选择所要操作的项目");
  for (std::string& piece : pieces) items.push_back(std::move(piece));
  view.RefillProjects(items);
  if (total > pieces.size()) view.AppendLog(">[项目过多，只列出前 " + std::to_string(pieces.size()) + " 个，略去 " +
                                           std::to_string(total - pieces.size()) + " 个]");
}

}  // namespace

void HandleNumberReply(ReplyView& view, const std::string& text) { NumberReply(view, Parsed(text)); }
void HandleSmsReply(ReplyView& view, const std::string& text) { SmsReply(view, Parsed(text)); }
void HandleProjectListReply(ReplyView& view, const std::string& text) { ProjectListReply(view, Parsed(text)); }

void DispatchReply(ReplyView& view, const std::string& text) {
  JsonMessage message;
  message.Parse(text);  // a failed parse reads as all members empty
  std::string code = message.GetMemberText("code");
  if (code == "login") {
    g_uid = message.GetMemberText("uid");
    view.SetTimerPeriod(0);
    view.SetBalance(message.GetMemberText("money"));
  } else if (code == "tmpnumber") {
    NumberReply(view, message);
  } else if (code == "receive") {
    SmsReply(view, message);
  } else if (code == "pall") {
    ProjectListReply(view, message);
  } else if (code == "money") {
    view.SetBalance(message.GetMemberText("money"));
  }
  std::string msg = message.GetMemberText("msg");
  if (!msg.empty()) {
    // Cleaned once for the answer and the log (a burst of SMS: once a row).
    std::string logged = TextForLog(msg);
    if (msg == "登陆成功") {
      view.ShowMainWindow();
      view.HideLoginWindow();
    } else if (msg == "密码错误") {
      view.InformationBox("登录密码错误", true);
    } else {
      view.ShowAnswer(logged);
    }
    view.AppendLog(">[" + logged + "]");
  } else if (code.empty()) {
    view.InformationBox(TextForBox(text), false);
  }
}
