// Attempt counts (see attempts.h).
#include "server/attempts.h"

#include <algorithm>
#include <vector>

namespace mosun_server {
namespace {

// A key is cut to this: a name no account can have (they are far shorter)
// must not make the table hold a request's worth of bytes per entry.
constexpr size_t kMaxKeyBytes = 64;

std::string KeyOf(std::string_view key) { return std::string(key.substr(0, kMaxKeyBytes)); }

}  // namespace

AttemptCounter::AttemptCounter(int64_t windowMs, size_t maxKeys)
    : windowMs_(windowMs), maxKeys_(std::max<size_t>(2, maxKeys)) {}

uint32_t AttemptCounter::Count(std::string_view key, int64_t nowMs) const {
  const auto found = entries_.find(KeyOf(key));
  if (found == entries_.end() || nowMs - found->second.lastMs >= windowMs_) return 0;
  return found->second.count;
}

void AttemptCounter::Add(std::string_view key, int64_t nowMs) {
  auto found = entries_.find(KeyOf(key));
  if (found == entries_.end()) {
    if (entries_.size() >= maxKeys_) Trim(nowMs);
    found = entries_.emplace(KeyOf(key), Entry{0, nowMs}).first;
  }
  Entry& entry = found->second;
  if (nowMs - entry.lastMs >= windowMs_) entry.count = 0;
  if (entry.count < UINT32_MAX) ++entry.count;
  entry.lastMs = nowMs;
}

void AttemptCounter::Forget(std::string_view key) { entries_.erase(KeyOf(key)); }

void AttemptCounter::Trim(int64_t nowMs) {
  std::erase_if(entries_, [&](const auto& entry) { return nowMs - entry.second.lastMs >= windowMs_; });
  if (entries_.size() < maxKeys_ / 2) return;
  // Still full: forget the stalest half.
  std::vector<int64_t> times;
  times.reserve(entries_.size());
  for (const auto& [key, entry] : entries_) times.push_back(entry.lastMs);
  std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
  const int64_t median = times[times.size() / 2];
  std::erase_if(entries_, [&](const auto& entry) { return entry.second.lastMs <= median; });
}

int64_t LoginDelayMs(uint32_t failures, uint32_t free, int64_t baseMs, int64_t capMs) {
  free = std::max<uint32_t>(free, 1);
  if (failures < free || baseMs <= 0) return 0;
  return std::min<int64_t>(capMs, baseMs << std::min<uint32_t>(failures - free, 20));
}

}  // namespace mosun_server
