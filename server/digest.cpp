// SHA-256, HMAC-SHA256 and PBKDF2 written out from their RFCs, so that the
// server needs no crypto library (see digest.h); MD5 is the client's own.
#include "server/digest.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace mosun_server {
namespace {

uint32_t RotateRight(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// SHA-256's padding: 0x80, zeros, then the bit length in 8 big-endian bytes.
// `before` counts bytes already absorbed into the state (HMAC's key block).
template <typename BlockFn>
void PadAndRun(std::string_view bytes, BlockFn block, uint64_t before = 0) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  size_t full = bytes.size() / 64;
  for (size_t i = 0; i < full; ++i) block(data + 64 * i);
  uint8_t tail[128] = {};
  const size_t rest = bytes.size() % 64;
  if (rest) std::memcpy(tail, data + 64 * full, rest);
  tail[rest] = 0x80;
  const size_t tailSize = rest < 56 ? 64 : 128;
  const uint64_t bits = (before + static_cast<uint64_t>(bytes.size())) * 8;
  for (int i = 0; i < 8; ++i) {
    const uint8_t byte = static_cast<uint8_t>(bits >> (8 * i));
    tail[tailSize - 1 - i] = byte;
  }
  block(tail);
  if (tailSize == 128) block(tail + 64);
}

// --- SHA-256 (FIPS 180-4) ---

constexpr uint32_t kSha256K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

void Sha256Block(uint32_t state[8], const uint8_t block[64]) {
  uint32_t w[64];
  for (int i = 0; i < 16; ++i)
    w[i] = uint32_t{block[4 * i]} << 24 | uint32_t{block[4 * i + 1]} << 16 | uint32_t{block[4 * i + 2]} << 8 |
           uint32_t{block[4 * i + 3]};
  for (int i = 16; i < 64; ++i) {
    const uint32_t s0 = RotateRight(w[i - 15], 7) ^ RotateRight(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const uint32_t s1 = RotateRight(w[i - 2], 17) ^ RotateRight(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
  for (int i = 0; i < 64; ++i) {
    const uint32_t s1 = RotateRight(e, 6) ^ RotateRight(e, 11) ^ RotateRight(e, 25);
    const uint32_t ch = (e & f) ^ (~e & g);
    const uint32_t t1 = h + s1 + ch + kSha256K[i] + w[i];
    const uint32_t s0 = RotateRight(a, 2) ^ RotateRight(a, 13) ^ RotateRight(a, 22);
    const uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
    const uint32_t t2 = s0 + maj;
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
  state[5] += f;
  state[6] += g;
  state[7] += h;
}

std::string_view AsBytes(const Sha256Digest& digest) {
  return {reinterpret_cast<const char*>(digest.data()), digest.size()};
}

constexpr uint32_t kSha256Start[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                      0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// SHA-256 of `before` bytes already absorbed into `start`, then `bytes`.
Sha256Digest Sha256From(const uint32_t start[8], uint64_t before, std::string_view bytes) {
  uint32_t state[8];
  std::memcpy(state, start, sizeof state);
  PadAndRun(bytes, [&](const uint8_t* block) { Sha256Block(state, block); }, before);
  Sha256Digest digest;
  for (int i = 0; i < 32; ++i) digest[i] = static_cast<uint8_t>(state[i / 4] >> (8 * (3 - i % 4)));
  return digest;
}

}  // namespace

Sha256Digest Sha256(std::string_view bytes) { return Sha256From(kSha256Start, 0, bytes); }

namespace {

// HMAC-SHA256 with the key's inner and outer pad blocks absorbed once, so
// that each of PBKDF2's many rounds costs only the message's blocks.
class HmacKey {
 public:
  explicit HmacKey(std::string_view key) {
    uint8_t block[64] = {};
    if (key.size() > 64) {
      const Sha256Digest hashed = Sha256(key);
      std::memcpy(block, hashed.data(), hashed.size());
    } else {
      std::memcpy(block, key.data(), key.size());
    }
    uint8_t pad[64];
    std::memcpy(inner_, kSha256Start, sizeof inner_);
    for (int i = 0; i < 64; ++i) pad[i] = block[i] ^ 0x36;
    Sha256Block(inner_, pad);
    std::memcpy(outer_, kSha256Start, sizeof outer_);
    for (int i = 0; i < 64; ++i) pad[i] = block[i] ^ 0x5c;
    Sha256Block(outer_, pad);
  }

  Sha256Digest Sign(std::string_view message) const {
    return Sha256From(outer_, 64, AsBytes(Sha256From(inner_, 64, message)));
  }

 private:
  uint32_t inner_[8];
  uint32_t outer_[8];
};

}  // namespace

Sha256Digest HmacSha256(std::string_view key, std::string_view message) { return HmacKey(key).Sign(message); }

std::string Pbkdf2Sha256(std::string_view password, std::string_view salt, uint32_t iterations, size_t length) {
  const HmacKey key(password);
  std::string out;
  for (uint32_t blockIndex = 1; out.size() < length; ++blockIndex) {
    std::string first(salt);
    for (int i = 3; i >= 0; --i) first.push_back(static_cast<char>(blockIndex >> (8 * i)));
    Sha256Digest u = key.Sign(first);
    Sha256Digest t = u;
    for (uint32_t i = 1; i < iterations; ++i) {
      u = key.Sign(AsBytes(u));
      for (size_t k = 0; k < t.size(); ++k) t[k] ^= u[k];
    }
    out.append(AsBytes(t).substr(0, length - out.size()));
  }
  return out;
}

std::string HexText(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    hex.push_back(kDigits[c >> 4]);
    hex.push_back(kDigits[c & 15]);
  }
  return hex;
}

std::string RandomBytes(size_t count) {
  std::string bytes(count, '\0');
  size_t filled = 0;
  while (filled < count) {
    const ssize_t got = getrandom(bytes.data() + filled, count - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return {};
    }
    filled += static_cast<size_t>(got);
  }
  return bytes;
}

bool ConstantTimeEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace mosun_server
