// The bundled demo server (mosun-server of the native tree) on a loopback
// address of the test's own, for the end-to-end tests that run against the
// real platform. It keeps its accounts in a folder of its own from a stop to
// the next start, and its output in a log the tests can show.
//
// Each start runs the server under a shell that ends it, its own child, when
// the stop file appears, and under timeout(1), so a test killed on its own
// time-out leaves no server behind: nothing is signalled by a number read
// from a file. Readiness is the server's own "listening on" line, not the
// machine's TCP table, which Wine may not give.
#pragma once

#include <string>

class DemoServer {
 public:
  // `options`: further command-line options, such as "--sms-delay-ms 300".
  explicit DemoServer(const std::string& address, const std::string& options = "");
  ~DemoServer();
  DemoServer(const DemoServer&) = delete;
  DemoServer& operator=(const DemoServer&) = delete;

  // Whether the native tree's server exists (scripts/build builds it).
  static bool Built();
  // Starts the server and waits until it listens; false when it did not
  // (its log says why).
  bool Start();
  // Stops the server and waits until its shell has ended; true when none runs.
  bool Stop();

  const std::string& Address() const { return address_; }
  std::string Log() const;

 private:
  std::string File(const char* name) const { return folder_ + "\\" + name; }

  std::string address_;
  std::string options_;
  std::string folder_;  // Windows form
  bool running_ = false;
};
