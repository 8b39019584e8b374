// The portable protocol code as the mingw build compiles it, checked against
// Windows itself: the GBK codec against code page 936 of the system, and the
// number text of JsonMessage (to_chars/from_chars of this runtime) also under
// a locale whose decimal point is a comma.
#include <windows.h>

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "protocol/gbk.h"
#include "protocol/json_message.h"

namespace {

TEST(ProtocolPlatform, CodecAgreesWithTheSystemOnEveryCharacter) {
  ASSERT_EQ(GetACP(), 936u);
  int checked = 0;
  for (int lead = 0x81; lead <= 0xfe; lead++) {
    for (int trail = 0x40; trail <= 0xfe; trail++) {
      if (trail == 0x7f) continue;
      char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      wchar_t wide[4] = {};
      int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes, 2, wide, 4);
      std::u16string ours = GbkToUnicode(std::string(bytes, 2));
      ASSERT_EQ(n, 1) << std::hex << lead << trail;
      ASSERT_EQ(ours, std::u16string(1, static_cast<char16_t>(wide[0]))) << std::hex << lead << trail;
      char back[4] = {};
      BOOL usedDefault = FALSE;
      int m = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, 1, back, 4, nullptr, &usedDefault);
      ASSERT_EQ(UnicodeToGbk(ours), std::string(back, m)) << std::hex << lead << trail;
      checked++;
    }
  }
  EXPECT_EQ(checked, 126 * 190);
  wchar_t euro = 0x20ac;
  char euroByte = 0;
  WideCharToMultiByte(CP_ACP, 0, &euro, 1, &euroByte, 1, nullptr, nullptr);
  EXPECT_EQ(UnicodeToGbk(u"\u20ac"), std::string(1, euroByte));
}

struct NumberCase {
  const char* json;
  const char* text;
};

constexpr NumberCase kNumbers[] = {
    {"1e20", "100000000000000000000"},
    {"1e21", "1e+21"},
    {"1e-6", "0.000001"},
    {"1e-7", "1e-7"},
    {"-0", "0"},
    {"123456789012345680000", "123456789012345680000"},
    {"0.30000000000000004", "0.30000000000000004"},
    {"5e-324", "5e-324"},
    {"12.50", "12.5"},
    {"13800138000", "13800138000"},
    {"-3.25e2", "-325"},
    {"1.7976931348623157e308", "1.7976931348623157e+308"},
};

void ExpectNumbers() {
  for (const auto& c : kNumbers) {
    JsonMessage m;
    ASSERT_TRUE(m.Parse(std::string("{\"n\":") + c.json + ",\"s\":\"" + c.json + "\"}")) << c.json;
    EXPECT_EQ(m.GetMemberText("n"), c.text) << c.json;
    EXPECT_EQ(m.Stringify(), std::string("{\"n\":") + c.text + ",\"s\":\"" + c.json + "\"}");
    JsonMessage back;
    back.SetNumber("n", m.GetNumber("s"));
    EXPECT_EQ(back.GetMemberText("n"), c.text) << c.json;
  }
  JsonMessage sum;
  sum.SetNumber("n", 0.1 + 0.2);
  EXPECT_EQ(sum.Stringify(), "{\"n\":0.30000000000000004}");
  EXPECT_EQ(sum.GetNumber("n"), 0.1 + 0.2);
}

TEST(ProtocolPlatform, NumbersInTheCLocale) { ExpectNumbers(); }

TEST(ProtocolPlatform, NumbersWhateverTheLocale) {
  const char* before = std::setlocale(LC_ALL, nullptr);
  std::string saved = before ? before : "C";
  ASSERT_NE(std::setlocale(LC_ALL, "German_Germany.1252"), nullptr);
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  ExpectNumbers();
  std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace
