// The five requests the client sends. Each builds a fresh JsonMessage with its
// members in a fixed order, takes the compact text (GBK bytes, no terminator)
// and hands it to the request sender as one pack. The result of the send is
// not looked at, and nothing is ever sent twice, with one exception: the
// start-up sequence learns whether its project-list request went out (it is
// made before the connection is up, and is then sent again at the first
// connection; see net/connection.h).
#pragma once

#include <string>
#include <string_view>

// Where requests go: g_client's Send in the program, a recorder in tests.
using RequestSender = bool (*)(std::string_view bytes);
void SetRequestSender(RequestSender sender);

// True when the sender took the request.
bool RequestProjectList();
void RequestNumber(const std::string& uid, const std::string& pid, const std::string& set, const std::string& length);
void UseNumber(const std::string& uid, const std::string& pid, const std::string& set, const std::string& sms);
void RequestLogin(const std::string& username, const std::string& password);
void RequestRegistration(const std::string& username, const std::string& password, const std::string& mail);
