// The demo platform's phone numbers: a fixed pool of a few hundred mobile
// numbers across the carriers' prefixes, and who holds which.
//
// A number a user obtains is held for that user (by uid, not by connection,
// so a client that reconnects keeps its numbers) until the hold time has run
// out; a user holds at most a few numbers at a time, a new one releasing the
// oldest. A held number is given to no one else.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace mosun_server {

// Times are milliseconds of a monotonic clock (MonotonicMs in platform.h).
class NumberPool {
 public:
  NumberPool(int64_t holdTimeMs, size_t maxHoldsPerUser);

  // Every number of the pool, sorted. The same pool on every start.
  const std::vector<std::string>& Numbers() const { return numbers_; }

  // `wanted` for `uid` when it is in the pool and free, or held by `uid`
  // already (the hold is renewed); empty text otherwise.
  std::string TakeNamed(const std::string& uid, std::string_view wanted, int64_t nowMs);
  // A random free number that starts with `segment` (empty: any); empty text
  // when there is none.
  std::string TakeRandom(const std::string& uid, std::string_view segment, int64_t nowMs, std::mt19937& rng);
  bool IsHeldBy(std::string_view number, const std::string& uid, int64_t nowMs);
  size_t HeldCount(int64_t nowMs);

 private:
  struct Hold {
    std::string uid;
    int64_t sinceMs;
    uint64_t serial;  // order of taking, oldest first
  };

  void DropExpired(int64_t nowMs);
  void HoldFor(const std::string& number, const std::string& uid, int64_t nowMs);
  bool InPool(std::string_view number) const;

  int64_t holdTimeMs_;
  size_t maxHoldsPerUser_;
  std::vector<std::string> numbers_;
  std::unordered_map<std::string, Hold> holds_;  // by number
  uint64_t nextSerial_ = 0;
};

}  // namespace mosun_server
