// MD5 against RFC 1321's test suite, and against OpenSSL at the lengths where
// the padding changes shape (55/56 and 63/64/65 bytes) and on larger inputs.
#include "protocol/md5.h"

#include <gtest/gtest.h>

#include <string>

#include <openssl/evp.h>

namespace {

TEST(Md5, Rfc1321Suite) {
  struct Case {
    const char* input;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) EXPECT_EQ(Md5Hex(c.input), c.digest) << c.input;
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
