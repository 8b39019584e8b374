// JsonMessage: one JSON value (the root) with member access by path, a strict
// RFC 8259 parser and a compact writer. Every protocol message is built and
// read through one.
//
// Text at the interface is GBK (protocol/gbk.h); inside, strings are UTF-16,
// so parsing, writing and paths work on characters: the second byte of a
// double-byte character (乗 is 81 5C) is never a backslash or a bracket. A
// character GBK cannot hold comes out as "?"; a text handed out ends at its
// first U+0000.
//
// Paths: a member name, then any of ".name" and "[index]" (list[0].name).
// GetMemberText and GetMemberObject also take a path that starts with an
// index into a root array ("[1]"). Operations whose path argument defaults to
// empty act on the root itself when it is empty; for the others an empty path
// selects nothing.
//
// Copying a JsonMessage gives a second handle on the same root. Nesting is
// limited to kMaxDepth arrays and objects: Parse and every setter that takes
// JSON text refuse more, so that no text can exhaust the stack; reading,
// writing, copying and freeing never recurse in any case.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class JsonMessage {
 public:
  static constexpr int kMaxDepth = 1000;

  // The answers of GetType. It tells objects from arrays by whether the
  // value is an array, answering 5 for any other container, so an object
  // answers 5 and an array 4, the other way round from the codes of Reset.
  static constexpr int kTypeNull = 0;
  static constexpr int kTypeBoolean = -1;
  static constexpr int kTypeNumber = 2;
  static constexpr int kTypeString = 6;
  static constexpr int kTypeObject = 5;
  static constexpr int kTypeArray = 4;
  // The codes of Reset.
  static constexpr int kResetNull = 0;
  static constexpr int kResetObject = 4;
  static constexpr int kResetArray = 5;
  // How many elements one setter may add to an array by setting an index
  // past its end (the new ones between holding no value): enough for any
  // message, small enough that one call cannot exhaust memory.
  static constexpr std::size_t kMaxExtension = 0xFFFF;

  JsonMessage();
  JsonMessage(const JsonMessage& other);             // a second handle on the same root
  JsonMessage& operator=(const JsonMessage& other);  // likewise
  virtual ~JsonMessage();

  // The root becomes an empty object (runs at construction).
  virtual void Init();
  // The root becomes the value of the whole text, or null on any failure.
  // True when the root is not null afterwards (so "null" gives false).
  virtual bool Parse(std::string_view text);
  // The compact JSON text of the root, in GBK.
  virtual std::string Stringify() const;
  // The root becomes an empty object.
  virtual void Clear();
  // asJson false: the member at the path becomes the string value. True: it
  // becomes the value of the JSON text, empty text meaning {}; text that is
  // not JSON changes nothing.
  virtual void SetMember(std::string_view path, std::string_view value, bool asJson = false);
  // The member becomes the value of the JSON text; empty or invalid text changes nothing.
  virtual void SetMemberRaw(std::string_view path, std::string_view json);
  virtual void SetNumber(std::string_view path, double number);
  // A number, a string that reads as a decimal number, true (-1) or false (0); else 0.
  virtual double GetNumber(std::string_view path) const;
  // The value at the path as compact JSON; empty when there is none.
  virtual std::string GetMemberJson(std::string_view path) const;
  // The value at the path in plain-text form: a string itself, a number in
  // decimal ("15", "12.5"), empty for null or nothing; "true"/"false" for a
  // boolean and the JSON text of an object or array. With asJson, JSON form.
  virtual std::string GetMemberText(std::string_view path, bool asJson = false) const;
  // A new, independent message whose root is a deep copy of the value at the
  // path, or null when there is none.
  virtual JsonMessage GetMemberObject(std::string_view path) const;
  // Removes the member; an array element at the last step only loses its
  // value (written null) and the others keep their places.
  virtual void DeleteMember(std::string_view path);
  // Members of an object, elements holding a value of an array; 0 otherwise.
  virtual int GetCount(std::string_view path = {}) const;
  // When the value at the path exists and is not null: a value that is not
  // an array becomes an empty array (even when the text then gives nothing
  // to append, but never past kMaxDepth), then the value is appended.
  virtual void ArrayAppend(std::string_view value, std::string_view path = {}, bool asJson = false);
  virtual std::string ArrayGet(int index, std::string_view path = {}, bool asJson = false) const;
  // On the root: an array's element (extending it), or an object's member
  // named by the index in decimal.
  virtual void ArraySet(int index, std::string_view value, bool asJson = false);
  // On a root array: removes the element; -1 is the last one.
  virtual void ArrayRemove(int index);
  // 0: null root; 4: empty object; 5: empty array; other codes do nothing.
  virtual void Reset(int typeCode);
  virtual void SetRoot(std::string_view value, bool asJson = false);
  // True when the value at the path exists and is not null.
  virtual bool HasMember(std::string_view path) const;
  // An object's member names, an array's indexes in decimal; else empty.
  virtual std::vector<std::string> GetKeys(std::string_view path = {}) const;
  // 0 null or nothing, -1 boolean, 2 number, 6 string, 5 object, 4 array.
  virtual int GetType(std::string_view path = {}) const;

  // Beyond the protocol's operations: the same parser and writer at the
  // Unicode level (UTF-16, no code page), for tests and measurements.
  bool ParseUnicode(std::u16string_view text);
  std::u16string StringifyUnicode() const;

  // "da"; part of no JSON text.
  const std::string& RootName() const;

  struct Document;

 private:
  explicit JsonMessage(std::shared_ptr<Document> document);
  std::shared_ptr<Document> document_;
};
