// The demo platform's phone numbers: a pool of about a million mobile
// numbers drawn from the carriers' prefixes, and who holds which, per project.
//
// A number a user obtains for a project is held for that user (by uid, not by
// connection, so a client that reconnects keeps its numbers) until its
// expiry, a wall-clock time, so that holds survive a restart; a user holds
// at most a few numbers per project at a time, a new one releasing the
// oldest. A held number is given to no one else for that project.
//
// The numbers are 11 digits, kept as integers in one sorted array; a segment
// (a prefix of digits) is a range of it. Per project, a bitmap marks the held
// numbers and a tree over the bitmap's words counts the free ones, so a
// random free number of a segment is found in logarithmic time, uniformly.
// Every change of a hold goes to the journal (the store) as it happens.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace mosun_server {

// Where the holds are kept across restarts.
class HoldJournal {
 public:
  virtual ~HoldJournal() = default;
  virtual void OnHold(std::string_view pid, uint64_t number, std::string_view uid, int64_t expiresMs) = 0;
  virtual void OnRelease(std::string_view pid, uint64_t number) = 0;
};

struct PoolOptions {
  // Three-digit prefixes; empty: the carriers' lists (catalogue.h).
  std::vector<std::string> prefixes;
  uint32_t numbersPerPrefix = 30000;
  int64_t holdTimeMs = 10 * 60000;
  size_t maxHoldsPerUser = 10;  // per project
};

class NumberPool {
 public:
  explicit NumberPool(const PoolOptions& options, HoldJournal* journal = nullptr);
  ~NumberPool();

  // The pool is the same on every start with the same options.
  size_t size() const { return numbers_.size(); }
  uint64_t NumberAt(size_t index) const { return numbers_[index]; }
  bool Contains(std::string_view number) const;
  // Numbers of the pool that start with `segment` (all for empty text).
  size_t CountWithPrefix(std::string_view segment) const;

  // Times are wall-clock milliseconds. `wanted` for `uid` when it is in the
  // pool and free for the project, or held by `uid` already (the hold is
  // renewed); empty text otherwise.
  std::string TakeNamed(std::string_view pid, const std::string& uid, std::string_view wanted, int64_t nowMs);
  // A random free number of the project that starts with `segment` (empty:
  // any); empty text when there is none.
  std::string TakeRandom(std::string_view pid, const std::string& uid, std::string_view segment, int64_t nowMs,
                         std::mt19937& rng);
  bool IsHeldBy(std::string_view pid, std::string_view number, std::string_view uid, int64_t nowMs);
  size_t HeldCount(int64_t nowMs);
  // A hold read back from the store at start; ignored when it has expired
  // or its number is not in the pool. Not journalled.
  void Restore(std::string_view pid, uint64_t number, const std::string& uid, int64_t expiresMs, int64_t nowMs);
  // Releases every hold whose time has run out.
  void Expire(int64_t nowMs);

 private:
  class Occupancy;
  struct Hold {
    std::string uid;
    int64_t expiresMs;
  };
  struct Project {
    std::string pid;
    std::unique_ptr<Occupancy> occupancy;
    std::unordered_map<uint32_t, Hold> holds;                       // by number index
    std::unordered_map<std::string, std::vector<uint32_t>> byUser;  // oldest first
  };

  Project& ProjectFor(std::string_view pid);
  // The index range of the numbers starting with `segment`; empty when it is
  // not a prefix of digits.
  std::pair<size_t, size_t> Range(std::string_view segment) const;
  size_t IndexOf(std::string_view number) const;  // size() when not in the pool
  void HoldFor(Project& project, uint32_t index, const std::string& uid, int64_t nowMs);
  void Release(Project& project, uint32_t index, bool journal);
  std::string Text(uint32_t index) const;

  PoolOptions options_;
  HoldJournal* journal_;
  std::vector<uint64_t> numbers_;  // sorted
  std::map<std::string, std::unique_ptr<Project>, std::less<>> projects_;
  // When each hold runs out, as a min-heap; an entry whose hold has gone or
  // was renewed since is stale and skipped (the heap is rebuilt from the
  // holds when the stale ones are the most of it).
  struct Expiry {
    int64_t expiresMs;
    Project* project;
    uint32_t index;
    bool operator>(const Expiry& other) const { return expiresMs > other.expiresMs; }
  };
  bool Current(const Expiry& expiry) const;
  void PushExpiry(const Expiry& expiry);
  void Dropped();  // a hold gone or renewed: its entry is stale
  std::vector<Expiry> expiries_;
  size_t holdCount_ = 0;
};

}  // namespace mosun_server
