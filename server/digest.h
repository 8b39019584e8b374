// Digests of the demo server: MD5 (RFC 1321) to check the digest a
// registration carries, and PBKDF2-HMAC-SHA256 (RFC 8018) with a random salt
// to store what a login is checked against.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/md5.h"

namespace mosun_server {

using Md5Digest = std::array<uint8_t, 16>;
using Sha256Digest = std::array<uint8_t, 32>;

// The client's MD5, so that both ends digest alike.
inline Md5Digest Md5(std::string_view bytes) { return ::Md5Digest(bytes); }
// 32 lowercase hexadecimal digits, the form the client sends.
using ::Md5Hex;

Sha256Digest Sha256(std::string_view bytes);
Sha256Digest HmacSha256(std::string_view key, std::string_view message);
// `length` bytes of PBKDF2 with HMAC-SHA256.
std::string Pbkdf2Sha256(std::string_view password, std::string_view salt, uint32_t iterations, size_t length);

std::string HexText(std::string_view bytes);
// `count` bytes from the kernel's random source; empty if it fails.
std::string RandomBytes(size_t count);
// Equal lengths and bytes, in time that does not depend on where they differ.
bool ConstantTimeEqual(std::string_view a, std::string_view b);

}  // namespace mosun_server
