// Parsing of skin files: every size is checked against the bytes that are
// really there before it is used, and sums are done in 64 bits so that no
// count from the file can wrap an offset on the 32-bit build.
#include "skinengine/skin_file.h"

#include <cstring>

namespace {

std::uint32_t Read16(const unsigned char* p) { return p[0] | (p[1] << 8u); }
std::uint32_t Read32(const unsigned char* p) {
  return p[0] | (p[1] << 8u) | (p[2] << 16u) | (static_cast<std::uint32_t>(p[3]) << 24u);
}

}  // namespace

std::uint32_t SkinChecksum(const unsigned char* bytes, std::size_t length) {
  std::uint32_t hash = 2166136261u;
  for (std::size_t i = 0; i < length; ++i) {
    hash ^= bytes[i];
    hash *= 16777619u;
  }
  return hash;
}

bool ParseSkin(const unsigned char* data, std::size_t length, Skin& out) {
  if (!data || length < kSkinHeaderSize) return false;
  if (std::memcmp(data, ".SHE", 4) != 0) return false;
  if (Read16(data + 4) != 1 || Read16(data + 6) != kSkinHeaderSize) return false;
  if (Read32(data + 8) != length) return false;
  for (std::size_t i = 22; i < kSkinHeaderSize; ++i) {
    if (data[i] != 0) return false;
  }
  std::uint64_t colourCount = Read16(data + 16);
  std::uint64_t metricCount = Read16(data + 18);
  std::uint64_t nameLength = Read16(data + 20);
  if (colourCount < kSkinColourCount || colourCount > 255) return false;
  if (metricCount < kSkinMetricCount || metricCount > 255) return false;
  if (nameLength < 1 || nameLength > kSkinMaxNameLength) return false;
  if (kSkinHeaderSize + colourCount * 4 + metricCount * 2 + nameLength != length) return false;
  if (SkinChecksum(data + 16, length - 16) != Read32(data + 12)) return false;

  Skin skin;
  const unsigned char* p = data + kSkinHeaderSize;
  for (std::uint64_t i = 0; i < colourCount; ++i, p += 4) {
    std::uint32_t colour = Read32(p);
    if (colour >> 24) return false;
    if (i < kSkinColourCount) skin.colours[i] = colour;
  }
  for (std::uint64_t i = 0; i < metricCount; ++i, p += 2) {
    int value = static_cast<std::int16_t>(Read16(p));
    if (i < kSkinMetricCount) {
      if (value < kSkinMetricRanges[i].low || value > kSkinMetricRanges[i].high) return false;
      skin.metrics[i] = value;
    }
  }
  for (std::uint64_t i = 0; i < nameLength; ++i) {
    if (p[i] < 0x20 || p[i] > 0x7E) return false;
  }
  skin.name.assign(reinterpret_cast<const char*>(p), nameLength);
  out = skin;
  return true;
}
