// The server's log on a file descriptor (standard output), written by a
// thread of its own so that a reader that is slow, or gone, or never there
// never holds up the event loop. Lines wait in a bounded buffer; when it is
// full a line is dropped and counted, and the count is written as a line of
// its own once there is room again.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace mosun_server {

class LogWriter {
 public:
  LogWriter(int fd, size_t maxBufferedBytes);
  // Stop(1000) when it has not been called.
  ~LogWriter();
  LogWriter(const LogWriter&) = delete;
  LogWriter& operator=(const LogWriter&) = delete;

  // Queues one line (a line end is added); never blocks on the descriptor.
  void Write(const std::string& line);
  // Queues lines that end in line ends, `count` of them, under one lock;
  // when they do not all fit, those that do not are dropped. `lines` is
  // left empty.
  void WriteLines(std::string& lines, size_t count);
  // Lines dropped so far.
  size_t Dropped() const;
  // Writes what is queued, waiting at most `timeoutMs` for the descriptor;
  // after that the rest is given up and the writer left behind.
  void Stop(int timeoutMs);

 private:
  struct State;
  static void Work(std::shared_ptr<State> state);

  std::shared_ptr<State> state_;
  bool stopped_ = false;
};

}  // namespace mosun_server
