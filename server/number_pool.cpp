// The number pool and its holds (see number_pool.h).
#include "server/number_pool.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <utility>

#include "server/catalogue.h"

namespace mosun_server {
namespace {

constexpr uint32_t kPoolSeed = 20150505;
constexpr uint64_t kSuffixes = 100000000;  // eight digits after the prefix
constexpr uint64_t kTenDigits = 10000000000;
// Coprime with 10^8, so i -> (kStride * i + offset) mod 10^8 never repeats.
constexpr uint64_t kStride = 37124413;
constexpr uint64_t kDemoNumber = 13800138000;

bool AllDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// Held flags of one project's numbers, one bit each, and a tree over the
// bitmap's words whose nodes count the free numbers below them.
class NumberPool::Occupancy {
 public:
  explicit Occupancy(size_t count) {
    const size_t words = (count + 63) / 64;
    leaves_ = std::bit_ceil(std::max<size_t>(words, 1));
    bits_.assign(leaves_, ~uint64_t{0});
    tree_.assign(2 * leaves_, 0);
    for (size_t w = 0; w < words; ++w) {
      const size_t valid = std::min<size_t>(64, count - w * 64);
      bits_[w] = valid == 64 ? 0 : ~uint64_t{0} << valid;  // the bits past the end count as held
      tree_[leaves_ + w] = static_cast<uint32_t>(valid);
    }
    for (size_t node = leaves_ - 1; node >= 1; --node) tree_[node] = tree_[2 * node] + tree_[2 * node + 1];
  }

  bool Held(size_t index) const { return (bits_[index / 64] >> (index % 64)) & 1; }

  void Set(size_t index, bool held) {
    if (Held(index) == held) return;
    bits_[index / 64] ^= uint64_t{1} << (index % 64);
    for (size_t node = leaves_ + index / 64; node >= 1; node /= 2) tree_[node] += held ? -1u : 1u;
  }

  // Free numbers with an index below `end`.
  size_t FreeBefore(size_t end) const {
    // The end of a bitmap that fills every leaf lies past the last one.
    if (end / 64 >= leaves_) return tree_[1];
    size_t free = 0;
    // Whole words [0, end / 64): sum the tree's leaves left of that word.
    for (size_t node = leaves_ + end / 64; node > 1; node /= 2)
      if (node & 1) free += tree_[node - 1];
    if (end % 64) free += std::popcount(~bits_[end / 64] & ((uint64_t{1} << (end % 64)) - 1));
    return free;
  }

  // The index of the free number with `rank` free numbers before it.
  size_t FreeAt(size_t rank) const {
    size_t node = 1;
    while (node < leaves_) {
      node *= 2;
      if (tree_[node] <= rank) rank -= tree_[node++];
    }
    uint64_t free = ~bits_[node - leaves_];
    for (; rank > 0; --rank) free &= free - 1;
    return (node - leaves_) * 64 + static_cast<size_t>(std::countr_zero(free));
  }

 private:
  size_t leaves_;
  std::vector<uint64_t> bits_;
  std::vector<uint32_t> tree_;
};

NumberPool::NumberPool(const PoolOptions& options, HoldJournal* journal) : options_(options), journal_(journal) {
  options_.maxHoldsPerUser = std::max<size_t>(1, options_.maxHoldsPerUser);
  std::vector<std::string> prefixes = options_.prefixes;
  if (prefixes.empty())
    for (const Carrier& carrier : Carriers())
      for (std::string_view prefix : carrier.prefixes) prefixes.emplace_back(prefix);
  const uint64_t perPrefix = std::min<uint64_t>(options_.numbersPerPrefix, kSuffixes);
  // The same pool on every start: each prefix's suffixes are a stride through
  // all eight-digit values from a fixed-seed offset (mt19937's raw output is
  // fixed by the standard).
  std::mt19937 rng(kPoolSeed);
  numbers_.push_back(kDemoNumber);
  for (const std::string& prefix : prefixes) {
    if (prefix.size() != 3 || !AllDigits(prefix) || prefix[0] == '0') continue;
    const uint64_t base = std::stoull(prefix) * kSuffixes;
    const uint64_t offset = rng() % kSuffixes;
    for (uint64_t i = 0; i < perPrefix; ++i) numbers_.push_back(base + (kStride * i + offset) % kSuffixes);
  }
  std::sort(numbers_.begin(), numbers_.end());
  numbers_.erase(std::unique(numbers_.begin(), numbers_.end()), numbers_.end());
}

NumberPool::~NumberPool() = default;

std::pair<size_t, size_t> NumberPool::Range(std::string_view segment) const {
  if (segment.size() > 11 || !AllDigits(segment)) return {0, 0};
  if (segment.empty()) return {0, numbers_.size()};
  uint64_t low = 0;
  for (char c : segment) low = low * 10 + static_cast<uint64_t>(c - '0');
  uint64_t scale = 1;
  for (size_t i = segment.size(); i < 11; ++i) scale *= 10;
  // A segment starting with 0 matches nothing: every number starts with 1..9.
  if (segment[0] == '0') return {0, 0};
  low *= scale;
  const uint64_t high = low + scale;
  const auto first = std::lower_bound(numbers_.begin(), numbers_.end(), low);
  const auto last = std::lower_bound(first, numbers_.end(), high);
  return {static_cast<size_t>(first - numbers_.begin()), static_cast<size_t>(last - numbers_.begin())};
}

size_t NumberPool::IndexOf(std::string_view number) const {
  if (number.size() != 11) return numbers_.size();
  const auto [first, last] = Range(number);
  return first < last ? first : numbers_.size();
}

bool NumberPool::Contains(std::string_view number) const { return IndexOf(number) < numbers_.size(); }

size_t NumberPool::CountWithPrefix(std::string_view segment) const {
  const auto [first, last] = Range(segment);
  return last - first;
}

std::string NumberPool::Text(uint32_t index) const {
  char text[24];
  std::snprintf(text, sizeof text, "%011llu", static_cast<unsigned long long>(numbers_[index]));
  return text;
}

NumberPool::Project& NumberPool::ProjectFor(std::string_view pid) {
  auto found = projects_.find(pid);
  if (found == projects_.end()) {
    auto project = std::make_unique<Project>();
    project->pid = std::string(pid);
    project->occupancy = std::make_unique<Occupancy>(numbers_.size());
    found = projects_.emplace(std::string(pid), std::move(project)).first;
  }
  return *found->second;
}

std::string NumberPool::TakeNamed(std::string_view pid, const std::string& uid, std::string_view wanted,
                                  int64_t nowMs) {
  Expire(nowMs);
  const size_t index = IndexOf(wanted);
  if (index >= numbers_.size()) return {};
  Project& project = ProjectFor(pid);
  const auto hold = project.holds.find(static_cast<uint32_t>(index));
  if (hold != project.holds.end() && hold->second.uid != uid) return {};
  HoldFor(project, static_cast<uint32_t>(index), uid, nowMs);
  return Text(static_cast<uint32_t>(index));
}

std::string NumberPool::TakeRandom(std::string_view pid, const std::string& uid, std::string_view segment,
                                   int64_t nowMs, std::mt19937& rng) {
  Expire(nowMs);
  const auto [first, last] = Range(segment);
  if (first >= last) return {};
  Project& project = ProjectFor(pid);
  const size_t before = project.occupancy->FreeBefore(first);
  const size_t free = project.occupancy->FreeBefore(last) - before;
  if (free == 0) return {};
  const size_t index = project.occupancy->FreeAt(before + std::uniform_int_distribution<size_t>(0, free - 1)(rng));
  HoldFor(project, static_cast<uint32_t>(index), uid, nowMs);
  return Text(static_cast<uint32_t>(index));
}

bool NumberPool::IsHeldBy(std::string_view pid, std::string_view number, std::string_view uid, int64_t nowMs) {
  Expire(nowMs);
  const size_t index = IndexOf(number);
  const auto project = projects_.find(pid);
  if (index >= numbers_.size() || project == projects_.end()) return false;
  const auto hold = project->second->holds.find(static_cast<uint32_t>(index));
  return hold != project->second->holds.end() && hold->second.uid == uid;
}

size_t NumberPool::HeldCount(int64_t nowMs) {
  Expire(nowMs);
  return holdCount_;
}

void NumberPool::Restore(std::string_view pid, uint64_t number, const std::string& uid, int64_t expiresMs,
                         int64_t nowMs) {
  if (expiresMs <= nowMs || uid.empty()) return;
  const auto at = std::lower_bound(numbers_.begin(), numbers_.end(), number);
  if (at == numbers_.end() || *at != number) return;
  Project& project = ProjectFor(pid);
  const auto index = static_cast<uint32_t>(at - numbers_.begin());
  if (project.holds.contains(index)) Release(project, index, false);
  HoldJournal* journal = std::exchange(journal_, nullptr);
  HoldFor(project, index, uid, expiresMs - options_.holdTimeMs);
  journal_ = journal;
}

bool NumberPool::Current(const Expiry& expiry) const {
  const auto hold = expiry.project->holds.find(expiry.index);
  return hold != expiry.project->holds.end() && hold->second.expiresMs == expiry.expiresMs;
}

void NumberPool::PushExpiry(const Expiry& expiry) {
  expiries_.push_back(expiry);
  std::push_heap(expiries_.begin(), expiries_.end(), std::greater<>());
}

void NumberPool::Dropped() {
  // Stale entries would otherwise pile up for a whole hold time under load.
  if (expiries_.size() < 2 * holdCount_ + 4096) return;
  std::erase_if(expiries_, [this](const Expiry& expiry) { return !Current(expiry); });
  std::make_heap(expiries_.begin(), expiries_.end(), std::greater<>());
}

void NumberPool::Expire(int64_t nowMs) {
  while (!expiries_.empty() && expiries_.front().expiresMs <= nowMs) {
    const Expiry expiry = expiries_.front();
    std::pop_heap(expiries_.begin(), expiries_.end(), std::greater<>());
    expiries_.pop_back();
    if (Current(expiry)) Release(*expiry.project, expiry.index, true);
  }
}

void NumberPool::HoldFor(Project& project, uint32_t index, const std::string& uid, int64_t nowMs) {
  const int64_t expires = nowMs + options_.holdTimeMs;
  std::vector<uint32_t>& mine = project.byUser[uid];
  const auto hold = project.holds.find(index);
  if (hold != project.holds.end()) {  // renewed: now the user's newest
    hold->second.expiresMs = expires;
    std::erase(mine, index);
    Dropped();
  } else {
    project.holds.emplace(index, Hold{uid, expires});
    project.occupancy->Set(index, true);
    ++holdCount_;
  }
  mine.push_back(index);
  PushExpiry({expires, &project, index});
  if (journal_) journal_->OnHold(project.pid, numbers_[index], uid, expires);
  // Over the limit: release this user's oldest number.
  if (mine.size() > options_.maxHoldsPerUser) Release(project, mine.front(), true);
}

void NumberPool::Release(Project& project, uint32_t index, bool journal) {
  const auto hold = project.holds.find(index);
  if (hold == project.holds.end()) return;
  const auto mine = project.byUser.find(hold->second.uid);
  if (mine != project.byUser.end()) {
    std::erase(mine->second, index);
    if (mine->second.empty()) project.byUser.erase(mine);
  }
  project.holds.erase(hold);
  project.occupancy->Set(index, false);
  --holdCount_;
  Dropped();
  if (journal && journal_) journal_->OnRelease(project.pid, numbers_[index]);
}

}  // namespace mosun_server
