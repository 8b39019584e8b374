// The writer: compact JSON in GBK or UTF-16, and the plain-text form of a
// value.
#include <cmath>

#include "protocol/gbk.h"
#include "protocol/json/internal.h"

namespace json_detail {
namespace {

// Which characters are written as \u escapes besides the ASCII controls.
bool NeedsUnicodeEscape(char16_t c) {
  // U+2028 and U+2029 lie in one of these ranges: JSON allows them raw, but older JavaScript took
  // them for line ends inside a string literal. WriteString skips this call for U+2070 to U+FEFE,
  // so a new range in there needs that shortcut changed too.
  return (c >= 0x7F && c <= 0x9F) || c == 0xAD || (c >= 0x600 && c <= 0x604) || c == 0x70F || c == 0x17B4 ||
         c == 0x17B5 || (c >= 0x200C && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) ||
         (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF || c >= 0xFFF0;
}

// For each ASCII character: 0 written as itself, 'u' as \u00XX, else the
// letter after the backslash.
constexpr auto kAsciiEscapes = [] {
  struct Table {
    char e[128] = {};
  } t;
  // Order matters: all controls get 'u' first, then the named ones overwrite it, so 0x0A ends as
  // 'n' while 0x01 stays 'u'.
  for (int c = 0; c < 0x20; c++) t.e[c] = 'u';
  const char named[][2] = {{'\b', 'b'}, {'\t', 't'}, {'\n', 'n'}, {'\f', 'f'}, {'\r', 'r'}, {'"', '"'}, {'\\', '\\'}};
  for (const auto& n : named) t.e[static_cast<unsigned char>(n[0])] = n[1];
  // WriteString looks up characters below 0x80 in this table alone, so the 0x7F test in
  // NeedsUnicodeEscape never sees this one.
  t.e[0x7F] = 'u';
  return t;
}();

// An output buffer of bytes (GBK) or UTF-16 units, grown by hand so that the
// inner loops write through a pointer.
template <typename Unit>
class Sink {
 public:
  // The size of buffer_ is the room and length_ the part written. With 250 of 256 units used, a
  // request for 10 grows the buffer to 512. The pointer holds until the next Reserve, and what is
  // written through it counts only after Commit.
  Unit* Reserve(std::size_t n) {
    if (length_ + n > buffer_.size()) buffer_.resize(std::max({buffer_.size() * 2, length_ + n, std::size_t{256}}));
    return buffer_.data() + length_;
  }
  void Commit(Unit* end) { length_ = static_cast<std::size_t>(end - buffer_.data()); }
  void Put(const char* ascii, std::size_t n) {
    Unit* o = Reserve(n);
    for (std::size_t i = 0; i < n; i++) o[i] = static_cast<Unit>(ascii[i]);
    Commit(o + n);
  }
  void Put(char c) { Put(&c, 1); }
  std::basic_string<Unit> Take() {
    // Cuts off the room that was reserved but not written.
    buffer_.resize(length_);
    return std::move(buffer_);
  }

 private:
  std::basic_string<Unit> buffer_;
  std::size_t length_ = 0;
};

template <typename Unit>
class Writer {
 public:
  Writer() {
    // For UTF-16 output encode_ stays null, and the branch that reads it is compiled out.
    if constexpr (sizeof(Unit) == 1) encode_ = GbkEncodeTable();
  }

  void Write(const Value& root) {
    // An explicit stack replaces recursion, so deep nesting costs no call stack. For {"a":[1]} the
    // root's frame writes the name and colon, the array's frame writes 1 and the closing bracket,
    // then the root's frame resumes and closes.
    struct Frame {
      const Value* container;
      std::size_t next;
    };
    SmallVector<Frame, 64> stack;
    if (WriteOpen(root)) stack.push_back({&root, 0});
    while (!stack.empty()) {
      Frame& frame = stack.back();
      const Value& c = *frame.container;
      std::size_t size = c.kind == Kind::Array ? c.array->size() : c.object->members.size();
      if (frame.next == size) {
        sink_.Put(c.kind == Kind::Array ? ']' : '}');
        stack.pop_back();
        continue;
      }
      if (frame.next) sink_.Put(',');
      const Value* child;
      if (c.kind == Kind::Array) {
        child = &(*c.array)[frame.next];
      } else {
        const Member& m = c.object->members[frame.next];
        WriteString(m.name);
        sink_.Put(':');
        child = &m.value;
      }
      // Advanced before the push, since a growing stack may move its frames and leave this
      // reference dangling.
      frame.next++;
      if (WriteOpen(*child)) stack.push_back({child, 0});
    }
  }

  std::basic_string<Unit> Take() { return sink_.Take(); }

 private:
  // Writes a scalar whole, or the opening of a container; true when the
  // container's contents follow.
  bool WriteOpen(const Value& v) {
    switch (v.kind) {
      // An array slot without a value is written as null, which keeps later elements at their
      // index.
      case Kind::None:
      case Kind::Null: sink_.Put("null", 4); return false;
      case Kind::False: sink_.Put("false", 5); return false;
      case Kind::True: sink_.Put("true", 4); return false;
      case Kind::Number: {
        // JSON has no notation for NaN or the infinities.
        if (!std::isfinite(v.number)) {
          sink_.Put("null", 4);
        } else {
          char text[32];
          sink_.Put(text, FormatNumber(v.number, text));
        }
        return false;
      }
      case Kind::String: WriteString(*v.string); return false;
      case Kind::Array:
        // An empty container is complete here, so it needs no frame in Write.
        if (v.array->empty()) {
          sink_.Put("[]", 2);
          return false;
        }
        sink_.Put('[');
        return true;
      case Kind::Object:
        if (v.object->members.empty()) {
          sink_.Put("{}", 2);
          return false;
        }
        sink_.Put('{');
        return true;
    }
    return false;
  }

  static Unit* Escape(Unit* o, unsigned c) {
    static constexpr char kHex[] = "0123456789abcdef";
    *o++ = '\\';
    *o++ = 'u';
    *o++ = static_cast<Unit>(kHex[(c >> 12) & 15]);
    *o++ = static_cast<Unit>(kHex[(c >> 8) & 15]);
    *o++ = static_cast<Unit>(kHex[(c >> 4) & 15]);
    *o++ = static_cast<Unit>(kHex[c & 15]);
    return o;
  }

  void WriteString(const std::u16string& s) {
    // Working in chunks bounds the spare room: one reservation is at most 24576 units, however
    // long the string.
    constexpr std::size_t kChunk = 4096;  // units per reservation; at most 6 out for each
    sink_.Put('"');
    const char16_t* p = s.data();
    const char16_t* end = p + s.size();
    while (p < end) {
      const char16_t* chunkEnd = end - p > static_cast<std::ptrdiff_t>(kChunk) ? p + kChunk : end;
      Unit* o = sink_.Reserve(6 * static_cast<std::size_t>(chunkEnd - p));
      while (p < chunkEnd) {
        char16_t c = *p++;
        if (c < 0x80) {
          char e = kAsciiEscapes.e[c];
          if (!e) {
            *o++ = static_cast<Unit>(c);
          } else if (e == 'u') {
            o = Escape(o, c);
          } else {
            *o++ = '\\';
            *o++ = static_cast<Unit>(e);
          }
        } else if ((c < 0x2070 || c >= 0xFEFF) && NeedsUnicodeEscape(c)) {  // none from U+2070 to U+FEFE
          o = Escape(o, c);
        } else if constexpr (sizeof(Unit) == 1) {
          // The low half is looked for up to end, not chunkEnd, so a pair split between two chunks
          // still gives one "?". p then stands one past chunkEnd, which ends the inner loop.
          if (c >= 0xD800 && c <= 0xDFFF) {
            // A character outside the BMP is one "?" in GBK, as is a lone surrogate.
            if (c <= 0xDBFF && p < end && *p >= 0xDC00 && *p <= 0xDFFF) p++;
            *o++ = '?';
          } else {
            // The table gives 0 for a character GBK lacks, which becomes "?". A code of 0x100 or
            // more is two bytes, lead byte first: U+4E2D has 0xD6D0 and goes out as D6 D0.
            unsigned code = encode_[c];
            if (code >= 0x100) {
              *o++ = static_cast<Unit>(code >> 8);
              *o++ = static_cast<Unit>(code & 0xFF);
            } else {
              *o++ = code ? static_cast<Unit>(code) : '?';
            }
          }
        } else {
          *o++ = c;
        }
      }
      // Must come before the next Reserve, which counts from length_ and may move the buffer.
      sink_.Commit(o);
    }
    sink_.Put('"');
  }

  Sink<Unit> sink_;
  const unsigned short* encode_ = nullptr;
};

}  // namespace

std::string ToJson(const Value& v) {
  Writer<char> writer;
  writer.Write(v);
  return writer.Take();
}

std::u16string ToJsonUnicode(const Value& v) {
  Writer<char16_t> writer;
  writer.Write(v);
  return writer.Take();
}

// GBK bytes of a string, up to its first U+0000.
std::string ToGbk(const std::u16string& s) {
  std::u16string_view view(s);
  std::size_t zero = view.find(u'\0');
  if (zero != view.npos) view = view.substr(0, zero);
  return UnicodeToGbk(view);
}

namespace {

// A missing value, null, an empty slot and a non-finite number all give empty text, just as an
// empty string does, so callers can't tell them apart here.
std::string PlainText(const Value* v) {
  if (!v) return {};
  switch (v->kind) {
    case Kind::String: return ToGbk(*v->string);
    case Kind::Number: {
      if (!std::isfinite(v->number)) return {};
      char text[32];
      return std::string(text, FormatNumber(v->number, text));
    }
    case Kind::True: return "true";
    case Kind::False: return "false";
    case Kind::Array:
    case Kind::Object: return ToJson(*v);
    default: return {};
  }
}

}  // namespace

// As JSON a string keeps its quotation marks and escapes, and a stored null gives "null" while a
// missing value gives empty text.
std::string TextOf(const Value* v, bool asJson) {
  if (!asJson) return PlainText(v);
  return v ? ToJson(*v) : std::string();
}

}  // namespace json_detail
