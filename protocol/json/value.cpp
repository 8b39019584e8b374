// The value tree: making, freeing and copying values, all without recursion.
#include "protocol/json/internal.h"

namespace json_detail {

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

}  // namespace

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
      target.CopyIndex(*from->object);
      for (std::size_t i = 0; i < target.members.size(); i++)
        if (target.members[i].value.IsContainer()) work.push_back({&from->object->members[i].value, &target.members[i].value});
    }
  }
  return root;
}

}  // namespace json_detail
