// The inside of JsonMessage, shared by its files and by nothing else: the
// value tree and the entry points of the parser, the writer, the number
// forms and the paths.
//
// A value is a 16-byte tagged union; strings, arrays and objects live on the
// heap. Objects keep their members in insertion order and add an index once
// they grow, whose every lookup is bounded (see Object), so that a message
// with many members, duplicate names or names chosen to collide still parses
// in linear time.
//
// Nothing here recurses over the tree. The parser keeps its open containers
// on an explicit stack, the writer and the copy walk with one, and freeing a
// container detaches its child containers onto a worklist before it frees
// itself, so a deep tree costs heap, never stack. Depth is limited anyway
// (JsonMessage::kMaxDepth), since no message needs more and it bounds every
// worklist.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
class Object;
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

// The hash of member names: keyed, the key drawn from the operating
// system's randomness once per process (object.cpp).
std::size_t HashName(std::u16string_view name);

// Members in the order their names were first added; names unique.
//
// The index works in two ways. A small object has none: Find compares the
// names in turn. From kIndexFrom members on, an open-addressing table of
// member indexes over a power of two, kept at most half full, probed
// linearly. The key of the hash makes long probe runs improbable, but the
// index does not rely on it: no member ever lies more than kMaxProbes slots
// past its home, so a lookup stops there, and an insertion that would have to
// go further turns the index into an ordered tree of member indexes for the
// rest of the object's life. Every lookup is thus bounded by kMaxProbes or by
// the tree's depth, whatever the names and however the hash behaves.
class Object {
 public:
  static constexpr std::size_t kIndexFrom = 12;
  static constexpr std::size_t kMaxProbes = 64;

  std::vector<Member> members;

  Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  // The member's index, or -1.
  std::ptrdiff_t Find(std::u16string_view name) const;
  // The member's value slot: replaced in place when the name exists, else
  // appended.
  Value& Set(std::u16string_view name, Value&& value);
  // Removes one member; the later ones move up. The index is mended in
  // place: the removed name is hashed, no other.
  void RemoveAt(std::size_t i);
  // After members were filled with a copy of other's members: the same index.
  void CopyIndex(const Object& other);

 private:
  struct Tree;
  struct TreeDeleter {
    void operator()(Tree* tree) const;
  };
  // A member index + 1 (0: the slot is free) and the low bits of its name's
  // hash, kept so that neither growing the table nor deleting hashes a name
  // again.
  struct Slot {
    std::uint32_t member = 0;
    std::uint32_t hash = 0;
  };
  std::ptrdiff_t FindHashed(std::u16string_view name, std::uint32_t hash) const;
  bool Insert(Slot slot);  // false when the probe run is too long
  void Build();
  void Grow();
  void MakeOrdered();

  // Empty while the object is small, and once it is ordered.
  std::vector<Slot> slots_;
  std::unique_ptr<Tree, TreeDeleter> ordered_;
};

// Test seam of the name index: a hash in place of HashName (nullptr restores
// it), and a counter of name comparisons made by lookups and insertions
// (nullptr stops counting). Not for use while another thread parses.
using NameHashFunction = std::size_t (*)(std::u16string_view);
void SetNameIndexForTesting(NameHashFunction hash, std::size_t* comparisons);

// ---------------------------------------------------------------------------
// Value tree (value.cpp)

// A deep copy, without recursion.
Value Clone(const Value& source);

// ---------------------------------------------------------------------------
// Numbers (numbers.cpp)

inline bool IsDigit(unsigned c) { return c >= '0' && c <= '9'; }

// The ECMAScript Number-to-String form of a finite number. Writes at most 26
// characters.
std::size_t FormatNumber(double value, char* out);
// Reads a number already checked against the JSON grammar.
double ReadNumber(const char* begin, const char* end);
// A whole decimal number in a string: sign, digits with an optional point,
// an optional exponent.
bool ReadDecimal(std::u16string_view s, double& out);

// ---------------------------------------------------------------------------
// Parser (parser.cpp)

// The value of a JSON text in GBK or in UTF-16, at most maxDepth containers
// deep; false (out unchanged) for empty or invalid text.
bool ParseGbk(std::string_view text, int maxDepth, Value& out);
bool ParseUnicode(std::u16string_view text, int maxDepth, Value& out);

// ---------------------------------------------------------------------------
// Writer (writer.cpp)

// Compact JSON text in GBK, or in UTF-16.
std::string ToJson(const Value& v);
std::u16string ToJsonUnicode(const Value& v);
// GBK bytes of a string, up to its first U+0000.
std::string ToGbk(const std::u16string& s);
// A value (or nothing) in plain-text form, or in JSON form with asJson.
std::string TextOf(const Value* v, bool asJson);

// ---------------------------------------------------------------------------
// Paths (paths.cpp)

struct Step {
  bool isIndex;
  std::u16string_view name;
  std::size_t index;  // SIZE_MAX when beyond kIndexLimit
};

using Steps = SmallVector<Step, 8>;

// Indexes above this select nothing.
constexpr std::size_t kIndexLimit = 0x7FFFFFFF;

// Splits a path into steps; false when it is not of the path form. An empty
// path gives no steps.
bool ParsePath(std::u16string_view path, bool leadingIndex, Steps& steps);
// The value reached from root by the first count steps, or null.
Value* Resolve(Value& root, const Steps& steps, std::size_t count);
// Sets an array element, extending the array (elements between hold no
// value) by at most JsonMessage::kMaxExtension elements.
bool SetElement(Array& array, std::size_t index, Value&& value);

}  // namespace json_detail
