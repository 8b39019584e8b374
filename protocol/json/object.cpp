// The members of an object and their index: a keyed hash table whose every
// lookup is bounded, falling back to an ordered tree when a probe run grows
// too long (see internal.h).
//
// The hash is SipHash-1-3 over the name's UTF-16 units, keyed with 128 bits
// from the operating system (getrandom, RtlGenRandom), so that the names
// which collide cannot be worked out from the program; the bound on probe
// runs covers whatever the key cannot.
#include <cstring>
#include <set>

#include "protocol/json/internal.h"

#if defined(_WIN32)
// RtlGenRandom, exported by advapi32 under this name.
extern "C" __declspec(dllimport) unsigned char __stdcall SystemFunction036(void* buffer, unsigned long length);
#else
#include <sys/random.h>
#endif

namespace json_detail {
namespace {

struct Key {
  std::uint64_t k0, k1;
};

bool FillFromSystem(void* buffer, std::size_t length) {
#if defined(_WIN32)
  return SystemFunction036(buffer, static_cast<unsigned long>(length)) != 0;
#else
  auto* bytes = static_cast<unsigned char*>(buffer);
  while (length) {
    ssize_t n = getrandom(bytes, length, 0);
    if (n <= 0) return false;
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
#endif
}

Key SystemKey() {
  Key key{};
  if (!FillFromSystem(&key, sizeof key)) {
    // No randomness to be had: the key is then guessable, and the probe
    // bound alone keeps lookups cheap.
    key.k0 = reinterpret_cast<std::uintptr_t>(&key) * 0x9E3779B97F4A7C15ull;
    key.k1 = reinterpret_cast<std::uintptr_t>(&SystemKey) ^ 0xC2B2AE3D27D4EB4Full;
  }
  return key;
}

std::uint64_t Rotate(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct SipState {
  std::uint64_t v0, v1, v2, v3;
  void Round() {
    v0 += v1;
    v1 = Rotate(v1, 13) ^ v0;
    v0 = Rotate(v0, 32);
    v2 += v3;
    v3 = Rotate(v3, 16) ^ v2;
    v0 += v3;
    v3 = Rotate(v3, 21) ^ v0;
    v2 += v1;
    v1 = Rotate(v1, 17) ^ v2;
    v2 = Rotate(v2, 32);
  }
  void Absorb(std::uint64_t m) {
    v3 ^= m;
    Round();
    v0 ^= m;
  }
};

std::uint64_t SipHash13(const Key& key, const unsigned char* data, std::size_t length) {
  SipState s{key.k0 ^ 0x736f6d6570736575ull, key.k1 ^ 0x646f72616e646f6dull, key.k0 ^ 0x6c7967656e657261ull,
             key.k1 ^ 0x7465646279746573ull};
  std::size_t whole = length & ~std::size_t{7};
  for (std::size_t i = 0; i < whole; i += 8) {
    std::uint64_t m = 0;
    for (int b = 7; b >= 0; b--) m = m << 8 | data[i + b];
    s.Absorb(m);
  }
  std::uint64_t last = static_cast<std::uint64_t>(length) << 56;
  for (std::size_t b = 0; b < (length & 7); b++) last |= static_cast<std::uint64_t>(data[whole + b]) << (8 * b);
  s.Absorb(last);
  s.v2 ^= 0xFF;
  s.Round();
  s.Round();
  s.Round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

// The seam's state; read-only outside tests.
NameHashFunction g_testHash = nullptr;
std::size_t* g_comparisons = nullptr;

std::size_t Hash(std::u16string_view name) { return g_testHash ? g_testHash(name) : HashName(name); }

bool Same(const std::u16string& a, std::u16string_view b) {
  if (g_comparisons) ++*g_comparisons;
  return a == b;
}

}  // namespace

std::size_t HashName(std::u16string_view name) {
  static const Key key = SystemKey();
  return static_cast<std::size_t>(
      SipHash13(key, reinterpret_cast<const unsigned char*>(name.data()), name.size() * sizeof(char16_t)));
}

void SetNameIndexForTesting(NameHashFunction hash, std::size_t* comparisons) {
  g_testHash = hash;
  g_comparisons = comparisons;
}

// Member indexes ordered by their names.
struct Object::Tree {
  struct NameOrder {
    using is_transparent = void;
    const std::vector<Member>* members;
    bool Less(std::u16string_view a, std::u16string_view b) const {
      if (g_comparisons) ++*g_comparisons;
      return a < b;
    }
    bool operator()(std::uint32_t a, std::uint32_t b) const { return Less((*members)[a].name, (*members)[b].name); }
    bool operator()(std::uint32_t a, std::u16string_view b) const { return Less((*members)[a].name, b); }
    bool operator()(std::u16string_view a, std::uint32_t b) const { return Less(a, (*members)[b].name); }
  };
  std::set<std::uint32_t, NameOrder> tree;
  explicit Tree(const std::vector<Member>* members) : tree(NameOrder{members}) {}
};

void Object::TreeDeleter::operator()(Tree* tree) const { delete tree; }

std::ptrdiff_t Object::Find(std::u16string_view name) const {
  if (ordered_) {
    auto it = ordered_->tree.find(name);
    return it == ordered_->tree.end() ? -1 : static_cast<std::ptrdiff_t>(*it);
  }
  if (slots_.empty()) {
    for (std::size_t i = 0; i < members.size(); i++)
      if (Same(members[i].name, name)) return static_cast<std::ptrdiff_t>(i);
    return -1;
  }
  return FindHashed(name, static_cast<std::uint32_t>(Hash(name)));
}

std::ptrdiff_t Object::FindHashed(std::u16string_view name, std::uint32_t hash) const {
  // No member lies kMaxProbes or more past its home slot.
  std::size_t mask = slots_.size() - 1;
  std::size_t s = hash & mask;
  for (std::size_t probe = 0; probe < kMaxProbes; probe++, s = (s + 1) & mask) {
    const Slot& slot = slots_[s];
    if (!slot.member) return -1;
    if (slot.hash == hash && Same(members[slot.member - 1].name, name)) return slot.member - 1;
  }
  return -1;
}

Value& Object::Set(std::u16string_view name, Value&& value) {
  bool hashed = !ordered_ && !slots_.empty();
  std::uint32_t hash = hashed ? static_cast<std::uint32_t>(Hash(name)) : 0;
  std::ptrdiff_t i = hashed ? FindHashed(name, hash) : Find(name);
  if (i >= 0) {
    members[i].value = std::move(value);
    return members[i].value;
  }
  if (members.empty()) members.reserve(4);
  members.push_back(Member{std::u16string(name), std::move(value)});
  auto added = static_cast<std::uint32_t>(members.size() - 1);
  if (ordered_) {
    ordered_->tree.insert(ordered_->tree.end(), added);
  } else if (!hashed) {
    if (members.size() >= kIndexFrom) Build();
  } else {
    if (members.size() * 2 > slots_.size()) Grow();
    if (!ordered_ && !Insert({added + 1, hash})) MakeOrdered();
  }
  return members.back().value;
}

void Object::RemoveAt(std::size_t i) {
  auto index = static_cast<std::uint32_t>(i);
  if (ordered_) {
    ordered_->tree.erase(index);
  } else if (!slots_.empty()) {
    // Backward-shift deletion: the run after the freed slot moves up where
    // that brings a member no farther from its home, so every member stays
    // within kMaxProbes of it and no tombstones are left.
    std::size_t mask = slots_.size() - 1;
    std::size_t hole = Hash(members[i].name) & mask;
    while (slots_[hole].member != index + 1) hole = (hole + 1) & mask;
    for (std::size_t s = (hole + 1) & mask; slots_[s].member; s = (s + 1) & mask) {
      std::size_t home = slots_[s].hash & mask;
      // Movable when home does not lie cyclically in (hole, s].
      if (((s - home) & mask) >= ((s - hole) & mask)) {
        slots_[hole] = slots_[s];
        hole = s;
      }
    }
    slots_[hole] = Slot{};
  }
  members.erase(members.begin() + static_cast<std::ptrdiff_t>(i));
  // The later members moved up by one. Renumbering keeps the tree's order,
  // which is by name, so its elements may be changed in place.
  if (ordered_) {
    for (auto it = ordered_->tree.begin(); it != ordered_->tree.end(); ++it)
      if (*it > index) --const_cast<std::uint32_t&>(*it);
  } else {
    for (Slot& slot : slots_)
      if (slot.member > index + 1) slot.member--;
  }
}

void Object::CopyIndex(const Object& other) {
  slots_ = other.slots_;
  if (other.ordered_) {
    ordered_.reset(new Tree(&members));
    for (std::uint32_t i : other.ordered_->tree) ordered_->tree.insert(ordered_->tree.end(), i);
  }
}

bool Object::Insert(Slot slot) {
  std::size_t mask = slots_.size() - 1;
  std::size_t s = slot.hash & mask;
  for (std::size_t probe = 0; probe < kMaxProbes; probe++, s = (s + 1) & mask) {
    if (!slots_[s].member) {
      slots_[s] = slot;
      return true;
    }
  }
  return false;
}

// A table at most a quarter full for the members there are.
static std::size_t TableSize(std::size_t members) {
  std::size_t size = 32;
  while (size < members * 4) size *= 2;
  return size;
}

void Object::Build() {
  slots_.assign(TableSize(members.size()), Slot{});
  for (std::size_t i = 0; i < members.size(); i++) {
    if (!Insert({static_cast<std::uint32_t>(i + 1), static_cast<std::uint32_t>(Hash(members[i].name))})) {
      MakeOrdered();
      return;
    }
  }
}

// A larger table for the members indexed so far, from their kept hashes.
void Object::Grow() {
  std::vector<Slot> old(TableSize(members.size()));
  old.swap(slots_);
  for (const Slot& slot : old) {
    if (slot.member && !Insert(slot)) {
      MakeOrdered();
      return;
    }
  }
}

void Object::MakeOrdered() {
  slots_.clear();
  slots_.shrink_to_fit();
  ordered_.reset(new Tree(&members));
  for (std::size_t i = 0; i < members.size(); i++) ordered_->tree.insert(static_cast<std::uint32_t>(i));
}

}  // namespace json_detail
