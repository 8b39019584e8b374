// The random segment of 按钮_取手机号: the prefix a generator value picks from
// each carrier's list. The lists are written out here as the platform lists
// them, so a prefix at the wrong position, a wrong list, or a pick off by
// one shows as the wrong prefix.
#include "ui/number_area.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
  int carrier;
  unsigned r;
  const char* prefix;
};

// r = 0 gives the first element, r = n - 1 the last, r = n the first again.
constexpr Case kCases[] = {
    {0, 0, "134"},  {0, 18, "188"}, {0, 19, "134"}, {0, 7, "150"}, {0, 38 + 13, "178"},
    {1, 0, "130"},  {1, 8, "176"},  {1, 9, "130"},  {1, 5, "185"}, {1, 7, "145"},
    {2, 0, "133"},  {2, 5, "189"},  {2, 6, "133"},  {2, 3, "180"},
    // Any index other than 0 and 1 is "电信" (none selected is -1).
    {3, 0, "133"},  {3, 5, "189"},  {-1, 6, "133"}, {-1, 2, "177"},
    // The largest value the generator can give.
    {0, 0x7FFFu, "158"},      // 32767 mod 19 = 11
    {1, 0xFFFFFFFFu, "155"},  // 4294967295 mod 9 = 3
};

TEST(CarrierPrefix, PicksTheElementAtOnePlusRModNCountingFromOne) {
  for (const Case& c : kCases) {
    EXPECT_STREQ(PickCarrierPrefix(c.carrier, c.r), c.prefix) << "carrier " << c.carrier << ", r " << c.r;
  }
}

TEST(CarrierPrefix, ListsHoldEachCarriersPrefixesInOrder) {
  auto joined = [](int carrier) {
    std::string all;
    for (const char* prefix : CarrierPrefixes(carrier)) all += std::string(prefix) + " ";
    return all;
  };
  EXPECT_EQ(joined(0), "134 135 136 137 138 139 147 150 151 152 157 158 159 178 182 183 184 187 188 ");
  EXPECT_EQ(joined(1), "130 131 132 155 156 185 186 145 176 ");
  EXPECT_EQ(joined(2), "133 153 177 180 181 189 ");
  EXPECT_EQ(joined(7), joined(2));
}

}  // namespace
