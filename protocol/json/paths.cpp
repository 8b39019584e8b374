// Paths: splitting a path text into steps and following them.
#include "protocol/json/internal.h"
#include "protocol/json_message.h"

namespace json_detail {

bool ParsePath(std::u16string_view path, bool leadingIndex, Steps& steps) {
  std::size_t i = 0, n = path.size();
  bool first = true;
  while (i < n) {
    char16_t c = path[i];
    if (c == '[') {
      if (first && !leadingIndex) return false;
      i++;
      std::size_t start = i, index = 0;
      bool tooLarge = false;
      while (i < n && IsDigit(path[i])) {
        // Checked before multiplying: in a 32-bit size_t, 4294967296 would
        // wrap round to 0.
        std::size_t digit = path[i] - '0';
        if (index > (kIndexLimit - digit) / 10) tooLarge = true;
        if (!tooLarge) index = index * 10 + digit;
        i++;
      }
      if (i == start || i == n || path[i] != ']') return false;
      i++;
      steps.push_back({true, {}, tooLarge ? SIZE_MAX : index});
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

namespace {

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

}  // namespace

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

}  // namespace json_detail
