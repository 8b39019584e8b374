// MD5 against the known digests of md5_vectors.h (RFC 1321's suite among
// them), and against OpenSSL at the lengths where the padding changes shape
// (55/56 and 63/64/65 bytes) and on larger inputs.
#include "protocol/md5.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include <openssl/evp.h>

#include "tests/native/md5_vectors.h"

namespace {

// The digest and its text, each through the whole table.
TEST(Md5, Rfc1321Suite) {
  static const char kHex[] = "0123456789abcdef";
  for (const Md5Vector& v : kMd5Vectors) {
    SCOPED_TRACE(v.input);
    EXPECT_EQ(Md5Hex(v.input), v.digest);
    std::string fromDigest;
    for (std::uint8_t byte : Md5Digest(v.input)) {
      fromDigest += kHex[byte >> 4];
      fromDigest += kHex[byte & 15];
    }
    EXPECT_EQ(fromDigest, v.digest);
  }
}

TEST(Md5, DigestsGbkBytes) {
  // "密码123" in GBK (the literal is compiled to GBK); its UTF-8 bytes would give d18902dd....
  EXPECT_EQ(Md5Hex("密码123"), "023b1f07f0a78fc82f15fc1cebe93524");
  EXPECT_NE(Md5Hex(std::string("a\0b", 3)), Md5Hex("a"));
}

std::string OpenSslMd5Hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < length; i++) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

TEST(Md5, AgreesWithOpenSslAtEveryPaddingShape) {
  std::string bytes;
  for (int i = 0; i < 1 << 20; i++) bytes.push_back(static_cast<char>((i * 131 + (i >> 8)) & 0xFF));
  const std::size_t lengths[] = {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000, 65536, 1 << 20};
  for (std::size_t length : lengths) {
    std::string input = bytes.substr(0, length);
    EXPECT_EQ(Md5Hex(input), OpenSslMd5Hex(input)) << length;
  }
}

}  // namespace
