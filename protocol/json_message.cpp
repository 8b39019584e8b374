// JsonMessage: the operations of the class over the value tree
// (protocol/json/internal.h holds the tree, the parser, the writer and the
// paths).
#include "protocol/json_message.h"

#include <memory>
#include <utility>

#include "protocol/gbk.h"
#include "protocol/json/internal.h"

using json_detail::Array;
using json_detail::Kind;
using json_detail::Value;

// Held through a shared pointer, so copies of a JsonMessage work on the same tree and a change
// through one shows in the others.
struct JsonMessage::Document {
  std::string rootName = "da";
  Value root;
};

namespace {

using json_detail::Step;

// A decoded path with its steps (the steps view the decoded text).
struct Path {
  // A copied Path would have steps that still view the text of the original, so a Path is used
  // where it is made.
  json_detail::SmallVector<char16_t, 64> text;
  json_detail::Steps steps;
  bool valid;
  Path(std::string_view gbk, bool leadingIndex) {
    // Sized twice: first for the worst case, then down to the count DecodeGbk returns.
    text.resize(gbk.size());  // never more characters than bytes
    text.resize(DecodeGbk(gbk, text.data()));
    valid = json_detail::ParsePath(std::u16string_view(text.data(), text.size()), leadingIndex, steps);
  }
  // Both tests are needed: an empty path is valid but has no steps, while a bad one such as "a..b"
  // fails after its first step was already stored.
  bool Selects() const { return valid && !steps.empty(); }
};

// The value at a path that names a member (an empty path selects nothing).
Value* Find(Value& root, std::string_view path, bool leadingIndex = false) {
  // Without leadingIndex a path such as "[0]" is refused. The result points into the tree, not
  // into the Path, so it outlives p but not a change that moves or frees the value.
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
    // The new object is itself one level deep, so it needs room for one.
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
  // Only the last step may create something. For "a.b[2]" the first two steps must lead to an
  // existing array, whose element 2 is then set; a missing parent is not made.
  Path path(pathText, false);
  if (!path.Selects()) return;
  std::size_t count = path.steps.size();
  Value* parent = json_detail::Resolve(root, path.steps, count - 1);
  if (!parent) return;
  const Step& last = path.steps.back();
  if (last.isIndex ? parent->kind != Kind::Array : parent->kind != Kind::Object) return;
  // The parent is the count-th container from the root.
  int room = JsonMessage::kMaxDepth - static_cast<int>(count);
  // Built apart from the tree, so a text that fails to parse leaves the old value in place.
  Value value;
  if (!make(room, value)) return;
  // SetElement refuses an index too far past the end, and the call then changes nothing.
  if (last.isIndex)
    json_detail::SetElement(*parent->array, last.index, std::move(value));
  else
    parent->object->Set(last.name, std::move(value));
}

}  // namespace

JsonMessage::JsonMessage() : document_(std::make_shared<Document>()) { Init(); }
// Takes the document as it is, without Init, so its root may be of any kind.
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
  // The result is read from the root's kind, so the valid text "null" also returns false, while
  // "0" and "false" return true.
  return root.kind != Kind::Null;
}

bool JsonMessage::ParseUnicode(std::u16string_view text) {
  Value& root = document_->root;
  root = Value::Null();
  if (!json_detail::ParseUnicode(text, kMaxDepth, root)) root = Value::Null();
  return root.kind != Kind::Null;
}

std::string JsonMessage::Stringify() const { return json_detail::ToJson(document_->root); }

std::u16string JsonMessage::StringifyUnicode() const {
  return json_detail::ToJsonUnicode(document_->root);
}

void JsonMessage::SetMember(std::string_view path, std::string_view value, bool asJson) {
  // Empty JSON text sets {} here, whereas SetMemberRaw leaves the member as it was.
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
    // True reads as -1, while false falls to the default and gives 0, the same as a missing member
    // or a string that can't be read.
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
  // A path may begin with an index here, so "[0].a" works on a root array; GetMemberJson refuses
  // it.
  return json_detail::TextOf(Find(document_->root, path, true), asJson);
}

JsonMessage JsonMessage::GetMemberObject(std::string_view path) const {
  auto document = std::make_shared<Document>();
  const Value* v = Find(document_->root, path, true);
  // A deep copy, so changes to the result don't reach this document. An empty path selects nothing
  // and gives a null root, not a copy of the whole.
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
    // Only empties the slot, so later indexes stay: deleting "[1]" under a member holding [1,2,3]
    // leaves [1,null,3] when written, and GetCount gives 2. ArrayRemove closes the gap instead.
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
  // An empty path targets the root. A path that leads nowhere adds nothing, as the array is not
  // created for a missing member.
  Value* target = FindOrRoot(document_->root, pathText);
  if (!target || !target->HoldsValue()) return;
  // The array is the (steps + 1)-th container from the root. A value that
  // would become an array past the depth limit stays as it is.
  std::size_t steps = pathText.empty() ? 0 : Path(pathText, false).steps.size();
  // For "a.b" there are two steps, the array is the third container, and an element may be
  // kMaxDepth - 3 deep. This test also keeps that limit from going below zero.
  if (steps + 1 > static_cast<std::size_t>(kMaxDepth)) return;
  // Replaced first, so that a text that gives no element still leaves the
  // empty array.
  if (target->kind != Kind::Array) *target = Value::NewArray();
  Value element;
  if (!MakeValue(value, asJson, kMaxDepth - static_cast<int>(steps) - 1, element)) return;
  target->array->push_back(std::move(element));
}

std::string JsonMessage::ArrayGet(int index, std::string_view path, bool asJson) const {
  const Value* v = FindOrRoot(document_->root, path);
  if (!v || v->kind != Kind::Array || index < 0 || static_cast<std::size_t>(index) >= v->array->size()) return {};
  const Value& e = (*v->array)[index];
  // An empty slot gives empty text even as JSON, where TextOf would write null.
  return e.kind == Kind::None ? std::string() : json_detail::TextOf(&e, asJson);
}

void JsonMessage::ArraySet(int index, std::string_view value, bool asJson) {
  Value& root = document_->root;
  // Works on the root alone. In an object the index serves as a member name, so -1 sets the member
  // "-1"; in an array a negative index is refused.
  if (root.kind == Kind::Array ? index < 0 : root.kind != Kind::Object) return;
  Value element;
  // The root is the first container, which leaves one level less for the element.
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
  // A negative index counts from the end: with three elements -1 is element 2, and -4 gives -1 and
  // is refused. The signed type keeps the sum from wrapping round.
  long long i = index < 0 ? static_cast<long long>(array.size()) + index : index;
  if (i < 0 || i >= static_cast<long long>(array.size())) return;
  array.erase(array.begin() + static_cast<std::ptrdiff_t>(i));
}

void JsonMessage::Reset(int typeCode) {
  // An unknown code matches none of the tests and leaves the root alone.
  if (typeCode == kResetNull) document_->root = Value::Null();
  if (typeCode == kResetObject) document_->root = Value::NewObject();
  if (typeCode == kResetArray) document_->root = Value::NewArray();
}

void JsonMessage::SetRoot(std::string_view value, bool asJson) {
  Value root;
  // The root is replaced only on success, unlike Parse, which leaves null after a failure.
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
    // ToGbk stops at U+0000 and turns characters outside GBK into a substitute, so a key may
    // differ from the stored name.
    for (const auto& m : v->object->members) keys.push_back(json_detail::ToGbk(m.name));
  } else if (v->kind == Kind::Array) {
    // Empty slots are listed too, so an array can have more keys than GetCount reports.
    for (std::size_t i = 0; i < v->array->size(); i++) keys.push_back(std::to_string(i));
  }
  return keys;
}

int JsonMessage::GetType(std::string_view path) const {
  const Value* v = FindOrRoot(document_->root, path);
  // A missing value reports the same type as a stored null.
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
