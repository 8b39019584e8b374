// The skin file parser: the 33 skins the program ships, and a table of
// malformed files, each built from a good one, that must all be refused.
// Under AddressSanitizer every file is an exact heap copy, so a read past
// its end fails the test.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "skinengine/skin_file.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A file that can't be opened gives an empty vector rather than an error, so each caller has to
// catch that itself, by parsing the result or testing empty().
Bytes ShippedSkin(int number) {
  char path[512];
  std::snprintf(path, sizeof path, "%s/resources/skins/skin%02d.she", MOSUN_SOURCE_DIR, number);
  Bytes bytes;
  if (FILE* f = std::fopen(path, "rb")) {
    // An int, because fgetc returns EOF outside the range of a byte; in a char, a 0xFF byte in the
    // skin could pass for the end of the file.
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<unsigned char>(c));
    std::fclose(f);
  }
  return bytes;
}

// Parses an exact-size heap copy.
bool Parse(const Bytes& bytes, Skin& skin) {
  std::unique_ptr<unsigned char[]> copy(new unsigned char[bytes.size() ? bytes.size() : 1]);
  std::copy(bytes.begin(), bytes.end(), copy.get());
  // An empty input goes in as a null pointer with size 0, so the spare byte allocated above is
  // never offered to the parser.
  return ParseSkin(bytes.empty() ? nullptr : copy.get(), bytes.size(), skin);
}

// Low byte first: -41 cast to unsigned ends in 0xFFD7 and is stored as D7 FF. Bits above 16 are
// dropped, and both bytes must already exist, since operator[] does not grow the vector.
void Put16(Bytes& b, size_t at, unsigned v) {
  b[at] = v & 0xFF;
  b[at + 1] = (v >> 8) & 0xFF;
}
void Put32(Bytes& b, size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = (v >> (8 * i)) & 0xFF;
}
// Makes the size and checksum fields true again after a change, so that the
// check under test is the one that refuses the file.
void Reseal(Bytes& b) {
  // The checksum covers byte 16 to the end, so neither field written here is part of it. Needs at
  // least 16 bytes, or the subtraction below wraps round.
  Put32(b, 8, static_cast<std::uint32_t>(b.size()));
  Put32(b, 12, SkinChecksum(b.data() + 16, b.size() - 16));
}

TEST(SkinFile, EveryShippedSkinParsesAndAllDiffer) {
  // Sets drop duplicates, so two identical files, or two skins sharing a name, would leave 32
  // entries instead of 33.
  std::set<Bytes> files;
  std::set<std::string> names;
  for (int number = 1; number <= 33; ++number) {
    Bytes bytes = ShippedSkin(number);
    Skin skin;
    // ASSERT, not EXPECT: the next check reads the first four bytes, which an absent file would
    // not have.
    ASSERT_TRUE(Parse(bytes, skin)) << number;
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), ".SHE");
    files.insert(bytes);
    names.insert(skin.name);
  }
  EXPECT_EQ(files.size(), 33u);
  EXPECT_EQ(names.size(), 33u);
  Skin program;
  ASSERT_TRUE(Parse(ShippedSkin(30), program));
  EXPECT_EQ(program.name, "Falcon Teal");
}

TEST(SkinFile, RefusesEveryMalformedFile) {
  const Bytes good = ShippedSkin(30);
  ASSERT_FALSE(good.empty());
  // Offsets follow the file's layout: header, 4 bytes a colour, 2 bytes a metric, then the name up
  // to the end.
  const size_t colours = kSkinHeaderSize;
  const size_t metrics = colours + 4 * kSkinColourCount;
  const size_t name = metrics + 2 * kSkinMetricCount;
  struct Case {
    const char* what;
    // Edits one copy of the good file in place. Cases that leave out Reseal either test the size
    // or checksum field itself or change the magic, which the checksum does not cover.
    std::function<void(Bytes&)> change;
  } cases[] = {
      {"bad magic", [](Bytes& b) { b[0] = 'X'; }},
      {"version 2", [](Bytes& b) { b[4] = 2; Reseal(b); }},
      {"header size 31", [](Bytes& b) { b[6] = 31; Reseal(b); }},
      {"size field one short", [](Bytes& b) { Put32(b, 8, static_cast<std::uint32_t>(b.size() - 1)); }},
      {"size field near 4 GB", [](Bytes& b) { Put32(b, 8, 0xFFFFFFFFu); }},
      {"checksum off by one", [](Bytes& b) { b[12] ^= 1; }},
      {"a colour changed under the checksum", [](Bytes& b) { b[40] ^= 0x10; }},
      {"reserved byte set", [](Bytes& b) { b[30] = 1; Reseal(b); }},
      {"too few colours", [](Bytes& b) { Put16(b, 16, kSkinColourCount - 1); Reseal(b); }},
      {"65535 colours", [](Bytes& b) { Put16(b, 16, 0xFFFF); Reseal(b); }},
      {"too few metrics", [](Bytes& b) { Put16(b, 18, kSkinMetricCount - 1); Reseal(b); }},
      {"65535 metrics", [](Bytes& b) { Put16(b, 18, 0xFFFF); Reseal(b); }},
      {"no name", [](Bytes& b) { Put16(b, 20, 0); Reseal(b); }},
      {"name longer than the file", [](Bytes& b) { Put16(b, 20, 63); Reseal(b); }},
      {"a colour with a top byte", [&](Bytes& b) { b[colours + 3] = 1; Reseal(b); }},
      {"corner radius 13", [&](Bytes& b) { Put16(b, metrics, 13); Reseal(b); }},
      {"border width 0", [&](Bytes& b) { Put16(b, metrics + 2, 0); Reseal(b); }},
      {"gradient -41", [&](Bytes& b) { Put16(b, metrics + 4, static_cast<unsigned>(-41)); Reseal(b); }},
      {"a control character in the name", [&](Bytes& b) { b[name] = '\n'; Reseal(b); }},
      {"a GBK byte in the name", [&](Bytes& b) { b[name] = 0xB0; Reseal(b); }},
      {"one byte more", [](Bytes& b) { b.push_back(0); }},
      {"one byte more, resealed", [](Bytes& b) { b.push_back('x'); Reseal(b); }},
  };
  for (const Case& c : cases) {
    Bytes bad = good;
    c.change(bad);
    Skin skin;
    // A marker that shows whether a refused file still wrote to the caller's skin name.
    skin.name = "untouched";
    EXPECT_FALSE(Parse(bad, skin)) << c.what;
    EXPECT_EQ(skin.name, "untouched") << c.what;
  }
  // Tries every proper prefix, from no bytes to one short of the whole; the size field, where it
  // survives the cut, still gives the full length.
  for (size_t length = 0; length < good.size(); ++length) {
    Skin skin;
    EXPECT_FALSE(Parse(Bytes(good.begin(), good.begin() + length), skin)) << "cut to " << length;
  }
  Skin skin;
  EXPECT_FALSE(ParseSkin(nullptr, 0, skin));
  // A null pointer with a nonzero size must be refused before any byte is read.
  EXPECT_FALSE(ParseSkin(nullptr, good.size(), skin));
}

TEST(SkinFile, ReadsPastColoursAndMetricsItDoesNotKnow) {
  // A later skin with one colour and one metric more still gives this
  // engine its own roles.
  Bytes good = ShippedSkin(30);
  Skin expected;
  ASSERT_TRUE(Parse(good, expected));
  size_t metrics = kSkinHeaderSize + 4 * kSkinColourCount;
  // The pieces are appended in file order, so the extra colour has to go in before the metrics and
  // the extra metric before the name.
  Bytes later(good.begin(), good.begin() + metrics);
  later.insert(later.end(), {0x11, 0x22, 0x33, 0x00});
  later.insert(later.end(), good.begin() + metrics, good.begin() + metrics + 2 * kSkinMetricCount);
  later.insert(later.end(), {0x99, 0x7F});  // out of any known range: unknown, so not checked
  later.insert(later.end(), expected.name.begin(), expected.name.end());
  // With the raised counts, metrics start 4 bytes later and the name 6 bytes later. Both counts
  // lie in the checksummed part, so they are set before Reseal.
  Put16(later, 16, kSkinColourCount + 1);
  Put16(later, 18, kSkinMetricCount + 1);
  Reseal(later);
  Skin skin;
  ASSERT_TRUE(Parse(later, skin));
  EXPECT_EQ(skin.colours, expected.colours);
  // A parser that located metrics by its own colour count would take the extra colour's bytes 11
  // 22 as the first metric, 0x2211.
  EXPECT_EQ(skin.metrics, expected.metrics);
  EXPECT_EQ(skin.name, expected.name);
}

}  // namespace
