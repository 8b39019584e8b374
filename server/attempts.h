// Counts of recent attempts by key (an account name, a source address), for
// slowing failed logins down and limiting registrations. A key's count is
// forgotten once `windowMs` has passed since its last attempt. The table is
// bounded: when it is full, the stalest half is forgotten, so a flood of new
// keys costs memory up to the bound and no more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace mosun_server {

class AttemptCounter {
 public:
  AttemptCounter(int64_t windowMs, size_t maxKeys);

  // The count of `key` (0 when forgotten). Times are monotonic milliseconds.
  uint32_t Count(std::string_view key, int64_t nowMs) const;
  void Add(std::string_view key, int64_t nowMs);
  void Forget(std::string_view key);
  size_t Keys() const { return entries_.size(); }

 private:
  struct Entry {
    uint32_t count;
    int64_t lastMs;
  };
  void Trim(int64_t nowMs);

  int64_t windowMs_;
  size_t maxKeys_;
  std::unordered_map<std::string, Entry> entries_;
};

// How long a login waits before its reply, given the failures before it
// (the most of the account's and the address's counts): nothing while they
// are fewer than `free`, then `base`, doubling with every further failure,
// at most `cap`.
int64_t LoginDelayMs(uint32_t failures, uint32_t free, int64_t baseMs, int64_t capMs);

}  // namespace mosun_server
