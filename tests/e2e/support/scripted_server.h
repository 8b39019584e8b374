// A scripted platform server for end-to-end tests: listens on its own
// loopback address, port 5555, records every byte it receives and sends
// whatever the test tells it to, as packs or as raw bytes.
#pragma once

#include <winsock2.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The loopback address a test names, moved into the network that
// MOSUN_TEST_NET chooses ("127.0.0.20" becomes "127.K.0.20" for K in 1..254),
// so that test runs of separate build trees on one machine never share an
// address. Without the variable the address is used as written.
std::string TestAddress(const std::string& address);

class ScriptedServer {
 public:
  explicit ScriptedServer(const std::string& address, int port = 5555);
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  bool Listening() const { return listener_ != INVALID_SOCKET; }
  const std::string& Address() const { return address_; }

  // Waits for the next connection (the first, or one after a close).
  bool WaitForConnection(int seconds = 30);
  int ConnectionCount();
  // Waits until the current connection has been closed by the client.
  bool WaitForClientClose(int seconds = 30);

  // Everything the client sent on all connections, in order.
  std::string ReceivedBytes();
  // The pack bodies received, parsed with flag 1023.
  std::vector<std::string> Packs();
  bool WaitForPacks(size_t count, int seconds = 30);

  bool SendPack(const std::string& body, uint32_t flag = 1023);
  bool SendRaw(const std::string& bytes);
  // Closes the current connection from the server's side.
  void CloseConnection();

  static std::string Frame(const std::string& body, uint32_t flag = 1023);

 private:
  void AcceptLoop();
  void ReadLoop(SOCKET connection);
  template <typename Predicate>
  bool WaitFor(int seconds, Predicate predicate);

  std::string address_;
  SOCKET listener_ = INVALID_SOCKET;
  std::thread acceptThread_;
  std::vector<std::thread> readThreads_;
  std::mutex mutex_;
  std::condition_variable changed_;
  SOCKET current_ = INVALID_SOCKET;
  int connections_ = 0;
  int closes_ = 0;
  std::string received_;
  bool stopping_ = false;
};
