// JsonMessage in the Windows program's own conditions: a main thread with the
// default stack, and texts as large as the biggest pack (0x3FFFFF bytes).
// Deep nesting must be refused or handled without running out of stack.
#include <gtest/gtest.h>

#include <string>

#include "protocol/json_message.h"

namespace {

constexpr std::size_t kMaxPack = 0x3FFFFF;

std::string Nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonDepth, APackFullOfOpeningBracketsIsRefused) {
  JsonMessage m;
  EXPECT_FALSE(m.Parse(std::string(kMaxPack, '[')));
  EXPECT_EQ(m.Stringify(), "null");
}

TEST(JsonDepth, ADeepBalancedPackIsRefused) {
  JsonMessage m;
  EXPECT_FALSE(m.Parse(Nested(kMaxPack / 2)));
  std::string objects;
  for (std::size_t i = 0; i < kMaxPack / 6; i++) objects += "{\"a\":";
  objects += "1" + std::string(kMaxPack / 6, '}');
  EXPECT_FALSE(m.Parse(objects));
  m.Init();
  m.SetMemberRaw("a", Nested(kMaxPack / 2));
  m.SetMember("b", std::string(kMaxPack, '['), true);
  EXPECT_EQ(m.Stringify(), "{}");
  m.ArrayAppend(Nested(kMaxPack / 2), "", true);  // the root becomes an array, and stays empty
  EXPECT_EQ(m.Stringify(), "[]");
}

TEST(JsonDepth, TheDeepestAcceptedTreeIsWrittenCopiedAndFreed) {
  const int limit = JsonMessage::kMaxDepth;
  for (int round = 0; round < 3; round++) {
    JsonMessage m;
    ASSERT_TRUE(m.Parse(Nested(limit)));
    JsonMessage copy = m.GetMemberObject("[0]");
    EXPECT_EQ(copy.Stringify(), Nested(limit - 1));
    EXPECT_EQ(m.Stringify(), Nested(limit));
    EXPECT_FALSE(m.Parse(Nested(limit + 1)));
  }
}

TEST(JsonDepth, AWideFlatPackParses) {
  std::string wide = "[";
  while (wide.size() < kMaxPack - 4) wide += "[],";
  wide += "[]]";
  JsonMessage m;
  ASSERT_TRUE(m.Parse(wide));
  EXPECT_EQ(m.Stringify(), wide);
}

}  // namespace
