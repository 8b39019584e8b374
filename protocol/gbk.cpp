// The GBK codec's conversions over whole texts; the per-character rules are
// in gbk.h. Decoding copies runs of ASCII eight bytes at a time, since
// protocol text is mostly ASCII around its Chinese strings.
#include "protocol/gbk.h"

#include <cstdint>
#include <cstring>

#include "protocol/cp936_table.inc"

namespace {

// Top bit of each of eight bytes; a word that has none of them set is pure ASCII, whatever the
// byte order.
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

struct EncodeTable {
  unsigned short codes[0x10000] = {};
  EncodeTable() {
    for (unsigned c = 1; c < 0x80; c++) codes[c] = static_cast<unsigned short>(c);
    // Set before the pairs are read, so the single byte keeps U+20AC even if a pair maps to it
    // too.
    codes[0x20AC] = 0x80;
    for (int lead = 0; lead < kCp936Leads; lead++) {
      for (int trail = 0; trail < kCp936Trails; trail++) {
        unsigned short c = kCp936Pairs[lead][trail];
        // Zero entries are skipped, and where two pairs give the same character the lower one, met
        // first, stays. Lead index 0 with trail index 1 gives 0x8141.
        if (c && !codes[c]) codes[c] = static_cast<unsigned short>(((lead + 0x81) << 8) | (trail + 0x40));
      }
    }
  }
};

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

const unsigned short* GbkEncodeTable() {
  static const EncodeTable table;
  return table.codes;
}

std::size_t DecodeGbk(std::string_view bytes, char16_t* out) {
  char16_t* o = out;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  while (p < end) {
    while (end - p >= 8) {
      std::uint64_t word;
      // Copied rather than read through a cast pointer, since p may stand at any alignment.
      std::memcpy(&word, p, 8);
      // The loop below then decodes one character and tries eight bytes again, so a lead byte at
      // offset 3 costs three single ASCII steps first.
      if (word & kHighBits) break;
      for (int i = 0; i < 8; i++) o[i] = p[i];
      o += 8;
      p += 8;
    }
    // The ASCII run may have used up the text, and DecodeGbkChar needs p < end.
    if (p == end) break;
    *o++ = DecodeGbkChar(p, end);
  }
  return static_cast<std::size_t>(o - out);
}

std::u16string GbkToUnicode(std::string_view bytes) {
  std::u16string out;
  out.resize(bytes.size());  // never more characters than bytes
  out.resize(DecodeGbk(bytes, out.data()));
  return out;
}

void AppendGbk(std::string& out, std::u16string_view text) {
  const unsigned short* table = GbkEncodeTable();
  std::size_t start = out.size();
  out.resize(start + text.size() * 2);  // at most two bytes a unit
  char* o = out.data() + start;
  const char16_t* p = text.data();
  const char16_t* end = p + text.size();
  while (p < end) {
    char16_t c = *p++;
    if (c < 0x80) {
      *o++ = static_cast<char>(c);
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      // One "?" for a character outside the BMP, as for a lone surrogate.
      if (IsHighSurrogate(c) && p < end && IsLowSurrogate(*p)) p++;
      *o++ = '?';
    } else {
      // U+0000 took the ASCII branch, so 0 here can only mean that the code page lacks the
      // character.
      unsigned code = table[c];
      if (code >= 0x100) {
        *o++ = static_cast<char>(code >> 8);
        *o++ = static_cast<char>(code & 0xFF);
      } else {
        *o++ = code ? static_cast<char>(code) : '?';
      }
    }
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
}

std::string UnicodeToGbk(std::u16string_view text) {
  std::string out;
  AppendGbk(out, text);
  return out;
}

std::vector<std::string> SplitGbk(std::string_view text, std::string_view separator) {
  std::size_t total = 0;
  return SplitGbk(text, separator, static_cast<std::size_t>(-1), total);
}

std::vector<std::string> SplitGbk(std::string_view text, std::string_view separator, std::size_t maxPieces,
                                  std::size_t& total) {
  std::vector<std::string> pieces;
  total = 0;
  auto take = [&](const unsigned char* from, const unsigned char* to) {
    if (total++ < maxPieces) pieces.emplace_back(reinterpret_cast<const char*>(from), static_cast<std::size_t>(to - from));
  };
  const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = begin + text.size();
  if (separator.empty()) {
    if (!text.empty()) take(begin, end);
    return pieces;
  }
  const unsigned char* pieceStart = begin;
  const unsigned char* p = begin;
  while (p < end) {
    if (static_cast<std::size_t>(end - p) >= separator.size() &&
        std::memcmp(p, separator.data(), separator.size()) == 0) {
      take(pieceStart, p);
      p += separator.size();
      pieceStart = p;
    } else {
      p += GbkCharLength(p, end);
    }
  }
  if (pieceStart < end) take(pieceStart, end);
  return pieces;
}

std::size_t GbkCutPoint(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text.size();
  const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = begin + text.size();
  const unsigned char* p = begin;
  while (p < end) {
    std::size_t length = GbkCharLength(p, end);
    if (static_cast<std::size_t>(p - begin) + length > maxBytes) break;
    p += length;
  }
  return static_cast<std::size_t>(p - begin);
}
