// The number pool and its holds (see number_pool.h).
#include "server/number_pool.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "server/catalogue.h"

namespace mosun_server {
namespace {

constexpr int kNumbersPerPrefix = 10;
constexpr uint32_t kPoolSeed = 20150505;

// The pool is the same on every start: drawn from a fixed seed with
// mt19937's raw output, whose sequence the standard fixes.
std::vector<std::string> GeneratePool() {
  std::mt19937 rng(kPoolSeed);
  std::set<std::string> numbers = {"13800138000"};
  for (const Carrier& carrier : Carriers()) {
    for (std::string_view prefix : carrier.prefixes) {
      int made = 0;
      while (made < kNumbersPerPrefix) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%08u", static_cast<unsigned>(rng() % 100000000u));
        if (numbers.insert(std::string(prefix) + digits).second) ++made;
      }
    }
  }
  return {numbers.begin(), numbers.end()};
}

}  // namespace

NumberPool::NumberPool(int64_t holdTimeMs, size_t maxHoldsPerUser)
    : holdTimeMs_(holdTimeMs), maxHoldsPerUser_(std::max<size_t>(1, maxHoldsPerUser)), numbers_(GeneratePool()) {}

std::string NumberPool::TakeNamed(const std::string& uid, std::string_view wanted, int64_t nowMs) {
  DropExpired(nowMs);
  if (!InPool(wanted)) return {};
  const auto hold = holds_.find(std::string(wanted));
  if (hold != holds_.end() && hold->second.uid != uid) return {};
  HoldFor(std::string(wanted), uid, nowMs);
  return std::string(wanted);
}

std::string NumberPool::TakeRandom(const std::string& uid, std::string_view segment, int64_t nowMs,
                                   std::mt19937& rng) {
  DropExpired(nowMs);
  std::vector<const std::string*> free;
  for (auto it = std::lower_bound(numbers_.begin(), numbers_.end(), segment);
       it != numbers_.end() && it->starts_with(segment); ++it) {
    if (!holds_.contains(*it)) free.push_back(&*it);
  }
  if (free.empty()) return {};
  const std::string number = *free[rng() % free.size()];
  HoldFor(number, uid, nowMs);
  return number;
}

bool NumberPool::IsHeldBy(std::string_view number, const std::string& uid, int64_t nowMs) {
  DropExpired(nowMs);
  const auto hold = holds_.find(std::string(number));
  return hold != holds_.end() && hold->second.uid == uid;
}

size_t NumberPool::HeldCount(int64_t nowMs) {
  DropExpired(nowMs);
  return holds_.size();
}

void NumberPool::DropExpired(int64_t nowMs) {
  std::erase_if(holds_, [&](const auto& entry) { return nowMs - entry.second.sinceMs >= holdTimeMs_; });
}

void NumberPool::HoldFor(const std::string& number, const std::string& uid, int64_t nowMs) {
  holds_[number] = Hold{uid, nowMs, nextSerial_++};
  // Over the limit: release this user's oldest number.
  size_t count = 0;
  auto oldest = holds_.end();
  for (auto it = holds_.begin(); it != holds_.end(); ++it) {
    if (it->second.uid != uid) continue;
    ++count;
    if (oldest == holds_.end() || it->second.serial < oldest->second.serial) oldest = it;
  }
  if (count > maxHoldsPerUser_) holds_.erase(oldest);
}

bool NumberPool::InPool(std::string_view number) const {
  return std::binary_search(numbers_.begin(), numbers_.end(), number);
}

}  // namespace mosun_server
