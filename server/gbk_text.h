// Conversion between the wire's text (GBK, code page 936) and the server's
// own text (UTF-8), with glibc's iconv. Only the connection edge converts:
// everything inside the server is UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mosun_server {

// Nothing when the bytes are not valid GBK.
std::optional<std::string> GbkToUtf8(std::string_view gbk);
// Nothing when the text is not valid UTF-8 or holds a character GBK lacks.
std::optional<std::string> Utf8ToGbk(std::string_view utf8);
// Like Utf8ToGbk, but writes "?" for each character that cannot be converted.
std::string Utf8ToGbkLossy(std::string_view utf8);

}  // namespace mosun_server
