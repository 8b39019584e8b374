// Fuzzes the verification-code finder with any bytes as an SMS text: it must
// not crash, and what it finds is 4 to 8 ASCII letters and digits, or nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "protocol/sms_code.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string code = FindVerificationCode(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!code.empty() && (code.size() < 4 || code.size() > 8)) std::abort();
  for (char c : code) {
    bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!alnum) std::abort();
  }
  return 0;
}
