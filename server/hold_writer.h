// Writes the number holds to the database file on a thread of its own, with
// its own connection: taking a number is the server's most frequent request,
// and its hold must be kept, but not at the cost of a database write on the
// event loop. Changes gather on the caller's thread until Flush (the loop
// calls it once a round), then queue up and go in one transaction every so
// often (or at Stop); a crash loses at most that last while of holds.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/number_pool.h"

namespace mosun_server {

class HoldWriter : public HoldJournal {
 public:
  HoldWriter();
  ~HoldWriter() override;  // Stop
  HoldWriter(const HoldWriter&) = delete;
  HoldWriter& operator=(const HoldWriter&) = delete;

  // Opens `file` (whose tables the store has made) and starts writing.
  bool Start(const std::string& file, int intervalMs);
  // Hands the changes gathered since the last time to the writing thread,
  // under one lock; on the thread that calls OnHold and OnRelease.
  void Flush();
  // Writes what is handed over and ends the thread (Flush first).
  void Stop();

  void OnHold(std::string_view pid, uint64_t number, std::string_view uid, int64_t expiresMs) override;
  void OnRelease(std::string_view pid, uint64_t number) override;

 private:
  struct Change {
    std::string pid;
    uint64_t number;
    std::string uid;  // empty: released
    int64_t expiresMs;
  };
  void Work(int intervalMs);
  void Write(const std::vector<Change>& changes);

  struct Database;
  std::unique_ptr<Database> db_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<Change> gathered_;  // the caller's, until Flush
  std::vector<Change> queued_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace mosun_server
