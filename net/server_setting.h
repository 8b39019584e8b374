// The server's address: section "server" key "address" of the settings file
// (shell/settings_file.h), an IPv4 address in dotted form.
#pragma once

#include <string>

// The demo server on this machine unless a build bakes another address in.
#ifndef MOSUN_DEFAULT_SERVER_ADDRESS
#define MOSUN_DEFAULT_SERVER_ADDRESS "127.0.0.1"
#endif
inline constexpr char kDefaultServerAddress[] = MOSUN_DEFAULT_SERVER_ADDRESS;

// An empty or missing value gives kDefaultServerAddress.
std::string ReadServerAddress();
std::string ReadServerAddressFrom(const std::string& file);
