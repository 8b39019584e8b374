// One end-to-end session: a scripted server on its own loopback address and
// the real client pointed at it, with the log lines the spine writes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/e2e/support/client_process.h"
#include "tests/support/scripted_server.h"
#include "ui/control_ids.h"

constexpr char kStartAccepted[] = ">[初始化搜索完毕]";
constexpr char kConnected[] = " > [请求与服务器连接]....";
constexpr char kArrived[] = " > [数据到达]....";
constexpr char kClosed[] = " > [与服务器连接中断]....";
constexpr char kProjectListRequest[] = "{\"code\":\"pall\"}";

inline size_t Count(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

// The client started against a scripted server on its own address.
struct Session {
  Session(const char* name, const std::string& address, const std::string& extraSettings = "")
      : server(address), client(name) {
    EXPECT_TRUE(server.Listening()) << address;
    ClientOptions options;
    options.serverAddress = address;
    options.extraSettings = extraSettings;
    EXPECT_TRUE(client.Start(options));
  }
  // Connected, with the log showing it, and the run's one project-list
  // request received (made at start, or at the first connection when the
  // start was too early for it): what the test makes the client send comes
  // after it.
  bool Connected() {
    bool connected = server.WaitForConnection() && client.WaitForLogMessage(kConnected) &&
                     WaitUntil([&] { return Count(server.Packs(), kProjectListRequest) >= 1; });
    if (!connected) {
      ADD_FAILURE() << "connections seen by the server: " << server.ConnectionCount() << "; log: " << Log();
    }
    return connected;
  }
  // Connected, then the successful-login message: MainWindow, once shown.
  HWND LoggedIn() {
    if (!Connected() ||
        !server.SendPack("{\"code\":\"login\",\"uid\":\"1\",\"money\":\"1\",\"msg\":\"登陆成功\"}")) {
      return nullptr;
    }
    HWND main = client.FindWindowOfClass(kMainWindowClass);
    return WaitUntil([&] { return IsWindowVisible(main) != FALSE; }) ? main : nullptr;
  }
  std::string Log() {
    std::string all;
    for (const std::string& line : client.LogHistory()) all += "\n  " + line;
    return all;
  }

  ScriptedServer server;
  ClientProcess client;
};

