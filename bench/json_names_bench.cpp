// Parse time of one pack-sized object with 144,000 member names, ordinary
// names against names built to collide under a fixed hash: std::hash of the
// UTF-16 name as the i686 runtime computes it (MurmurHash2, 32 bits, seed
// 0xc70f6907), which the object index once used. Each colliding name ends in
// two UTF-16 units solved so that the hash of the whole name is one constant.
// A plain program (no benchmark library), so it runs under Wine as well:
//   wine build/win32/bin/json_names_bench.exe
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "protocol/json_message.h"

namespace {

constexpr std::uint32_t kM = 0x5bd1e995;
constexpr std::uint32_t kSeed = 0xc70f6907;
constexpr int kNames = 144000;

std::uint32_t Mix(std::uint32_t k) {
  k *= kM;
  k ^= k >> 24;
  return k * kM;
}

std::uint32_t Inverse(std::uint32_t a) {  // of an odd number, mod 2^32
  std::uint32_t x = a;
  for (int i = 0; i < 5; i++) x *= 2 - a * x;
  return x;
}

std::uint32_t Unmix(std::uint32_t k) {
  k *= Inverse(kM);
  k ^= k >> 24;  // its own inverse for a shift of 16 or more
  return k * Inverse(kM);
}

// The state after the first two blocks of a 12-byte name.
std::uint32_t State(const char16_t* units) {
  std::uint32_t h = kSeed ^ 12;
  for (int b = 0; b < 2; b++) {
    std::uint32_t k = units[2 * b] | static_cast<std::uint32_t>(units[2 * b + 1]) << 16;
    h = h * kM ^ Mix(k);
  }
  return h;
}

void Escape(std::string& out, char16_t unit) {
  char text[8];
  std::snprintf(text, sizeof text, "\\u%04x", static_cast<unsigned>(unit));
  out += text;
}

// {"<name>":1234567,...}: four printable ASCII units, then two units given
// as \u escapes, colliding or not.
std::string Pack(bool colliding, std::size_t& collisions) {
  std::string text = "{";
  std::vector<std::u16string> names;
  for (int i = 0; i < kNames; i++) {
    char16_t units[6];
    int n = i;
    for (int j = 0; j < 4; j++, n /= 90) units[j] = static_cast<char16_t>('#' + n % 90);
    if (colliding) {
      std::uint32_t k = Unmix(0x12345678u ^ State(units) * kM);
      units[4] = static_cast<char16_t>(k & 0xFFFF);
      units[5] = static_cast<char16_t>(k >> 16);
    } else {
      units[4] = u'0';
      units[5] = u'0';
    }
    if (i) text += ',';
    text += '"';
    for (int j = 0; j < 4; j++) {
      if (units[j] == '\\' || units[j] == '"') text += '\\';
      text += static_cast<char>(units[j]);
    }
    Escape(text, units[4]);
    Escape(text, units[5]);
    text += "\":1234567";
    names.emplace_back(units, 6);
  }
  text += '}';
  // How many names share the first one's std::hash (all of them, for the
  // colliding pack, where size_t has 32 bits).
  std::size_t first = std::hash<std::u16string>{}(names[0]);
  collisions = std::count_if(names.begin(), names.end(),
                             [&](const std::u16string& s) { return std::hash<std::u16string>{}(s) == first; });
  return text;
}

double ParseMilliseconds(const std::string& text, int rounds, int& members) {
  double best = 1e300;
  for (int r = 0; r < rounds; r++) {
    JsonMessage message;
    auto start = std::chrono::steady_clock::now();
    bool ok = message.Parse(text);
    auto end = std::chrono::steady_clock::now();
    members = ok ? message.GetCount() : -1;
    best = std::min(best, std::chrono::duration<double, std::milli>(end - start).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  for (bool colliding : {false, true}) {
    std::size_t collisions;
    std::string text = Pack(colliding, collisions);
    int members = 0;
    double ms = ParseMilliseconds(text, rounds, members);
    std::printf("%-9s names: %zu bytes, %d members, %zu share one std::hash, parse %.1f ms (best of %d)\n",
                colliding ? "colliding" : "ordinary", text.size(), members, collisions, ms, rounds);
  }
  return 0;
}
