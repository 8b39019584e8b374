// The five requests. Each is a fresh JsonMessage with text members set in a
// fixed order ("code" first), written compact in GBK and handed to the
// request sender as one pack; the login and registration requests carry the
// MD5 of the password's GBK bytes.
#include "protocol/requests.h"

#include <initializer_list>
#include <utility>

#include "protocol/json_message.h"
#include "protocol/md5.h"

namespace {

RequestSender g_requestSender = nullptr;

// The result of the send is not looked at by the requests made from the
// windows: a lost request is not retried.
bool SendRequest(std::initializer_list<std::pair<const char*, std::string_view>> members) {
  JsonMessage message;
  for (const auto& [name, value] : members) message.SetMember(name, value);
  std::string bytes = message.Stringify();
  return g_requestSender && g_requestSender(bytes);
}

}  // namespace

void SetRequestSender(RequestSender sender) { g_requestSender = sender; }

bool RequestProjectList() { return SendRequest({{"code", "pall"}}); }

void RequestNumber(const std::string& uid, const std::string& pid, const std::string& set, const std::string& length) {
  SendRequest({{"code", "tmpnumber"}, {"uid", uid}, {"pid", pid}, {"set", set}, {"length", length}});
}

void UseNumber(const std::string& uid, const std::string& pid, const std::string& set, const std::string& sms) {
  SendRequest({{"code", "random1"}, {"uid", uid}, {"pid", pid}, {"set", set}, {"sms", sms}});
}

void RequestLogin(const std::string& username, const std::string& password) {
  std::string digest = Md5Hex(password);
  SendRequest({{"code", "2"}, {"username", username}, {"md5", digest}});
}

void RequestRegistration(const std::string& username, const std::string& password, const std::string& mail) {
  std::string digest = Md5Hex(password);
  SendRequest({{"code", "1"}, {"username", username}, {"password", password}, {"md5", digest}, {"qqmail", mail}});
}
