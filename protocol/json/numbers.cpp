// Numbers: the ECMAScript text of a double, and reading decimal texts back.
#include <charconv>
#include <cmath>
#include <cstring>

#include "protocol/json/internal.h"

namespace json_detail {

// The ECMAScript Number-to-String form of a finite number: the shortest
// digits that read back as the same double, laid out as plain digits up to
// 1e21 and down to 1e-6, else with an exponent. Writes at most 26 characters.
std::size_t FormatNumber(double value, char* out) {
  if (value == 0) {  // -0 as well
    out[0] = '0';
    return 1;
  }
  char sci[32];
  char* end = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific).ptr;
  const char* p = sci;
  char* o = out;
  if (*p == '-') *o++ = *p++;
  char digits[20];
  int k = 0;
  for (; *p != 'e'; p++)
    if (*p != '.') digits[k++] = *p;
  p++;  // 'e'
  int exponent = 0;
  std::from_chars(*p == '+' ? p + 1 : p, end, exponent);
  int n = exponent + 1;  // value = 0.digits * 10^n
  if (k <= n && n <= 21) {
    std::memcpy(o, digits, k);
    o += k;
    for (int i = k; i < n; i++) *o++ = '0';
  } else if (0 < n && n <= 21) {
    std::memcpy(o, digits, n);
    o += n;
    *o++ = '.';
    std::memcpy(o, digits + n, k - n);
    o += k - n;
  } else if (-6 < n && n <= 0) {
    *o++ = '0';
    *o++ = '.';
    for (int i = 0; i < -n; i++) *o++ = '0';
    std::memcpy(o, digits, k);
    o += k;
  } else {
    *o++ = digits[0];
    if (k > 1) {
      *o++ = '.';
      std::memcpy(o, digits + 1, k - 1);
      o += k - 1;
    }
    *o++ = 'e';
    *o++ = n - 1 >= 0 ? '+' : '-';
    o = std::to_chars(o, o + 8, n - 1 >= 0 ? n - 1 : 1 - n).ptr;
  }
  return static_cast<std::size_t>(o - out);
}

// Reads a number already checked against the grammar (ASCII, '-' allowed,
// no '+'). Magnitudes beyond the double range read as infinity (written null)
// and tiny ones as zero.
double ReadNumber(const char* begin, const char* end) {
  double value = 0;
  auto result = std::from_chars(begin, end, value);
  if (result.ec != std::errc::result_out_of_range) return value;
  // Out of range: overflow or underflow, told apart by the decimal exponent
  // of the first significant digit.
  bool negative = *begin == '-';
  long position = 0;  // of the first non-zero digit, relative to the point
  bool seen = false, point = false;
  long exponent = 0;
  for (const char* p = begin; p < end; p++) {
    char c = *p;
    if (c == '.') {
      point = true;
    } else if (c == 'e' || c == 'E') {
      long e = 0;
      bool minus = false;
      for (p++; p < end; p++) {
        if (*p == '-') minus = true;
        else if (IsDigit(static_cast<unsigned char>(*p)) && e < 100000) e = e * 10 + (*p - '0');
      }
      exponent = minus ? -e : e;
      break;
    } else if (IsDigit(static_cast<unsigned char>(c))) {
      if (!seen && c != '0') seen = true;
      if (seen && !point) position++;
      if (!seen && point) position--;
    }
  }
  double magnitude = position + exponent > 0 ? HUGE_VAL : 0.0;
  return negative ? -magnitude : magnitude;
}

// A whole decimal number in a string: sign, digits with an optional point,
// an optional exponent.
bool ReadDecimal(std::u16string_view s, double& out) {
  std::string ascii;
  std::size_t i = 0, n = s.size();
  if (i < n && (s[i] == '+' || s[i] == '-')) {
    if (s[i] == '-') ascii.push_back('-');
    i++;
  }
  std::size_t digits = 0;
  while (i < n && IsDigit(s[i])) ascii.push_back(static_cast<char>(s[i++])), digits++;
  if (i < n && s[i] == '.') {
    ascii.push_back('.');
    i++;
    while (i < n && IsDigit(s[i])) ascii.push_back(static_cast<char>(s[i++])), digits++;
  }
  if (!digits) return false;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ascii.push_back('e');
    i++;
    if (i < n && (s[i] == '+' || s[i] == '-')) ascii.push_back(static_cast<char>(s[i++]));
    std::size_t exponentDigits = 0;
    while (i < n && IsDigit(s[i])) ascii.push_back(static_cast<char>(s[i++])), exponentDigits++;
    if (!exponentDigits) return false;
  }
  if (i != n) return false;
  out = ReadNumber(ascii.data(), ascii.data() + ascii.size());
  return true;
}

}  // namespace json_detail
