// MD5 (RFC 1321), for the digest text that the login and registration
// requests carry in place of the password.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

std::array<std::uint8_t, 16> Md5Digest(std::string_view bytes);

// The digest as 32 lowercase hexadecimal digits.
std::string Md5Hex(std::string_view bytes);
