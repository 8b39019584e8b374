// The code finder works on the decoded text, folded so that full-width
// digits, letters, spaces and the signs around numbers are their ASCII forms
// (one character for one, so positions stay those of the text). It cuts the
// text into tokens (maximal runs of ASCII letters and digits), finds the cues,
// and judges each candidate token by the characters around it.
#include "protocol/sms_code.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "protocol/gbk.h"

namespace {

constexpr std::size_t kMinCode = 4;
constexpr std::size_t kMaxCode = 8;
// How far a code may stand from its cue, in characters between them.
constexpr std::size_t kGapAfterCue = 10;
constexpr std::size_t kGapBeforeCue = 10;

char16_t Fold(char16_t c) {
  if (c >= u'\uFF10' && c <= u'\uFF19') return static_cast<char16_t>(c - u'\uFF10' + u'0');
  if (c >= u'\uFF21' && c <= u'\uFF3A') return static_cast<char16_t>(c - u'\uFF21' + u'A');
  if (c >= u'\uFF41' && c <= u'\uFF5A') return static_cast<char16_t>(c - u'\uFF41' + u'a');
  if (c == u'\uFF1A') return u':';
  if (c == u'\uFF0E') return u'.';
  if (c == u'\uFF0D') return u'-';
  if (c == u'\uFF0F') return u'/';
  if (c == u'\uFF0A') return u'*';
  if (c == u'\u3000') return u' ';
  return c;
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool IsAlnum(char16_t c) { return IsDigit(c) || IsLetter(c); }
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

struct Token {
  std::size_t begin;
  std::size_t end;
  std::size_t digits;
  std::size_t letters;
  std::size_t Length() const { return end - begin; }
  bool AllDigits() const { return letters == 0; }
};

struct Cue {
  std::size_t begin;
  std::size_t end;
};

// 码 alone is a cue, except in 号码 (a phone number), 密码 (a password),
// 二维码 (a QR code), 编码 and 条码.
bool NotACodeWord(char16_t before) {
  return before == u'号' || before == u'密' || before == u'维' || before == u'编' || before == u'条';
}

class Text {
 public:
  explicit Text(std::string_view gbk) : chars_(GbkToUnicode(gbk)) {
    for (char16_t& c : chars_) c = Fold(c);
    for (std::size_t i = 0; i < chars_.size();) {
      if (!IsAlnum(chars_[i])) {
        ++i;
        continue;
      }
      Token t{i, i, 0, 0};
      for (; t.end < chars_.size() && IsAlnum(chars_[t.end]); ++t.end) {
        if (IsDigit(chars_[t.end])) ++t.digits; else ++t.letters;
      }
      tokens_.push_back(t);
      i = t.end;
    }
    // Digits joined by single spaces or hyphens into one number ("138 0013
    // 8000"): the digits of each token's whole group, found once for all
    // tokens (a walk per token would take a time square in the text's length).
    groupDigits_.assign(tokens_.size(), 0);
    for (std::size_t first = 0; first < tokens_.size();) {
      std::size_t last = first;
      std::size_t digits = tokens_[first].digits;
      while (last + 1 < tokens_.size() && Joined(last, last + 1)) digits += tokens_[++last].digits;
      for (std::size_t k = first; last > first && k <= last; ++k) groupDigits_[k] = digits;
      first = last + 1;
    }
  }

  // The digits of the number the token is grouped into; 0 when it stands alone.
  std::size_t GroupDigits(std::size_t index) const { return groupDigits_[index]; }
  // Whether the two tokens are runs of digits one space or hyphen apart.
  bool Joined(std::size_t left, std::size_t right) const {
    const Token& a = tokens_[left];
    const Token& b = tokens_[right];
    char16_t between = At(a.end);
    return a.AllDigits() && b.AllDigits() && b.begin == a.end + 1 && (between == u' ' || between == u'-');
  }

  const std::vector<Token>& Tokens() const { return tokens_; }
  std::size_t Size() const { return chars_.size(); }
  char16_t At(std::size_t i) const { return i < chars_.size() ? chars_[i] : u'\0'; }
  // The character before i, or 0 at the start.
  char16_t Before(std::size_t i) const { return i > 0 ? chars_[i - 1] : u'\0'; }

  // Whether the text at i reads word (ASCII compared without case).
  bool Reads(std::size_t i, std::u16string_view word) const {
    if (i > chars_.size() || chars_.size() - i < word.size()) return false;
    for (std::size_t k = 0; k < word.size(); ++k) {
      if (Lower(chars_[i + k]) != word[k]) return false;
    }
    return true;
  }
  // Whether the text ending just before i reads word.
  bool ReadsBefore(std::size_t i, std::u16string_view word) const {
    return i >= word.size() && Reads(i - word.size(), word);
  }

  std::string Ascii(const Token& t) const {
    std::string out;
    for (std::size_t i = t.begin; i < t.end; ++i) out.push_back(static_cast<char>(chars_[i]));
    return out;
  }

  std::vector<Cue> Cues() const {
    static constexpr std::u16string_view kLongCues[] = {u"验证码", u"校验码", u"动态码", u"确认码", u"激活码",
                                                        u"动态密码"};
    std::vector<Cue> cues;
    for (std::size_t i = 0; i < chars_.size();) {
      std::size_t length = 0;
      for (std::u16string_view cue : kLongCues) {
        if (Reads(i, cue)) length = cue.size();
      }
      if (!length && Reads(i, u"code") && !IsLetter(At(i + 4))) length = 4;
      if (!length && Reads(i, u"codes")) length = 5;
      if (!length && chars_[i] == u'码' && !NotACodeWord(Before(i))) length = 1;
      if (length) {
        cues.push_back({i, i + length});
        i += length;
      } else {
        ++i;
      }
    }
    return cues;
  }

 private:
  std::u16string chars_;
  std::vector<Token> tokens_;
  std::vector<std::size_t> groupDigits_;
};

bool IsDateOrTimeSeparator(char16_t c) { return c == u'-' || c == u'/' || c == u'.' || c == u':'; }

// A run of digits that is a date, a time, an amount of money or a count of
// time units, judged by what stands right beside it.
bool IsQuantity(const Text& text, const Token& t) {
  char16_t before = text.Before(t.begin);
  char16_t after = text.At(t.end);
  // 2024-01-02, 2024/1/2, 12:30, 3.50: a separator joining digits.
  if (IsDateOrTimeSeparator(after) && IsDigit(text.At(t.end + 1))) return true;
  if (IsDateOrTimeSeparator(before) && IsDigit(text.Before(t.begin - 1))) return true;
  if (after == u'年' || after == u'月' || after == u'日' || after == u'号' || before == u'年' || before == u'月') {
    return true;
  }
  // Money: ¥ ￥ $ before, 元 块 after (RMB either side). Signs, units and
  // counts of time also one space away: "￥ 1200", "1200 元", "5 分钟".
  std::size_t sign = before == u' ' ? t.begin - 1 : t.begin;
  char16_t symbol = text.Before(sign);
  if (symbol == u'\u00A5' || symbol == u'\uFFE5' || symbol == u'$') return true;
  std::size_t unit = after == u' ' ? t.end + 1 : t.end;
  if (text.ReadsBefore(sign, u"rmb") || text.Reads(unit, u"rmb")) return true;
  // Counts of time: 分钟, 分, 秒, 小时, 天, min, minute(s).
  for (std::u16string_view word : {u"元", u"块", u"分", u"秒", u"小时", u"天", u"min", u"sec", u"hour"}) {
    if (text.Reads(unit, word)) return true;
  }
  return false;
}

// Digits grouped as a phone number: "138 0013 8000", "138-0013-8000".
bool IsPartOfGroupedNumber(const Text& text, std::size_t index) { return text.GroupDigits(index) >= 10; }

// Where a run of digits belongs to a phone or card number written around it:
// grouped with others, masked ("138****8000"), the tail of one ("尾号1234",
// "尾号为 1234"), or a number to call ("客服95588", "请拨打 10086").
bool IsPartOfPhoneNumber(const Text& text, std::size_t index) {
  const Token& t = text.Tokens()[index];
  if (text.Before(t.begin) == u'*' || text.At(t.end) == u'*') return true;
  if (IsPartOfGroupedNumber(text, index)) return true;
  // What stands before the digits, past one space or colon and one 为 or 是.
  std::size_t k = t.begin;
  if (text.Before(k) == u' ' || text.Before(k) == u':') --k;
  if (text.Before(k) == u'为' || text.Before(k) == u'是') --k;
  for (std::u16string_view word : {u"尾号", u"电话", u"客服", u"拨打", u"致电", u"热线"}) {
    if (text.ReadsBefore(k, word)) return true;
  }
  return false;
}

bool InSignature(const Text& text, const Token& t) {
  return text.Before(t.begin) == u'【' && text.At(t.end) == u'】';
}

// "5min", "30s": a count with its unit written on, no code.
bool IsCountWithUnit(const Text& text, const Token& t) {
  std::size_t k = t.begin;
  while (k < t.end && IsDigit(text.At(k))) ++k;
  if (k == t.begin || k == t.end) return false;
  for (std::u16string_view unit : {u"min", u"mins", u"s", u"sec", u"secs", u"h", u"hr", u"hrs"}) {
    if (t.end - k == unit.size() && text.Reads(k, unit)) return true;
  }
  return false;
}

bool LooksLikeCode(const Text& text, std::size_t index, bool cued) {
  const Token& t = text.Tokens()[index];
  if (t.Length() < kMinCode || t.Length() > kMaxCode) return false;
  if (t.AllDigits()) return !IsQuantity(text, t) && !IsPartOfPhoneNumber(text, index);
  return cued && t.digits > 0 && !IsCountWithUnit(text, t);
}

bool IsSingleDigit(const Token& t) { return t.Length() == 1 && t.digits == 1; }

// Whether the two tokens are single digits one space apart.
bool SpacedPair(const Text& text, const Token& a, const Token& b) {
  return IsSingleDigit(a) && IsSingleDigit(b) && b.begin == a.end + 1 && text.At(a.end) == u' ';
}

// Single digits one space apart right after a cue: "1 2 3 4 5 6". The whole
// run or nothing: a run begun before the token is no code of its own.
std::string SpacedDigits(const Text& text, std::size_t index) {
  const std::vector<Token>& tokens = text.Tokens();
  if (!IsSingleDigit(tokens[index])) return {};
  if (index > 0 && SpacedPair(text, tokens[index - 1], tokens[index])) return {};
  std::string code(1, static_cast<char>(text.At(tokens[index].begin)));
  for (std::size_t k = index + 1; k < tokens.size() && SpacedPair(text, tokens[k - 1], tokens[k]); ++k) {
    if (code.size() == kMaxCode) return {};
    code.push_back(static_cast<char>(text.At(tokens[k].begin)));
  }
  return code.size() >= kMinCode ? code : std::string();
}

// Groups of digits of one length joined by single spaces or hyphens right
// after a cue, 4 to 8 digits in all: "123-456", "482 913". Copied without the
// separators. The group is taken from its first token only.
std::string GroupedDigits(const Text& text, std::size_t index) {
  const std::vector<Token>& tokens = text.Tokens();
  std::size_t digits = text.GroupDigits(index);
  if (digits < kMinCode || digits > kMaxCode) return {};
  if (index > 0 && text.Joined(index - 1, index)) return {};
  std::size_t part = tokens[index].Length();
  if (part < 2) return {};
  std::string code;
  for (std::size_t k = index;; ++k) {
    if (tokens[k].Length() != part) return {};
    code += text.Ascii(tokens[k]);
    if (k + 1 == tokens.size() || !text.Joined(k, k + 1)) break;
  }
  return code;
}

// "验证码已发送", "验证码已失效": the cue speaks of a code sent elsewhere or
// spent. A number before it is none, and without a code after it the text
// has none to copy.
bool SpeaksOfCodeElsewhere(const Text& text, const Cue& cue) { return text.At(cue.end) == u'已'; }

// The code a cue points at: after it, else before it; empty when none. The
// tokens beside the cue are found by halving (the tokens are in text order):
// a text of many cues must not cost a walk over all tokens for each.
std::string CodeAtCue(const Text& text, const Cue& cue) {
  const std::vector<Token>& tokens = text.Tokens();
  auto after = std::partition_point(tokens.begin(), tokens.end(), [&](const Token& t) { return t.begin < cue.end; });
  for (auto k = static_cast<std::size_t>(after - tokens.begin()); k < tokens.size(); ++k) {
    const Token& t = tokens[k];
    if (t.begin - cue.end > kGapAfterCue) break;
    if (std::string grouped = GroupedDigits(text, k); !grouped.empty()) return grouped;
    if (LooksLikeCode(text, k, true)) return text.Ascii(t);
    if (std::string spaced = SpacedDigits(text, k); !spaced.empty()) return spaced;
  }
  if (SpeaksOfCodeElsewhere(text, cue)) return {};
  auto before = std::partition_point(tokens.begin(), tokens.end(), [&](const Token& t) { return t.end <= cue.begin; });
  for (auto k = static_cast<std::size_t>(before - tokens.begin()); k-- > 0;) {
    const Token& t = tokens[k];
    if (cue.begin - t.end > kGapBeforeCue) break;
    if (LooksLikeCode(text, k, true)) return text.Ascii(t);
  }
  return {};
}

// One code or none: every found code must be the same text.
bool Agree(std::string& found, const std::string& code) {
  if (found.empty()) found = code;
  return found == code;
}

}  // namespace

std::string FindVerificationCode(std::string_view smsText) {
  Text text(smsText);
  std::string found;
  bool codeElsewhere = false;
  for (const Cue& cue : text.Cues()) {
    std::string code = CodeAtCue(text, cue);
    if (code.empty() && SpeaksOfCodeElsewhere(text, cue)) codeElsewhere = true;
    if (!code.empty() && !Agree(found, code)) return {};
  }
  if (!found.empty() || codeElsewhere) return found;
  const std::vector<Token>& tokens = text.Tokens();
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    const Token& t = tokens[k];
    if (!t.AllDigits() || !LooksLikeCode(text, k, false) || InSignature(text, t)) continue;
    if (!Agree(found, text.Ascii(t))) return {};
  }
  return found;
}
