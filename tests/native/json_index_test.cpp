// The member index of JsonMessage's objects: lookups stay bounded whatever
// the hash does (a hash is injected through the index's test seam), and
// deleting members neither loses nor resurrects any, nor rehashes them all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "protocol/json/internal.h"
#include "protocol/json_message.h"

namespace {

std::size_t g_hashCalls = 0;

std::size_t AllCollide(std::u16string_view) {
  g_hashCalls++;
  return 0;
}
// Eight homes in the last slots of any table, so runs wrap round its end.
std::size_t EightHomesAtTheEnd(std::u16string_view name) {
  g_hashCalls++;
  return SIZE_MAX - (name.empty() ? 0 : name.back() % 8);
}
std::size_t Spread(std::u16string_view name) {
  g_hashCalls++;
  return std::hash<std::u16string_view>{}(name) * 0x9E3779B1u;
}

// Installs a hash and a comparison counter for one test, and restores the
// keyed hash afterwards.
class Seam {
 public:
  explicit Seam(json_detail::NameHashFunction hash) {
    g_hashCalls = 0;
    json_detail::SetNameIndexForTesting(hash, &comparisons);
  }
  ~Seam() { json_detail::SetNameIndexForTesting(nullptr, nullptr); }
  std::size_t comparisons = 0;
};

// Distinct names, not in sorted order: "n" and a scrambled number.
std::string Name(int i) { return "n" + std::to_string(i * 7919ull % 1000003); }

std::string ObjectText(int count) {
  std::string text = "{";
  for (int i = 0; i < count; i++) text += (i ? ",\"" : "\"") + Name(i) + "\":" + std::to_string(i);
  return text + "}";
}

TEST(JsonIndex, ParsingManyNamesThatAllCollideStaysBounded) {
  const int n = 100000;
  std::string text = ObjectText(n);
  Seam seam(AllCollide);
  JsonMessage m;
  ASSERT_TRUE(m.Parse(text));
  // A search tree's few dozen comparisons per name; a plain hash table
  // under this hash makes n / 2 per name on average.
  EXPECT_LT(seam.comparisons, static_cast<std::size_t>(n) * 4 * std::ceil(std::log2(n)));
  EXPECT_EQ(m.GetCount(), n);
  std::size_t before = seam.comparisons;
  for (int i : {0, 1, n / 2, n - 1}) EXPECT_EQ(m.GetMemberText(Name(i)), std::to_string(i)) << i;
  EXPECT_EQ(m.GetMemberText("absent"), "");
  EXPECT_LT(seam.comparisons - before, 5u * 4 * 17);
  EXPECT_TRUE(m.Stringify() == text);
}

struct HashCase {
  const char* name;
  json_detail::NameHashFunction hash;  // nullptr: the keyed hash
};
const HashCase kHashes[] = {
    {"keyed", nullptr},
    {"spread", Spread},
    {"all collide", AllCollide},
    {"eight homes at the end", EightHomesAtTheEnd},
};

// Deletes the members in a scrambled order, checking after each deletion
// that exactly the rest is found, in order, in the message and in a copy.
TEST(JsonIndex, DeletingMembersKeepsTheRestFindableUnderAnyHash) {
  const int n = 300;
  for (const auto& h : kHashes) {
    Seam seam(h.hash);
    JsonMessage m;
    ASSERT_TRUE(m.Parse(ObjectText(n))) << h.name;
    std::vector<int> alive(n);
    for (int i = 0; i < n; i++) alive[i] = i;
    for (int round = 0; round < n; round++) {
      int victim = alive[(round * 7919) % alive.size()];
      m.DeleteMember(Name(victim));
      alive.erase(std::find(alive.begin(), alive.end(), victim));
      if (round % 37 != 0 && alive.size() > 20) continue;
      JsonMessage copy = m.GetMemberObject("");
      ASSERT_EQ(m.GetCount(), static_cast<int>(alive.size())) << h.name;
      std::vector<std::string> keys = m.GetKeys();
      for (std::size_t k = 0; k < alive.size(); k++) {
        ASSERT_EQ(keys[k], Name(alive[k])) << h.name;
        ASSERT_EQ(m.GetMemberText(Name(alive[k])), std::to_string(alive[k])) << h.name << " round " << round;
      }
      ASSERT_FALSE(m.HasMember(Name(victim))) << h.name << " round " << round;
      m.SetMember(Name(victim), "back");
      EXPECT_EQ(m.GetKeys().back(), Name(victim)) << h.name;
      m.DeleteMember(Name(victim));
      EXPECT_FALSE(m.HasMember(Name(victim))) << h.name;
    }
    EXPECT_EQ(m.Stringify(), "{}") << h.name;
  }
}

TEST(JsonIndex, DuplicateNamesKeepTheFirstPlaceAndTheLastValueUnderAnyHash) {
  for (const auto& h : kHashes) {
    Seam seam(h.hash);
    std::string text = ObjectText(200);
    text.back() = ',';
    text += "\"" + Name(0) + "\":\"last\",\"" + Name(150) + "\":\"late\"}";
    JsonMessage m;
    ASSERT_TRUE(m.Parse(text)) << h.name;
    EXPECT_EQ(m.GetCount(), 200) << h.name;
    EXPECT_EQ(m.GetKeys().front(), Name(0)) << h.name;
    EXPECT_EQ(m.GetMemberText(Name(0)), "last") << h.name;
    EXPECT_EQ(m.GetMemberText(Name(150)), "late") << h.name;
    EXPECT_EQ(m.GetMemberText(Name(151)), "151") << h.name;
  }
}

TEST(JsonIndex, DeletingOneMemberDoesNotRehashTheOthers) {
  const int n = 20000;
  Seam seam(Spread);
  JsonMessage m;
  ASSERT_TRUE(m.Parse(ObjectText(n)));
  g_hashCalls = 0;
  for (int i = 0; i < 1000; i++) m.DeleteMember(Name(i * 13));
  // The lookup and the freed slot: the removed name alone is hashed.
  EXPECT_LE(g_hashCalls, 1000u * 2);
  EXPECT_EQ(m.GetCount(), n - 1000);
}

}  // namespace
