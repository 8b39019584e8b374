// Known MD5 digests: RFC 1321's test suite (appendix A.5), a GBK password as
// the client digests it, and runs of 'a' at the lengths where the padding
// changes shape (55 bytes fit one block, 56 need a second, 64 fill one).
// One table for every side that digests: the client's requests and the demo
// server's checks of them run through the same cases.
#pragma once

#include <string>

struct Md5Vector {
  std::string input;
  const char* digest;
};

inline const Md5Vector kMd5Vectors[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
    {"\xc3\xdc\xc2\xeb" "123", "023b1f07f0a78fc82f15fc1cebe93524"},  // 密码123 in GBK
    {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
    {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
    {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
};
