// Server texts made fit for the log and for an information box: control
// bytes never reach the log as themselves, cuts fall on characters, and a
// box of any size stays a few short lines.
#include "protocol/server_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

TEST(ServerText, ControlBytesBecomeSpacesAndLongTextsAreCutForTheLog) {
  struct Case {
    std::string text, logged;
  } cases[] = {
      {"验证码1234", "验证码1234"},
      {"a\r\n[上午 01:02:03]->[登陆成功]", "a  [上午 01:02:03]->[登陆成功]"},
      {std::string("\x1b[31m\a\x7f\t", 8) + "x", " [31m   x"},
      {std::string(1024, 'x'), std::string(1024, 'x')},
      {std::string(1025, 'x'), std::string(1024, 'x') + "…"},
      // 汉 would take bytes 1024 and 1025: the cut comes before it.
      {std::string(1023, 'x') + "汉", std::string(1023, 'x') + "…"},
      {std::string(1022, 'x') + "汉", std::string(1022, 'x') + "汉"},
  };
  for (const Case& c : cases) EXPECT_EQ(TextForLog(c.text), c.logged) << c.text.substr(0, 40);
}

std::string Lines(std::initializer_list<std::string> lines) {
  std::string all;
  for (const std::string& line : lines) all += (all.size() || &line != lines.begin() ? "\n" : "") + line;
  return all;
}

TEST(ServerText, ABoxShowsAFewShortLinesOfTheStartOfTheText) {
  const std::string row(64, 'a');
  struct Case {
    const char* what;
    std::string text, shown;
  } cases[] = {
      {"short", "hello", "hello"},
      {"empty", "", ""},
      {"own breaks kept", "a\r\nb\nc\rd", Lines({"a", "b", "c", "d"})},
      {"empty lines kept", "a\r\n\r\nb", Lines({"a", "", "b"})},
      {"break at the end opens no line", "a\r\n", "a"},
      {"other control bytes", "a\tb\x1b", "a b "},
      {"one long line broken", row + row + "b", Lines({row, row, "b"})},
      // A double-byte character never straddles a break: 63 bytes, then 汉.
      {"broken at a character", std::string(63, 'a') + "汉", Lines({std::string(63, 'a'), "汉"})},
      {"sixteen lines fit", std::string(16 * 64, 'a'),
       Lines({row, row, row, row, row, row, row, row, row, row, row, row, row, row, row, row})},
      {"one byte more is cut", std::string(16 * 64 + 1, 'a'),
       Lines({row, row, row, row, row, row, row, row, row, row, row, row, row, row, row, row, "…（共 1025 字节）"})},
  };
  for (const Case& c : cases) EXPECT_EQ(TextForBox(c.text), c.shown) << c.what;
}

TEST(ServerText, FourMegabytesMakeABoxOfSixteenLinesAndItsSize) {
  for (const std::string& text : {std::string(4u << 20, 'x'), [] {
         std::string lines;
         while (lines.size() < (4u << 20)) lines += "{\"code\":1}\r\n";
         return lines;
       }()}) {
    std::string shown = TextForBox(text);
    size_t lines = 1, longest = 0, current = 0;
    for (char c : shown) {
      if (c == '\n') {
        ++lines;
        current = 0;
      } else {
        longest = std::max(longest, ++current);
      }
    }
    EXPECT_EQ(lines, 17u);
    EXPECT_LE(longest, 64u);
    EXPECT_EQ(shown.compare(0, 10, text, 0, 10), 0) << "the box starts with the text";
    EXPECT_NE(shown.find("…（共 " + std::to_string(text.size()) + " 字节）"), std::string::npos);
  }
}

}  // namespace
