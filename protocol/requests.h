// The five requests the client sends. Each builds a fresh JsonMessage with its
// members in a fixed order, takes the compact text (GBK bytes, no terminator)
// and hands it to the request sender as one pack. The result of the send is
// not looked at, and nothing is ever sent twice.
#pragma once

#include <string>
#include <string_view>

// Where requests go: g_client's Send in the program, a recorder in tests.
using RequestSender = bool (*)(std::string_view bytes);
void SetRequestSender(RequestSender sender);

void RequestProjectList();
void RequestNumber(const std::string& uid, const std::string& pid, const std::string& set, const std::string& length);
void UseNumber(const std::string& uid, const std::string& pid, const std::string& set, const std::string& sms);
void RequestLogin(const std::string& username, const std::string& password);
void RequestRegistration(const std::string& username, const std::string& password, const std::string& mail);
