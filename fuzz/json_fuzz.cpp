// Fuzzes JsonMessage: parsing GBK and UTF-16 text, the path operations, and
// the writer's fixed point: what Stringify writes parses back and is written
// again unchanged (see ExpectFixedPoint for the one exception), and the
// member index, which must give the same answers under a hash that makes
// names collide in heaps as under its keyed hash. The first byte picks the
// mode.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/gbk.h"
#include "protocol/json/internal.h"
#include "protocol/json_message.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// The writers agree (GBK text is the UTF-16 text encoded), the UTF-16 text
// reads back to itself, and so does the GBK text whenever encoding it lost no
// character. When it did, two member names may have become one ("?"), and
// the text is a fixed point from the second round on.
void ExpectFixedPoint(const JsonMessage& m) {
  std::u16string unicode = m.StringifyUnicode();
  std::string once = m.Stringify();
  Check(once == UnicodeToGbk(unicode));
  JsonMessage unicodeAgain;
  Check(unicodeAgain.ParseUnicode(unicode) || unicode == u"null");
  Check(unicodeAgain.StringifyUnicode() == unicode);
  JsonMessage again;
  Check(again.Parse(once) || once == "null");
  std::string twice = again.Stringify();
  if (GbkToUnicode(once) == unicode) {
    Check(twice == once);
  } else {
    JsonMessage third;
    third.Parse(twice);
    Check(third.Stringify() == twice);
  }
}

void PathOperations(std::string_view input) {
  // path '\n' json '\n' value
  std::size_t a = input.find('\n');
  if (a == input.npos) return;
  std::size_t b = input.find('\n', a + 1);
  if (b == input.npos) b = input.size();
  std::string_view path = input.substr(0, a);
  std::string_view json = input.substr(a + 1, b - a - 1);
  std::string_view value = b < input.size() ? input.substr(b + 1) : std::string_view();
  JsonMessage m;
  m.Parse(json);
  ExpectFixedPoint(m);
  std::string text = m.GetMemberText(path);
  std::string asJson = m.GetMemberJson(path);
  // GetMemberObject takes the same paths as GetMemberText (a leading index too).
  std::string jsonForm = m.GetMemberText(path, true);
  JsonMessage part = m.GetMemberObject(path);
  Check(part.Stringify() == (jsonForm.empty() ? "null" : jsonForm));
  Check(text.empty() || !jsonForm.empty());
  Check(m.HasMember(path) == !(asJson.empty() || asJson == "null"));
  m.GetNumber(path);
  m.GetKeys(path);
  m.GetCount(path);
  m.GetType(path);
  m.ArrayGet(0, path);
  JsonMessage alias = m;
  alias.SetMember(path, value);
  alias.SetMember(path, value, true);
  alias.SetMemberRaw(path, value);
  alias.ArrayAppend(value, path, true);
  alias.ArrayAppend(value, path);
  ExpectFixedPoint(m);
  m.DeleteMember(path);
  m.ArraySet(static_cast<int>(value.size() % 5), value, true);
  m.ArrayRemove(-1);
  ExpectFixedPoint(m);
  m.SetRoot(value, true);
  ExpectFixedPoint(m);
}

// Four homes at the start or at the end of any table: long runs, runs that
// wrap round, and objects that turn to the ordered index.
std::size_t CrowdingHash(std::u16string_view name) {
  if (name.empty()) return 0;
  return name.size() % 2 ? name[0] & 3 : SIZE_MAX - (name[0] & 3);
}

// json '\n' deletions: each byte of the deletions removes the root's member
// at that place among the remaining keys, then sets it again every third
// time. The written text after each step is the same under both hashes.
std::vector<std::string> IndexSteps(std::string_view input) {
  std::size_t a = input.find('\n');
  std::string_view json = input.substr(0, a);
  std::string_view deletions = a == input.npos ? std::string_view() : input.substr(a + 1);
  std::vector<std::string> texts;
  JsonMessage m;
  m.Parse(json);
  texts.push_back(m.Stringify());
  for (std::size_t i = 0; i < deletions.size(); i++) {
    std::vector<std::string> keys = m.GetKeys();
    if (keys.empty()) break;
    const std::string& key = keys[static_cast<unsigned char>(deletions[i]) % keys.size()];
    m.DeleteMember(key);
    if (i % 3 == 2) m.SetMember(key, "again");
    texts.push_back(m.Stringify());
    texts.push_back(m.GetMemberJson(key));
  }
  texts.push_back(m.GetMemberObject("").Stringify());
  return texts;
}

void IndexOperations(std::string_view input) {
  std::vector<std::string> keyed = IndexSteps(input);
  json_detail::SetNameIndexForTesting(CrowdingHash, nullptr);
  std::vector<std::string> crowded = IndexSteps(input);
  json_detail::SetNameIndexForTesting(nullptr, nullptr);
  Check(keyed == crowded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] == 0xFF) {
    IndexOperations(input);
    return 0;
  }
  switch (data[0] % 3) {
    case 0: {
      JsonMessage m;
      if (m.Parse(input)) ExpectFixedPoint(m);
      break;
    }
    case 1: {
      std::u16string units(input.size() / 2, u'\0');
      for (std::size_t i = 0; i < units.size(); i++)
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(input[2 * i]) |
                                         static_cast<unsigned char>(input[2 * i + 1]) << 8);
      JsonMessage m;
      if (m.ParseUnicode(units)) ExpectFixedPoint(m);
      break;
    }
    default: PathOperations(input); break;
  }
  return 0;
}
