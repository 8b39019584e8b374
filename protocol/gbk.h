// The client's one GBK codec: code page 936 as Windows has it, driven by the
// table in cp936_table.inc (made by tools/gen_cp936_table.py), the same on
// every build so that a text converts alike on Windows and in native tests.
//
// Bytes to characters:
//   00-7F          the ASCII character
//   80             the euro sign U+20AC
//   81-FE + trail  the pair's character (trail 40-7E or 80-FE; every such pair is one)
//   81-FE alone    "?" when the next byte is no trail byte (or there is none);
//                  that next byte is then read on its own
//   FF             "?"
// Characters to bytes: the inverse of that table; every character the code
// page cannot hold is one "?", a character outside the BMP (a surrogate pair)
// and a lone surrogate included.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

constexpr int kCp936Leads = 126;   // 0x81-0xFE
constexpr int kCp936Trails = 191;  // 0x40-0xFE, 0x7F being none
extern const unsigned short kCp936Pairs[kCp936Leads][kCp936Trails];

inline bool IsGbkLead(unsigned char b) { return static_cast<unsigned>(b - 0x81) < 0x7Eu; }
inline bool IsGbkTrail(unsigned char b) { return static_cast<unsigned>(b - 0x40) < 0xBFu && b != 0x7F; }

// Reads one character at p (p < end) and moves p past it.
inline char16_t DecodeGbkChar(const unsigned char*& p, const unsigned char* end) {
  unsigned char b = *p++;
  if (b < 0x80) return b;
  if (IsGbkLead(b) && p != end && IsGbkTrail(*p)) return kCp936Pairs[b - 0x81][*p++ - 0x40];
  return b == 0x80 ? u'\u20AC' : u'?';
}

// Length in bytes (1 or 2) of the character that starts at p (p < end).
inline std::size_t GbkCharLength(const unsigned char* p, const unsigned char* end) {
  return IsGbkLead(p[0]) && p + 1 < end && IsGbkTrail(p[1]) ? 2 : 1;
}

// Splits at every occurrence of the separator that starts on a character
// boundary (never at the second byte of a double-byte character). Every piece
// before a separator counts, the empty ones too; the piece after the last
// one only when it is not empty.
std::vector<std::string> SplitGbk(std::string_view text, std::string_view separator);
// The same, keeping at most maxPieces pieces; total receives how many pieces
// the whole text holds, so that a caller can say how many were left out.
// Pieces past the bound are counted, never copied.
std::vector<std::string> SplitGbk(std::string_view text, std::string_view separator, std::size_t maxPieces,
                                  std::size_t& total);

// Where a cut of at most maxBytes bytes ends: the largest character boundary
// at or below it (never between the bytes of a double-byte character).
std::size_t GbkCutPoint(std::string_view text, std::size_t maxBytes);

std::u16string GbkToUnicode(std::string_view bytes);
// Decodes into out, which has room for bytes.size() units (never more are
// needed); returns the number written.
std::size_t DecodeGbk(std::string_view bytes, char16_t* out);
std::string UnicodeToGbk(std::u16string_view text);

// Appends the GBK bytes of text to out.
void AppendGbk(std::string& out, std::u16string_view text);

// The encoding table, one entry per BMP character: a pair as
// (lead << 8) | trail, a single byte as itself, 0 when the code page cannot
// hold the character (U+0000 reads 0 as well). Built from kCp936Pairs once,
// on first use.
const unsigned short* GbkEncodeTable();

// Appends the bytes of one table entry (see GbkEncodeTable), "?" for 0.
inline void AppendGbkCode(std::string& out, unsigned code) {
  if (code >= 0x100) {
    out.push_back(static_cast<char>(code >> 8));
    out.push_back(static_cast<char>(code & 0xFF));
  } else {
    out.push_back(code ? static_cast<char>(code) : '?');
  }
}
