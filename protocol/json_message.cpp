// JsonMessage: the value tree, the parser, the writer and the path
// operations.
//
// A value is a 16-byte tagged union; strings, arrays and objects live on the
// heap. Objects keep their members in insertion order and add a hash index
// once they grow, so that a message with many members (or a hostile one with
// many duplicate names) still parses in linear time.
//
// Nothing here recurses over the tree. The parser keeps its open containers
// on an explicit stack, the writer and the copy walk with one, and freeing a
// container detaches its child containers onto a worklist before it frees
// itself, so a deep tree costs heap, never stack. Depth is limited anyway
// (kMaxDepth), since no message needs more and it bounds every worklist.
//
// The parser reads GBK bytes directly: outside strings JSON is ASCII, and a
// byte of 0x80 or above there is an error anyway, so only string contents need
// decoding, character by character with the codec's rules (gbk.h). The same
// parser also reads UTF-16 units (ParseUnicode).
#include "protocol/json_message.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>

#include "protocol/gbk.h"

namespace json_detail {

enum class Kind : std::uint8_t { None, Null, False, True, Number, String, Array, Object };

// A vector of trivially copyable items that keeps its first N on the stack:
// the walks' worklists and a path's characters and steps, which are small
// nearly always and unbounded only in principle.
template <typename T, std::size_t N>
class SmallVector {
 public:
  SmallVector() = default;
  SmallVector(const SmallVector&) = delete;
  SmallVector& operator=(const SmallVector&) = delete;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* data() { return heap_.empty() ? local_ : heap_.data(); }
  const T* data() const { return heap_.empty() ? local_ : heap_.data(); }
  T& operator[](std::size_t i) { return data()[i]; }
  const T& operator[](std::size_t i) const { return data()[i]; }
  T& back() { return data()[size_ - 1]; }
  const T& back() const { return data()[size_ - 1]; }
  void pop_back() { size_--; }
  void push_back(const T& item) {
    Grow(size_ + 1);
    data()[size_++] = item;
  }
  // Room for n items, their values unset.
  void resize(std::size_t n) {
    Grow(n);
    size_ = n;
  }

 private:
  void Grow(std::size_t n) {
    if (n <= Capacity()) return;
    std::vector<T> bigger(std::max(n, 2 * Capacity()));
    std::copy(data(), data() + size_, bigger.begin());
    heap_.swap(bigger);
  }
  std::size_t Capacity() const { return heap_.empty() ? N : heap_.size(); }

  T local_[N];
  std::vector<T> heap_;
  std::size_t size_ = 0;
};

struct Value;
struct Object;
using Array = std::vector<Value>;

// One JSON value. None marks an array element that holds no value (written
// as null, not counted, read as nothing).
struct Value {
  Kind kind = Kind::None;
  union {
    double number;
    std::u16string* string;
    Array* array;
    Object* object;
  };

  Value() : number(0) {}
  Value(Value&& other) noexcept : kind(other.kind), number(0) { TakePayload(other); }
  Value& operator=(Value&& other) noexcept {
    if (this != &other) {
      Release();
      kind = other.kind;
      TakePayload(other);
    }
    return *this;
  }
  Value(const Value&) = delete;
  Value& operator=(const Value&) = delete;
  ~Value() {
    if (kind >= Kind::String) Release();
  }

  static Value Null() { return Value(Kind::Null); }
  static Value Boolean(bool b) { return Value(b ? Kind::True : Kind::False); }
  static Value Number(double d) {
    Value v(Kind::Number);
    v.number = d;
    return v;
  }
  static Value String(std::u16string_view s) {
    Value v(Kind::String);
    v.string = new std::u16string(s);
    return v;
  }
  static Value String(std::u16string&& s) {
    Value v(Kind::String);
    v.string = new std::u16string(std::move(s));
    return v;
  }
  static Value NewArray();
  static Value NewObject();

  bool IsContainer() const { return kind == Kind::Array || kind == Kind::Object; }
  bool HoldsValue() const { return kind != Kind::None && kind != Kind::Null; }
  void Release();

 private:
  explicit Value(Kind k) : kind(k), number(0) {}
  void TakePayload(Value& other) {
    switch (kind) {
      case Kind::Number: number = other.number; break;
      case Kind::String: string = other.string; break;
      case Kind::Array: array = other.array; break;
      case Kind::Object: object = other.object; break;
      default: break;
    }
    other.kind = Kind::None;
  }
};

struct Member {
  std::u16string name;
  Value value;
};

// Members in the order their names were first added; names unique.
struct Object {
  std::vector<Member> members;
  // Empty while the object is small; else open addressing over a power of
  // two, each slot a member index + 1 (0 is free).
  std::vector<std::uint32_t> slots;
  static constexpr std::size_t kIndexFrom = 12;

  static std::size_t Hash(std::u16string_view name) { return std::hash<std::u16string_view>{}(name); }

  std::ptrdiff_t Find(std::u16string_view name) const {
    if (slots.empty()) {
      for (std::size_t i = 0; i < members.size(); i++)
        if (members[i].name == name) return static_cast<std::ptrdiff_t>(i);
      return -1;
    }
    std::size_t mask = slots.size() - 1;
    for (std::size_t s = Hash(name) & mask;; s = (s + 1) & mask) {
      std::uint32_t slot = slots[s];
      if (!slot) return -1;
      if (members[slot - 1].name == name) return slot - 1;
    }
  }

  // The member's value slot: replaced in place when the name exists, else
  // appended.
  Value& Set(std::u16string_view name, Value&& value) {
    std::ptrdiff_t i = Find(name);
    if (i >= 0) {
      members[i].value = std::move(value);
      return members[i].value;
    }
    if (members.empty()) members.reserve(4);
    members.push_back(Member{std::u16string(name), std::move(value)});
    if (slots.empty() ? members.size() >= kIndexFrom : members.size() * 2 > slots.size())
      Rebuild();
    else if (!slots.empty())
      Insert(members.size() - 1);
    return members.back().value;
  }

  void RemoveAt(std::size_t i) {
    members.erase(members.begin() + static_cast<std::ptrdiff_t>(i));
    slots.clear();
    if (members.size() >= kIndexFrom) Rebuild();
  }

  void Insert(std::size_t i) {
    std::size_t mask = slots.size() - 1;
    std::size_t s = Hash(members[i].name) & mask;
    while (slots[s]) s = (s + 1) & mask;
    slots[s] = static_cast<std::uint32_t>(i + 1);
  }

  void Rebuild() {
    std::size_t size = 32;
    while (size < members.size() * 4) size *= 2;
    slots.assign(size, 0);
    for (std::size_t i = 0; i < members.size(); i++) Insert(i);
  }
};

Value Value::NewArray() {
  Value v(Kind::Array);
  v.array = new Array;
  return v;
}

Value Value::NewObject() {
  Value v(Kind::Object);
  v.object = new Object;
  return v;
}

namespace {

struct Container {
  Kind kind;
  void* payload;
};

// Moves the container held by v (if any) onto the worklist, leaving v empty.
using Worklist = SmallVector<Container, 64>;

void Detach(Value& v, Worklist& work) {
  if (v.kind == Kind::Array) work.push_back({Kind::Array, v.array});
  if (v.kind == Kind::Object) work.push_back({Kind::Object, v.object});
  if (v.IsContainer()) v.kind = Kind::None;
}

bool HasContainerChild(const Value& v) {
  if (v.kind == Kind::Array) {
    for (const Value& e : *v.array)
      if (e.IsContainer()) return true;
  } else {
    for (const Member& m : v.object->members)
      if (m.value.IsContainer()) return true;
  }
  return false;
}

void FreeContainer(Container c) {
  if (c.kind == Kind::Array)
    delete static_cast<Array*>(c.payload);
  else
    delete static_cast<Object*>(c.payload);
}

}  // namespace

void Value::Release() {
  if (kind == Kind::String) {
    delete string;
  } else if (IsContainer()) {
    Container top{kind, kind == Kind::Array ? static_cast<void*>(array) : static_cast<void*>(object)};
    if (!HasContainerChild(*this)) {
      // Leaves only: their destructors free strings and nothing deeper.
      kind = Kind::None;
      FreeContainer(top);
      return;
    }
    kind = Kind::None;
    Worklist work;
    work.push_back(top);
    while (!work.empty()) {
      Container c = work.back();
      work.pop_back();
      if (c.kind == Kind::Array) {
        for (Value& e : *static_cast<Array*>(c.payload)) Detach(e, work);
      } else {
        for (Member& m : static_cast<Object*>(c.payload)->members) Detach(m.value, work);
      }
      FreeContainer(c);
    }
  }
  kind = Kind::None;
}

namespace {

Value CloneLeaf(const Value& v) {
  switch (v.kind) {
    case Kind::Null: return Value::Null();
    case Kind::False: return Value::Boolean(false);
    case Kind::True: return Value::Boolean(true);
    case Kind::Number: return Value::Number(v.number);
    case Kind::String: return Value::String(*v.string);
    case Kind::Array: return Value::NewArray();
    case Kind::Object: return Value::NewObject();
    default: return Value();
  }
}

// A deep copy. Containers are copied level by level from a worklist of
// (source, copy) pairs; a copy's element slots stay put once its container
// is filled, so pointers to them remain valid.
Value Clone(const Value& source) {
  Value root = CloneLeaf(source);
  if (!source.IsContainer()) return root;
  SmallVector<std::pair<const Value*, Value*>, 64> work;
  work.push_back({&source, &root});
  while (!work.empty()) {
    auto [from, to] = work.back();
    work.pop_back();
    if (from->kind == Kind::Array) {
      Array& target = *to->array;
      target.reserve(from->array->size());
      for (const Value& e : *from->array) target.push_back(CloneLeaf(e));
      for (std::size_t i = 0; i < target.size(); i++)
        if (target[i].IsContainer()) work.push_back({&(*from->array)[i], &target[i]});
    } else {
      Object& target = *to->object;
      target.members.reserve(from->object->members.size());
      for (const Member& m : from->object->members) target.members.push_back(Member{m.name, CloneLeaf(m.value)});
      target.slots = from->object->slots;
      for (std::size_t i = 0; i < target.members.size(); i++)
        if (target.members[i].value.IsContainer()) work.push_back({&from->object->members[i].value, &target.members[i].value});
    }
  }
  return root;
}

// ---------------------------------------------------------------------------
// Numbers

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

bool IsDigit(unsigned c) { return c >= '0' && c <= '9'; }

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

// ---------------------------------------------------------------------------
// Parser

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

// The value of a JSON text in GBK, at most maxDepth containers deep; false
// for empty or invalid text.
bool ParseGbk(std::string_view text, int maxDepth, Value& out) {
  const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
  Parser<unsigned char> parser(begin, begin + text.size());
  int depth;
  Value value;
  if (!parser.Run(value, maxDepth, depth)) return false;
  out = std::move(value);
  return true;
}

// ---------------------------------------------------------------------------
// Writer

// Which characters are written as \u escapes besides the ASCII controls.
bool NeedsUnicodeEscape(char16_t c) {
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
  for (int c = 0; c < 0x20; c++) t.e[c] = 'u';
  const char named[][2] = {{'\b', 'b'}, {'\t', 't'}, {'\n', 'n'}, {'\f', 'f'}, {'\r', 'r'}, {'"', '"'}, {'\\', '\\'}};
  for (const auto& n : named) t.e[static_cast<unsigned char>(n[0])] = n[1];
  t.e[0x7F] = 'u';
  return t;
}();

// An output buffer of bytes (GBK) or UTF-16 units, grown by hand so that the
// inner loops write through a pointer.
template <typename Unit>
class Sink {
 public:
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
    if constexpr (sizeof(Unit) == 1) encode_ = GbkEncodeTable();
  }

  void Write(const Value& root) {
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
      case Kind::None:
      case Kind::Null: sink_.Put("null", 4); return false;
      case Kind::False: sink_.Put("false", 5); return false;
      case Kind::True: sink_.Put("true", 4); return false;
      case Kind::Number: {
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
          if (c >= 0xD800 && c <= 0xDFFF) {
            // A character outside the BMP is one "?" in GBK, as is a lone surrogate.
            if (c <= 0xDBFF && p < end && *p >= 0xDC00 && *p <= 0xDFFF) p++;
            *o++ = '?';
          } else {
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
      sink_.Commit(o);
    }
    sink_.Put('"');
  }

  Sink<Unit> sink_;
  const unsigned short* encode_ = nullptr;
};

std::string ToJson(const Value& v) {
  Writer<char> writer;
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

std::string TextOf(const Value* v, bool asJson) {
  if (!asJson) return PlainText(v);
  return v ? ToJson(*v) : std::string();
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

// ---------------------------------------------------------------------------
// Paths

struct Step {
  bool isIndex;
  std::u16string_view name;
  std::size_t index;  // SIZE_MAX when beyond kIndexLimit
};

// Splits a path into steps; false when it is not of the path form. An empty
// path gives no steps.
using Steps = SmallVector<Step, 8>;

// Indexes above this select nothing (and cannot overflow while read).
constexpr std::size_t kIndexLimit = 0x7FFFFFFF;

bool ParsePath(std::u16string_view path, bool leadingIndex, Steps& steps) {
  std::size_t i = 0, n = path.size();
  bool first = true;
  while (i < n) {
    char16_t c = path[i];
    if (c == '[') {
      if (first && !leadingIndex) return false;
      i++;
      std::size_t start = i, index = 0;
      while (i < n && IsDigit(path[i])) {
        if (index <= kIndexLimit) index = index * 10 + (path[i] - '0');
        i++;
      }
      if (i == start || i == n || path[i] != ']') return false;
      i++;
      steps.push_back({true, {}, index > kIndexLimit ? SIZE_MAX : index});
    } else {
      if (!first) {
        if (c != '.') return false;
        i++;
      }
      std::size_t start = i;
      while (i < n && path[i] != '.' && path[i] != '[') i++;
      if (i == start) return false;
      steps.push_back({false, path.substr(start, i - start), 0});
    }
    first = false;
  }
  return true;
}

Value* StepInto(Value* v, const Step& step) {
  if (step.isIndex) {
    if (v->kind != Kind::Array || step.index >= v->array->size()) return nullptr;
    Value* e = &(*v->array)[step.index];
    return e->kind == Kind::None ? nullptr : e;
  }
  if (v->kind != Kind::Object) return nullptr;
  std::ptrdiff_t i = v->object->Find(step.name);
  return i < 0 ? nullptr : &v->object->members[i].value;
}

Value* Resolve(Value& root, const Steps& steps, std::size_t count) {
  Value* v = &root;
  for (std::size_t i = 0; i < count && v; i++) v = StepInto(v, steps[i]);
  return v;
}

// Sets an array element, extending the array (elements between hold no
// value) by at most kMaxExtension elements.
bool SetElement(Array& array, std::size_t index, Value&& value) {
  if (index >= array.size() && index - array.size() >= JsonMessage::kMaxExtension) return false;
  if (index >= array.size()) array.resize(index + 1);
  array[index] = std::move(value);
  return true;
}

}  // namespace
}  // namespace json_detail

using json_detail::Array;
using json_detail::Kind;
using json_detail::Value;

struct JsonMessage::Document {
  std::string rootName = "da";
  Value root;
};

namespace {

using json_detail::Step;

// A decoded path with its steps (the steps view the decoded text).
struct Path {
  json_detail::SmallVector<char16_t, 64> text;
  json_detail::Steps steps;
  bool valid;
  Path(std::string_view gbk, bool leadingIndex) {
    text.resize(gbk.size());  // never more characters than bytes
    text.resize(DecodeGbk(gbk, text.data()));
    valid = json_detail::ParsePath(std::u16string_view(text.data(), text.size()), leadingIndex, steps);
  }
  bool Selects() const { return valid && !steps.empty(); }
};

// The value at a path that names a member (an empty path selects nothing).
Value* Find(Value& root, std::string_view path, bool leadingIndex = false) {
  Path p(path, leadingIndex);
  return p.Selects() ? json_detail::Resolve(root, p.steps, p.steps.size()) : nullptr;
}

// The value at a path that may be empty for the root.
Value* FindOrRoot(Value& root, std::string_view path) { return path.empty() ? &root : Find(root, path); }

// The new value of a setter: the string, or the value of the JSON text at
// most maxDepth deep (empty text giving {} when emptyIsObject is set).
bool MakeValue(std::string_view text, bool asJson, int maxDepth, Value& out, bool emptyIsObject = false) {
  if (!asJson) {
    out = Value::String(GbkToUnicode(text));
    return true;
  }
  if (text.empty()) {
    if (!emptyIsObject || maxDepth < 1) return false;
    out = Value::NewObject();
    return true;
  }
  return json_detail::ParseGbk(text, maxDepth, out);
}

// Sets the member at a path (at least one step) to the value made by make,
// which is told how deep the value may be.
template <typename Make>
void SetAt(Value& root, std::string_view pathText, Make make) {
  Path path(pathText, false);
  if (!path.Selects()) return;
  std::size_t count = path.steps.size();
  Value* parent = json_detail::Resolve(root, path.steps, count - 1);
  if (!parent) return;
  const Step& last = path.steps.back();
  if (last.isIndex ? parent->kind != Kind::Array : parent->kind != Kind::Object) return;
  // The parent is the count-th container from the root.
  int room = JsonMessage::kMaxDepth - static_cast<int>(count);
  Value value;
  if (!make(room, value)) return;
  if (last.isIndex)
    json_detail::SetElement(*parent->array, last.index, std::move(value));
  else
    parent->object->Set(last.name, std::move(value));
}

}  // namespace

JsonMessage::JsonMessage() : document_(std::make_shared<Document>()) { Init(); }
JsonMessage::JsonMessage(std::shared_ptr<Document> document) : document_(std::move(document)) {}
JsonMessage::JsonMessage(const JsonMessage& other) = default;
JsonMessage& JsonMessage::operator=(const JsonMessage& other) = default;
JsonMessage::~JsonMessage() = default;

const std::string& JsonMessage::RootName() const { return document_->rootName; }

void JsonMessage::Init() { document_->root = Value::NewObject(); }

void JsonMessage::Clear() { document_->root = Value::NewObject(); }

bool JsonMessage::Parse(std::string_view text) {
  Value& root = document_->root;
  root = Value::Null();
  if (!json_detail::ParseGbk(text, kMaxDepth, root)) root = Value::Null();
  return root.kind != Kind::Null;
}

bool JsonMessage::ParseUnicode(std::u16string_view text) {
  Value& root = document_->root;
  root = Value::Null();
  json_detail::Parser<char16_t> parser(text.data(), text.data() + text.size());
  int depth;
  Value value;
  if (parser.Run(value, kMaxDepth, depth)) root = std::move(value);
  return root.kind != Kind::Null;
}

std::string JsonMessage::Stringify() const { return json_detail::ToJson(document_->root); }

std::u16string JsonMessage::StringifyUnicode() const {
  json_detail::Writer<char16_t> writer;
  writer.Write(document_->root);
  return writer.Take();
}

void JsonMessage::SetMember(std::string_view path, std::string_view value, bool asJson) {
  SetAt(document_->root, path, [&](int room, Value& out) { return MakeValue(value, asJson, room, out, true); });
}

void JsonMessage::SetMemberRaw(std::string_view path, std::string_view json) {
  SetAt(document_->root, path, [&](int room, Value& out) { return MakeValue(json, true, room, out); });
}

void JsonMessage::SetNumber(std::string_view path, double number) {
  SetAt(document_->root, path, [&](int, Value& out) {
    out = Value::Number(number);
    return true;
  });
}

double JsonMessage::GetNumber(std::string_view path) const {
  const Value* v = Find(document_->root, path);
  if (!v) return 0;
  switch (v->kind) {
    case Kind::Number: return v->number;
    case Kind::True: return -1;
    case Kind::String: {
      double d = 0;
      return json_detail::ReadDecimal(*v->string, d) ? d : 0;
    }
    default: return 0;
  }
}

std::string JsonMessage::GetMemberJson(std::string_view path) const {
  return json_detail::TextOf(Find(document_->root, path), true);
}

std::string JsonMessage::GetMemberText(std::string_view path, bool asJson) const {
  return json_detail::TextOf(Find(document_->root, path, true), asJson);
}

JsonMessage JsonMessage::GetMemberObject(std::string_view path) const {
  auto document = std::make_shared<Document>();
  const Value* v = Find(document_->root, path, true);
  document->root = v ? json_detail::Clone(*v) : Value::Null();
  return JsonMessage(std::move(document));
}

void JsonMessage::DeleteMember(std::string_view pathText) {
  Path path(pathText, false);
  if (!path.Selects()) return;
  Value* parent = json_detail::Resolve(document_->root, path.steps, path.steps.size() - 1);
  if (!parent) return;
  const Step& last = path.steps.back();
  if (last.isIndex) {
    if (parent->kind == Kind::Array && last.index < parent->array->size()) (*parent->array)[last.index] = Value();
  } else if (parent->kind == Kind::Object) {
    std::ptrdiff_t i = parent->object->Find(last.name);
    if (i >= 0) parent->object->RemoveAt(static_cast<std::size_t>(i));
  }
}

int JsonMessage::GetCount(std::string_view path) const {
  const Value* v = FindOrRoot(document_->root, path);
  if (!v) return 0;
  if (v->kind == Kind::Object) return static_cast<int>(v->object->members.size());
  if (v->kind != Kind::Array) return 0;
  int count = 0;
  for (const Value& e : *v->array)
    if (e.kind != Kind::None) count++;
  return count;
}

void JsonMessage::ArrayAppend(std::string_view value, std::string_view pathText, bool asJson) {
  Value* target = FindOrRoot(document_->root, pathText);
  if (!target || !target->HoldsValue()) return;
  // The array is the (steps + 1)-th container from the root.
  int steps = 0;
  if (!pathText.empty()) steps = static_cast<int>(Path(pathText, false).steps.size());
  Value element;
  if (!MakeValue(value, asJson, kMaxDepth - steps - 1, element)) return;
  if (target->kind != Kind::Array) *target = Value::NewArray();
  target->array->push_back(std::move(element));
}

std::string JsonMessage::ArrayGet(int index, std::string_view path, bool asJson) const {
  const Value* v = FindOrRoot(document_->root, path);
  if (!v || v->kind != Kind::Array || index < 0 || static_cast<std::size_t>(index) >= v->array->size()) return {};
  const Value& e = (*v->array)[index];
  return e.kind == Kind::None ? std::string() : json_detail::TextOf(&e, asJson);
}

void JsonMessage::ArraySet(int index, std::string_view value, bool asJson) {
  Value& root = document_->root;
  if (root.kind == Kind::Array ? index < 0 : root.kind != Kind::Object) return;
  Value element;
  if (!MakeValue(value, asJson, kMaxDepth - 1, element)) return;
  if (root.kind == Kind::Array) {
    json_detail::SetElement(*root.array, static_cast<std::size_t>(index), std::move(element));
  } else {
    std::u16string name;
    for (char c : std::to_string(index)) name.push_back(static_cast<char16_t>(c));
    root.object->Set(name, std::move(element));
  }
}

void JsonMessage::ArrayRemove(int index) {
  Value& root = document_->root;
  if (root.kind != Kind::Array) return;
  Array& array = *root.array;
  long long i = index < 0 ? static_cast<long long>(array.size()) + index : index;
  if (i < 0 || i >= static_cast<long long>(array.size())) return;
  array.erase(array.begin() + static_cast<std::ptrdiff_t>(i));
}

void JsonMessage::Reset(int typeCode) {
  if (typeCode == kResetNull) document_->root = Value::Null();
  if (typeCode == kResetObject) document_->root = Value::NewObject();
  if (typeCode == kResetArray) document_->root = Value::NewArray();
}

void JsonMessage::SetRoot(std::string_view value, bool asJson) {
  Value root;
  if (MakeValue(value, asJson, kMaxDepth, root)) document_->root = std::move(root);
}

bool JsonMessage::HasMember(std::string_view path) const {
  const Value* v = Find(document_->root, path);
  return v && v->HoldsValue();
}

std::vector<std::string> JsonMessage::GetKeys(std::string_view path) const {
  std::vector<std::string> keys;
  const Value* v = FindOrRoot(document_->root, path);
  if (!v) return keys;
  if (v->kind == Kind::Object) {
    for (const auto& m : v->object->members) keys.push_back(json_detail::ToGbk(m.name));
  } else if (v->kind == Kind::Array) {
    for (std::size_t i = 0; i < v->array->size(); i++) keys.push_back(std::to_string(i));
  }
  return keys;
}

int JsonMessage::GetType(std::string_view path) const {
  const Value* v = FindOrRoot(document_->root, path);
  if (!v) return kTypeNull;
  switch (v->kind) {
    case Kind::False:
    case Kind::True: return kTypeBoolean;
    case Kind::Number: return kTypeNumber;
    case Kind::String: return kTypeString;
    case Kind::Array: return kTypeArray;
    case Kind::Object: return kTypeObject;
    default: return kTypeNull;
  }
}
