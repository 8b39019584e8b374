// The parser: strict RFC 8259, over GBK bytes or UTF-16 units.
//
// The parser reads GBK bytes directly: outside strings JSON is ASCII, and a
// byte of 0x80 or above there is an error anyway, so only string contents need
// decoding, character by character with the codec's rules (gbk.h). The same
// parser also reads UTF-16 units (ParseUnicode).
#include <memory>

#include "protocol/gbk.h"
#include "protocol/json/internal.h"

namespace json_detail {
namespace {

template <typename Unit>
class Parser {
 public:
  Parser(const Unit* begin, const Unit* end) : p_(begin), end_(end) {}

  // Parses the whole input as one value, at most maxDepth containers deep.
  bool Run(Value& out, int maxDepth, int& depth) {
    depth = 0;
    SkipSpace();
    if (!ParseValue(out)) return false;
    SmallVector<Frame, 64> stack;
    if (out.IsContainer()) {
      if (maxDepth < 1) return false;
      stack.push_back(FrameOf(out));
      depth = 1;
    }
    while (!stack.empty()) {
      SkipSpace();
      if (p_ == end_) return false;
      Frame& frame = stack.back();
      unsigned c = *p_;
      if (c == (frame.object ? '}' : ']')) {
        p_++;
        stack.pop_back();
        continue;
      }
      if (!frame.first) {
        if (c != ',') return false;
        p_++;
        SkipSpace();
      }
      frame.first = false;
      Value* slot;
      if (frame.object) {
        Object* object = frame.object;
        if (p_ == end_ || *p_ != '"') return false;
        p_++;
        std::size_t length;
        if (!ParseString(names_, length)) return false;
        SkipSpace();
        if (p_ == end_ || *p_ != ':') return false;
        p_++;
        SkipSpace();
        Value value;
        if (!ParseValue(value)) return false;
        slot = &object->Set(std::u16string_view(names_.data, length), std::move(value));
      } else {
        Array* array = frame.array;
        Value value;
        if (!ParseValue(value)) return false;
        array->push_back(std::move(value));
        slot = &array->back();
      }
      if (slot->IsContainer()) {
        if (static_cast<int>(stack.size()) >= maxDepth) return false;
        stack.push_back(FrameOf(*slot));
        if (static_cast<int>(stack.size()) > depth) depth = static_cast<int>(stack.size());
      }
    }
    SkipSpace();
    return p_ == end_;
  }

 private:
  struct Frame {
    Array* array;
    Object* object;
    bool first;
  };

  static Frame FrameOf(Value& v) {
    return v.kind == Kind::Array ? Frame{v.array, nullptr, true} : Frame{nullptr, v.object, true};
  }

  void SkipSpace() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) p_++;
  }

  // A scalar, or an empty container whose contents the caller reads.
  bool ParseValue(Value& out) {
    if (p_ == end_) return false;
    switch (*p_) {
      case '{':
        p_++;
        out = Value::NewObject();
        return true;
      case '[':
        p_++;
        out = Value::NewArray();
        return true;
      case '"': {
        p_++;
        std::size_t length;
        if (!ParseString(strings_, length)) return false;
        out = Value::String(std::u16string_view(strings_.data, length));
        return true;
      }
      case 't': return Literal("true", 4) && (out = Value::Boolean(true), true);
      case 'f': return Literal("false", 5) && (out = Value::Boolean(false), true);
      case 'n': return Literal("null", 4) && (out = Value::Null(), true);
      default: return ParseNumber(out);
    }
  }

  bool Literal(const char* word, std::size_t length) {
    if (static_cast<std::size_t>(end_ - p_) < length) return false;
    for (std::size_t i = 0; i < length; i++)
      if (p_[i] != static_cast<Unit>(word[i])) return false;
    p_ += length;
    return true;
  }

  bool ParseNumber(Value& out) {
    const Unit* start = p_;
    if (p_ < end_ && *p_ == '-') p_++;
    if (p_ == end_) return false;
    if (*p_ == '0') {
      p_++;
    } else if (IsDigit(*p_)) {
      while (p_ < end_ && IsDigit(*p_)) p_++;
    } else {
      return false;
    }
    if (p_ < end_ && *p_ == '.') {
      p_++;
      if (p_ == end_ || !IsDigit(*p_)) return false;
      while (p_ < end_ && IsDigit(*p_)) p_++;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      p_++;
      if (p_ < end_ && (*p_ == '+' || *p_ == '-')) p_++;
      if (p_ == end_ || !IsDigit(*p_)) return false;
      while (p_ < end_ && IsDigit(*p_)) p_++;
    }
    out = Value::Number(ReadSpan(start, p_));
    return true;
  }

  double ReadSpan(const Unit* begin, const Unit* end) {
    if constexpr (sizeof(Unit) == 1) {
      return ReadNumber(reinterpret_cast<const char*>(begin), reinterpret_cast<const char*>(end));
    } else {
      std::string ascii(begin, end);  // the grammar admitted ASCII only
      return ReadNumber(ascii.data(), ascii.data() + ascii.size());
    }
  }

  static int HexValue(unsigned c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    return -1;
  }

  // Room for decoded string contents, reused from string to string; on the
  // stack while the input is short.
  struct Scratch {
    char16_t local[128];
    std::unique_ptr<char16_t[]> heap;
    char16_t* data = local;
    std::size_t capacity = 128;
  };

  // Reads string contents after the opening quotation mark into scratch.
  // Every input unit gives at most one UTF-16 unit, so room for the rest of
  // the input always suffices.
  bool ParseString(Scratch& scratch, std::size_t& length) {
    std::size_t rest = static_cast<std::size_t>(end_ - p_);
    if (rest > scratch.capacity) {
      scratch.heap.reset(new char16_t[rest]);
      scratch.data = scratch.heap.get();
      scratch.capacity = rest;
    }
    char16_t* o = scratch.data;
    const Unit* p = p_;
    const Unit* end = end_;
    for (;;) {
      if (p == end) return false;
      unsigned c = *p;
      if constexpr (sizeof(Unit) == 1) {
        // The common cases first: a double-byte character, plain ASCII.
        if (IsGbkLead(static_cast<unsigned char>(c)) && end - p > 1 && IsGbkTrail(p[1])) {
          *o++ = kCp936Pairs[c - 0x81][p[1] - 0x40];
          p += 2;
          continue;
        }
      }
      if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
        *o++ = static_cast<char16_t>(c);
        p++;
        continue;
      }
      if (c == '"') {
        p++;
        break;
      }
      if (c == '\\') {
        if (++p == end) return false;
        switch (*p++) {
          case '"': *o++ = u'"'; break;
          case '\\': *o++ = u'\\'; break;
          case '/': *o++ = u'/'; break;
          case 'b': *o++ = u'\b'; break;
          case 'f': *o++ = u'\f'; break;
          case 'n': *o++ = u'\n'; break;
          case 'r': *o++ = u'\r'; break;
          case 't': *o++ = u'\t'; break;
          case 'u': {
            if (end - p < 4) return false;
            int code = 0;
            for (int i = 0; i < 4; i++) {
              int h = HexValue(p[i]);
              if (h < 0) return false;
              code = code * 16 + h;
            }
            p += 4;
            // A surrogate pair stays two units, as UTF-16 holds it.
            *o++ = static_cast<char16_t>(code);
            break;
          }
          default: return false;
        }
      } else if (c < 0x20) {
        return false;
      } else if (c < 0x80) {
        *o++ = static_cast<char16_t>(c);
        p++;
      } else if constexpr (sizeof(Unit) == 1) {
        *o++ = DecodeGbkChar(p, end);
      } else {
        *o++ = static_cast<char16_t>(c);
        p++;
      }
    }
    p_ = p;
    length = static_cast<std::size_t>(o - scratch.data);
    return true;
  }

  const Unit* p_;
  const Unit* end_;
  Scratch names_;    // member names, kept until their value is read
  Scratch strings_;  // string values
};

template <typename Unit>
bool Parse(const Unit* begin, const Unit* end, int maxDepth, Value& out) {
  Parser<Unit> parser(begin, end);
  int depth;
  Value value;
  if (!parser.Run(value, maxDepth, depth)) return false;
  out = std::move(value);
  return true;
}

}  // namespace

bool ParseGbk(std::string_view text, int maxDepth, Value& out) {
  const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
  return Parse(begin, begin + text.size(), maxDepth, out);
}

bool ParseUnicode(std::u16string_view text, int maxDepth, Value& out) {
  return Parse(text.data(), text.data() + text.size(), maxDepth, out);
}

}  // namespace json_detail
