// The GBK codec against its rules, as a table of byte sequences and the
// characters they stand for, plus round trips over the whole code page.
#include "protocol/gbk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct DecodeCase {
  const char* what;
  std::string bytes;
  std::u16string text;
};

TEST(Gbk, DecodesByTheRules) {
  const DecodeCase cases[] = {
      {"ASCII", "a\"\\[]{}\x7f", u"a\"\\[]{}\x7f"},
      {"double-byte characters", "\xb5\xc7\xc2\xbd\xb3\xc9\xb9\xa6", u"登陆成功"},
      {"trail byte 5C is no backslash", "\x81\x5c", u"乗"},
      {"trail byte 5B is no bracket", "\x81\x5b", u"乕"},
      {"lowest and highest pair", "\x81\x40\xfe\xfe", u"\u4e02\ue4c5"},
      {"user-defined area AAA1", "\xaa\xa1", u"\ue000"},
      {"user-defined area A140", "\xa1\x40", u"\ue4c6"},
      {"lead before a quotation mark", "\xac\x22", u"?\""},
      {"lead before a control", "\xb5\x0a", u"?\n"},
      {"lead before 7F", "\xb5\x7f", u"?\x7f"},
      {"lead before FF", "\xb5\xff", u"??"},
      {"lead at the end", "ab\xb5", u"ab?"},
      {"a lead byte serves as trail", "\xb5\xb5\xc7", u"\u6863?"},
      {"0x80 is the euro sign", "\x80", u"\u20ac"},
      {"0xFF is no lead", "\xff\x40", u"?@"},
      {"zero byte kept", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
      {"empty", "", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(GbkToUnicode(c.bytes), c.text) << c.what;
}

struct EncodeCase {
  const char* what;
  std::u16string text;
  std::string bytes;
};

TEST(Gbk, EncodesEveryCharacterItCannotHoldAsOneQuestionMark) {
  const EncodeCase cases[] = {
      {"Chinese", u"密码错误", "\xc3\xdc\xc2\xeb\xb4\xed\xce\xf3"},
      {"euro sign is 0x80", u"\u20ac", "\x80"},
      {"private use", u"\ue000\ue864", "\xaa\xa1\xfe\xa0"},
      {"outside the BMP", u"a\U0001F600b", "a?b"},
      {"lone high surrogate", u"a\xd83d" u"b", "a?b"},
      {"lone low surrogate", u"\xde00", "?"},
      {"not in the code page", u"\u00c0\u0e01\uf8f5\ufffd", "????"},
      {"zero kept", std::u16string(u"\0", 1), std::string("\0", 1)},
  };
  for (const auto& c : cases) EXPECT_EQ(UnicodeToGbk(c.text), c.bytes) << c.what;
}

TEST(Gbk, EveryPairRoundTrips) {
  int pairs = 0;
  for (int lead = 0x81; lead <= 0xfe; lead++) {
    for (int trail = 0x40; trail <= 0xfe; trail++) {
      if (trail == 0x7f) continue;
      std::string bytes{static_cast<char>(lead), static_cast<char>(trail)};
      std::u16string text = GbkToUnicode(bytes);
      ASSERT_EQ(text.size(), 1u) << std::hex << lead << trail;
      ASSERT_NE(text[0], u'?') << std::hex << lead << trail;
      ASSERT_EQ(UnicodeToGbk(text), bytes) << std::hex << lead << trail;
      pairs++;
    }
  }
  EXPECT_EQ(pairs, 126 * 190);
}

TEST(Gbk, EncodingIsTheInverseOfDecoding) {
  // Every BMP character either has bytes that decode back to it or is "?".
  for (unsigned c = 1; c < 0x10000; c++) {
    if (c >= 0xd800 && c <= 0xdfff) continue;
    std::u16string text(1, static_cast<char16_t>(c));
    std::string bytes = UnicodeToGbk(text);
    if (bytes == "?" && c != '?') continue;
    ASSERT_EQ(GbkToUnicode(bytes), text) << std::hex << c;
  }
}

TEST(Gbk, CharacterLengthFollowsTheDecoder) {
  const std::string bytes = "a\x81\x5c\xac\x22\xff\x80\xb5";
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  std::string lengths;
  while (p < end) {
    std::size_t n = GbkCharLength(p, end);
    const unsigned char* q = p;
    DecodeGbkChar(q, end);
    ASSERT_EQ(static_cast<std::size_t>(q - p), n);
    lengths += static_cast<char>('0' + n);
    p += n;
  }
  EXPECT_EQ(lengths, "1211111");
}

TEST(Gbk, SplitsAtSeparatorsThatStartOnACharacter) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> pieces;
  };
  const Case cases[] = {
      {"three pieces", "1001[-]name[-]kind", {"1001", "name", "kind"}},
      {"empty piece between two", "1004[-][-]kind", {"1004", "", "kind"}},
      {"empty remainder is no piece", "1[-]2[-]", {"1", "2"}},
      {"leading separator", "[-]x", {"", "x"}},
      {"no separator", "abc", {"abc"}},
      {"nothing", "", {}},
      {"only a separator", "[-]", {""}},
      // 0x81 0x5B is one character whose second byte is "[": the "[-]" after
      // its lead byte is no separator.
      {"trail byte 0x5B", "1003[-]\x81[-]x[-]kind", {"1003", "\x81[-]x", "kind"}},
      {"lead byte at the end", "a[-]\x81", {"a", "\x81"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitGbk(c.text, "[-]"), c.pieces) << c.what;
}

// A bounded split keeps the first pieces and counts the rest as the whole
// split would, empty pieces and a lead byte before a separator included.
TEST(Gbk, ABoundedSplitKeepsTheFirstPiecesAndCountsAll) {
  struct Case {
    std::string text;
    size_t max;
    std::vector<std::string> pieces;
    size_t total;
  };
  const Case cases[] = {
      {"a[*][*]b", 2, {"a", ""}, 3},
      {"a[*][*]b", 3, {"a", "", "b"}, 3},
      {"a[*]b[*]", 1, {"a"}, 2},
      {"[*][*][*]", 0, {}, 3},
      {"x[*]\x81[*]y[*]z", 1, {"x"}, 3},
      {"", 5, {}, 0},
  };
  for (const Case& c : cases) {
    size_t total = 99;
    EXPECT_EQ(SplitGbk(c.text, "[*]", c.max, total), c.pieces) << c.text << " max " << c.max;
    EXPECT_EQ(total, c.total) << c.text;
    EXPECT_EQ(SplitGbk(c.text, "[*]").size(), c.total) << c.text;
  }
}

TEST(Gbk, CutPointsFallOnCharacterBoundaries) {
  const std::string text = "ab\xBA\xBA" "c";  // a, b, 汉, c
  const size_t expected[] = {0, 1, 2, 2, 4, 5, 5};
  for (size_t max = 0; max < 7; ++max) EXPECT_EQ(GbkCutPoint(text, max), expected[max]) << max;
  EXPECT_EQ(GbkCutPoint("\x81", 0), 0u);
  EXPECT_EQ(GbkCutPoint("a\x81", 1), 1u);  // a lead byte alone at the end is one character
  EXPECT_EQ(GbkCutPoint("a\x81", 2), 2u);
}

}  // namespace
