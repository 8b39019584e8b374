// GBK <-> UTF-8 through iconv (see gbk_text.h). Each call opens its own
// converter: iconv_t keeps shift state and is not to be shared between
// threads. Plain ASCII, which most requests and replies are, is the same in
// both and skips the converter (whose opening costs more than the rest of a
// request).
#include "server/gbk_text.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace mosun_server {
namespace {

struct IconvCloser {
  void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using UniqueIconv = std::unique_ptr<void, IconvCloser>;

UniqueIconv OpenConverter(const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
  return UniqueIconv(cd);
}

// Converts all of `in`; on an unconvertible or invalid sequence either fails
// (replacement empty) or writes the replacement and skips one UTF-8 character.
bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::optional<std::string> Convert(const char* to, const char* from, std::string_view in,
                                   std::string_view replacement) {
  if (IsAscii(in)) return std::string(in);
  UniqueIconv cd = OpenConverter(to, from);
  if (!cd) return std::nullopt;
  std::string out;
  out.reserve(in.size() * 3 / 2 + 16);
  char* inPtr = const_cast<char*>(in.data());
  size_t inLeft = in.size();
  char chunk[4096];
  while (inLeft > 0) {
    char* outPtr = chunk;
    size_t outLeft = sizeof chunk;
    const size_t rc = iconv(static_cast<iconv_t>(cd.get()), &inPtr, &inLeft, &outPtr, &outLeft);
    out.append(chunk, static_cast<size_t>(outPtr - chunk));
    if (rc != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    // EILSEQ (invalid or unconvertible) or EINVAL (cut short at the end).
    if (replacement.empty()) return std::nullopt;
    out.append(replacement);
    // Skip one UTF-8 character: its lead byte and its continuation bytes.
    ++inPtr;
    --inLeft;
    while (inLeft > 0 && (static_cast<unsigned char>(*inPtr) & 0xC0) == 0x80) {
      ++inPtr;
      --inLeft;
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> GbkToUtf8(std::string_view gbk) { return Convert("UTF-8", "CP936", gbk, {}); }

std::optional<std::string> Utf8ToGbk(std::string_view utf8) { return Convert("CP936", "UTF-8", utf8, {}); }

std::string Utf8ToGbkLossy(std::string_view utf8) {
  return Convert("CP936", "UTF-8", utf8, "?").value_or(std::string());
}

}  // namespace mosun_server
