// JSON string text written by hand (see json_text.h).
#include "server/json_text.h"

#include <cstdint>
#include <cstdio>

namespace mosun_server {

bool AppendJsonString(std::string& out, std::string_view value) {
  for (size_t i = 0; i < value.size(); ++i) {
    const auto byte = static_cast<unsigned char>(value[i]);
    if (byte >= 0x80) {
      // A whole UTF-8 sequence, checked as the library checks it.
      const size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC2 ? 2 : 0;
      if (length == 0 || byte > 0xF4 || i + length > value.size()) return false;
      uint32_t code = byte & (0x3F >> (length - 1));
      for (size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(value[i + k]);
        if ((next & 0xC0) != 0x80) return false;
        code = code << 6 | (next & 0x3F);
      }
      if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
          (code >= 0xD800 && code <= 0xDFFF))
        return false;
      out.append(value.substr(i, length));
      i += length - 1;
      continue;
    }
    switch (byte) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\f': out.append("\\f"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      default:
        if (byte < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", byte);
          out.append(escape);
        } else {
          out.push_back(static_cast<char>(byte));
        }
    }
  }
  return true;
}

}  // namespace mosun_server
