// Fuzzes the skin file parser: no input crashes it or reads past its end,
// and whatever it accepts is a skin the painters can use as it is.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "skinengine/skin_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An exact copy, so that a read past the end is caught.
  std::vector<unsigned char> copy(data, data + size);
  Skin skin;
  if (!ParseSkin(copy.empty() ? nullptr : copy.data(), copy.size(), skin)) return 0;
  if (std::memcmp(copy.data(), ".SHE", 4) != 0 || skin.name.empty()) std::abort();
  for (int i = 0; i < kSkinMetricCount; ++i) {
    if (skin.metrics[i] < kSkinMetricRanges[i].low || skin.metrics[i] > kSkinMetricRanges[i].high) std::abort();
  }
  for (std::uint32_t colour : skin.colours) {
    if (colour >> 24) std::abort();
  }
  return 0;
}
