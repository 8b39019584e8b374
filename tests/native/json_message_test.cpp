// JsonMessage: building and writing, parsing and reading, paths, the other
// operations, numbers in and out, and the depth limit. Narrow literals are
// GBK (the build compiles them so), u"" literals UTF-16.
#include "protocol/json_message.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

std::string Written(const char* json) {
  JsonMessage m;
  return m.Parse(json) ? m.Stringify() : "(refused)";
}

TEST(JsonMessageBuild, NewMessageIsAnEmptyObjectNamedDa) {
  JsonMessage m;
  EXPECT_EQ(m.Stringify(), "{}");
  EXPECT_EQ(m.RootName(), "da");
  EXPECT_EQ(m.GetType(), JsonMessage::kTypeObject);
}

TEST(JsonMessageBuild, MembersKeepTheOrderTheyWereFirstSet) {
  JsonMessage m;
  m.SetMember("code", "pall");
  EXPECT_EQ(m.Stringify(), R"({"code":"pall"})");
  m.SetMember("uid", "15");
  m.SetMember("pid", "");
  m.SetMember("code", "tmpnumber");
  EXPECT_EQ(m.Stringify(), R"({"code":"tmpnumber","uid":"15","pid":""})");
}

TEST(JsonMessageBuild, StringsAreQuotedByTheTable) {
  struct Case {
    std::string value;
    std::string written;
  } cases[] = {
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\r\n\t\b\f", R"("\r\n\t\b\f")"},
      {"\x7f", R"("\u007f")"},
      {std::string("\x01\x1f\0", 3), R"("\u0001\u001f\u0000")"},
      {"/", R"("/")"},
      {"登陆成功", "\"登陆成功\""},
      {"乗", "\"\x81\x5c\""},  // its second byte is a backslash's code, written as it is
      {"乕]", "\"\x81\x5b]\""},
      {"\x80", "\"\x80\""},  // the euro sign
      {"\xac\x22", R"("?\"")"},
  };
  for (const auto& c : cases) {
    JsonMessage m;
    m.SetMember("v", c.value);
    EXPECT_EQ(m.GetMemberJson("v"), c.written) << c.value;
    JsonMessage back;
    ASSERT_TRUE(back.Parse(m.Stringify())) << c.value;
    EXPECT_EQ(back.Stringify(), m.Stringify());
  }
}

TEST(JsonMessageBuild, UnicodeEscapesFollowTheTable) {
  struct Case {
    const char16_t* text;
    const char* written;
  } cases[] = {
      {u"\u0080\u009f\u00a0", "\"\\u0080\\u009f?\""},  // U+00A0 is not in GBK
      {u"\u00ad\u0600\u0604\u070f\u17b4\u17b5", R"("\u00ad\u0600\u0604\u070f\u17b4\u17b5")"},
      {u"\u200b\u200c\u200f\u2027\u2028\u202f\u2030", "\"?\\u200c\\u200f?\\u2028\\u202f\xa1\xeb\""},
      {u"\u2060\u206f\ufeff\ufff0\uffff", R"("\u2060\u206f\ufeff\ufff0\uffff")"},
      {u"\U0001F600", R"("?")"},
  };
  for (const auto& c : cases) {
    JsonMessage m;
    std::u16string json = u"[\"" + std::u16string(c.text) + u"\"]";
    ASSERT_TRUE(m.ParseUnicode(json));
    EXPECT_EQ(m.GetMemberText("[0]", true), c.written);
  }
}

TEST(JsonMessageBuild, UnicodeWriterKeepsEveryCharacter) {
  JsonMessage m;
  ASSERT_TRUE(m.ParseUnicode(u"{\"k\":\"\U0001F600\u00e9\\ud800\"}"));
  EXPECT_EQ(m.StringifyUnicode(), u"{\"k\":\"\U0001F600\u00e9\xd800\"}");
}

TEST(JsonMessageParse, AcceptsAndRefuses) {
  struct Case {
    const char* json;
    const char* written;
  } cases[] = {
      {"", "(refused)"},
      {"null", "(refused)"},
      {" \t\r\n{} \n", "{}"},
      {"{}x", "(refused)"},
      {"{} {}", "(refused)"},
      {"[1,]", "(refused)"},
      {"{\"a\":1,}", "(refused)"},
      {"{'a':1}", "(refused)"},
      {"[01]", "(refused)"},
      {"[1.]", "(refused)"},
      {"[.5]", "(refused)"},
      {"[+1]", "(refused)"},
      {"[1e]", "(refused)"},
      {"[\"\t\"]", "(refused)"},  // a raw control character
      {"[\"\\x\"]", "(refused)"},
      {"[\"\\u12\"]", "(refused)"},
      {"[tru]", "(refused)"},
      {"[true ,false, null]", "[true,false,null]"},
      {"\"text\"", "\"text\""},
      {"false", "false"},
      {"-0", "0"},
      {"[\"\\/\\u0041\"]", "[\"/A\"]"},
      {"{\"a\":1,\"b\":2,\"a\":3}", "{\"a\":3,\"b\":2}"},
      {"{\"a\":{\"x\":1},\"a\":[2]}", "{\"a\":[2]}"},
      {"[\"\xac\"]", "[\"?\"]"},           // a lead byte before the closing quotation mark
      {"[\"\x81\x5c\"]", "[\"\x81\x5c\"]"},  // 乗: its trail byte escapes nothing
      {"[\"\x81\x5b\"]", "[\"\x81\x5b\"]"},
      {"[\xb5\xc7]", "(refused)"},  // characters outside strings
      {"{\"\x81\x7d\":1}", "{\"\x81\x7d\":1}"},  // a pair whose trail byte is a brace's code
      {"{\"\x81\":1}", "{\"?\":1}"},
  };
  for (const auto& c : cases) EXPECT_EQ(Written(c.json), c.written) << c.json;
}

TEST(JsonMessageParse, DuplicateNamesInALargeObjectKeepFirstPlaceAndLastValue) {
  std::string json = "{";
  for (int i = 0; i < 100; i++) json += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  json += "\"k7\":\"last\",\"k0\":null}";
  JsonMessage m;
  ASSERT_TRUE(m.Parse(json));
  EXPECT_EQ(m.GetCount(), 100);
  std::vector<std::string> keys = m.GetKeys();
  EXPECT_EQ(keys[0], "k0");
  EXPECT_EQ(keys[7], "k7");
  EXPECT_EQ(m.GetMemberText("k7"), "last");
  EXPECT_EQ(m.GetMemberJson("k0"), "null");
  EXPECT_EQ(m.GetMemberText("k99"), "99");
  m.DeleteMember("k50");
  EXPECT_EQ(m.GetCount(), 99);
  EXPECT_EQ(m.GetMemberText("k51"), "51");
  EXPECT_FALSE(m.HasMember("k50"));
}

TEST(JsonMessageParse, FailedParseLeavesNullAndReadsEmpty) {
  JsonMessage m;
  m.SetMember("code", "x");
  EXPECT_FALSE(m.Parse("{\"code\":\"login\""));
  EXPECT_EQ(m.GetType(), JsonMessage::kTypeNull);
  EXPECT_EQ(m.Stringify(), "null");
  EXPECT_EQ(m.GetMemberText("code"), "");
  EXPECT_FALSE(m.Parse(""));
  EXPECT_EQ(m.GetMemberText("code"), "");
}

TEST(JsonMessageRead, MembersAsPlainText) {
  JsonMessage m;
  ASSERT_TRUE(m.Parse(R"({"code":"login","uid":15,"money":12.50,"phone":13800138000,"neg":-3,)"
                      R"("msg":null,"t":true,"f":false,"o":{"b":"x"},"l":["p","q"],"e":"",)"
                      R"("w":"\u767b\u9646\u6210\u529f","z":"ab\u0000cd","big":1e21,"huge":1e400})"));
  struct Case {
    const char* path;
    std::string text;
  } cases[] = {
      {"code", "login"}, {"uid", "15"},   {"money", "12.5"},   {"phone", "13800138000"},
      {"neg", "-3"},     {"msg", ""},     {"absent", ""},      {"t", "true"},
      {"f", "false"},    {"o", "{\"b\":\"x\"}"}, {"l", "[\"p\",\"q\"]"}, {"e", ""},
      {"w", "登陆成功"}, {"z", "ab"},     {"big", "1e+21"},    {"huge", ""},
      {"o.b", "x"},      {"l[1]", "q"},   {"l[2]", ""},        {"code.x", ""},
      {"code[0]", ""},   {"o[0]", ""},    {"l.x", ""},         {"", ""},
      {"o.", ""},        {"l[1", ""},     {"l[x]", ""},        {"l[1]x", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(m.GetMemberText(c.path), c.text) << c.path;
  EXPECT_EQ(m.GetMemberText("o", true), "{\"b\":\"x\"}");
  EXPECT_EQ(m.GetMemberText("code", true), "\"login\"");
  EXPECT_EQ(m.GetMemberText("msg", true), "null");
  EXPECT_EQ(m.GetMemberText("absent", true), "");
  EXPECT_EQ(m.GetMemberJson("z"), "\"ab\\u0000cd\"");
  EXPECT_EQ(m.GetMemberJson("huge"), "null");
}

TEST(JsonMessageRead, PathsMayStartWithAnIndexOnlyWhereAllowed) {
  JsonMessage m;
  ASSERT_TRUE(m.Parse(R"(["p","q",{"name":"n","list":[[0,{"x":"deep"}]]}])"));
  EXPECT_EQ(m.GetMemberText("[1]"), "q");
  EXPECT_EQ(m.GetMemberText("[2].name"), "n");
  EXPECT_EQ(m.GetMemberText("[2].list[0][1].x"), "deep");
  EXPECT_EQ(m.GetMemberObject("[2].list[0]").Stringify(), R"([0,{"x":"deep"}])");
  EXPECT_EQ(m.GetMemberJson("[1]"), "");
  EXPECT_FALSE(m.HasMember("[1]"));
  EXPECT_EQ(m.GetMemberText("[99999999999999999999]"), "");
}

// Indexes past 2^31 - 1 select nothing, for reading and writing alike;
// those of 2^32 and 2^64 and their neighbours once wrapped round to small
// indexes where size_t has 32 bits.
TEST(JsonMessageRead, IndexesTooLargeSelectNothing) {
  const char* indexes[] = {"2147483648", "4294967296", "4294967297", "8589934592", "42949672960",
                           "18446744073709551616", "18446744073709551617", "99999999999999999999999"};
  for (const char* index : indexes) {
    JsonMessage m;
    ASSERT_TRUE(m.Parse(R"({"l":["a","b"],"o":{"l":["c"]}})"));
    std::string path = std::string("l[") + index + "]";
    EXPECT_EQ(m.GetMemberText(path), "") << path;
    EXPECT_EQ(m.GetMemberText(std::string("[") + index + "]"), "") << index;
    EXPECT_FALSE(m.HasMember(path)) << path;
    EXPECT_EQ(m.GetMemberJson("o." + path), "") << path;
    m.SetMember(path, "x");
    m.SetMember("o." + path, "y");
    m.SetNumber(path, 1);
    m.DeleteMember(path);
    m.DeleteMember("o." + path);
    EXPECT_EQ(m.Stringify(), R"({"l":["a","b"],"o":{"l":["c"]}})") << path;
  }
  JsonMessage m;
  ASSERT_TRUE(m.Parse(R"({"l":["a","b"]})"));
  EXPECT_EQ(m.GetMemberText("l[2147483647]"), "");  // the largest index that is read, past the end
  EXPECT_EQ(m.GetMemberText("l[0000000000000000000001]"), "b");  // leading zeros add nothing
}

TEST(JsonMessageRead, PathsWorkOnCharactersNotBytes) {
  JsonMessage m;
  // 乕 is 81 5B and 乗 81 5C: neither hides a bracket or a backslash.
  ASSERT_TRUE(m.Parse("{\"乕\":{\"乗\":\"v\"},\"a乕0]\":\"w\"}"));
  EXPECT_EQ(m.GetMemberText("乕.乗"), "v");
  EXPECT_EQ(m.GetMemberText("a乕0]"), "w");
  EXPECT_EQ(m.GetKeys(), (std::vector<std::string>{"乕", "a乕0]"}));
}

TEST(JsonMessageRead, GetNumberReadsNumbersDecimalStringsAndBooleans) {
  JsonMessage m;
  ASSERT_TRUE(m.Parse(R"({"n":12.5,"s":"12.50","e":"-1e3","p":"+7","t":true,"f":false,"z":null,)"
                      R"("x":"12a","sp":" 12","dot":".","h":"0x10","inf":"inf","a":[3]})"));
  struct Case {
    const char* path;
    double number;
  } cases[] = {{"n", 12.5}, {"s", 12.5}, {"e", -1000}, {"p", 7}, {"t", -1},  {"f", 0},   {"z", 0},
               {"x", 0},    {"sp", 0},   {"dot", 0},   {"h", 0}, {"inf", 0}, {"a", 0},   {"none", 0}};
  for (const auto& c : cases) EXPECT_EQ(m.GetNumber(c.path), c.number) << c.path;
}

struct NumberCase {
  double value;
  const char* text;
};

TEST(JsonMessageNumbers, WrittenInTheEcmaScriptForm) {
  const NumberCase cases[] = {
      {1e20, "100000000000000000000"},
      {1e21, "1e+21"},
      {1e-6, "0.000001"},
      {1e-7, "1e-7"},
      {-0.0, "0"},
      {0, "0"},
      {123456789012345680000.0, "123456789012345680000"},
      {0.1 + 0.2, "0.30000000000000004"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {-1.5e-9, "-1.5e-9"},
      {1.25e-6, "0.00000125"},
      {123.456, "123.456"},
      {-42, "-42"},
      {13800138000, "13800138000"},
      {9007199254740993.0, "9007199254740992"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
      {std::nan(""), "null"},
  };
  for (const auto& c : cases) {
    JsonMessage m;
    m.SetNumber("n", c.value);
    EXPECT_EQ(m.Stringify(), std::string("{\"n\":") + c.text + "}") << c.text;
  }
}

TEST(JsonMessageNumbers, ReadBackAsTheSameDouble) {
  const char* texts[] = {"0.30000000000000004", "5e-324", "1.7976931348623157e+308", "123456789012345680000",
                         "2.2250738585072014e-308", "1e-7", "0.000001"};
  for (const char* text : texts) {
    JsonMessage m;
    ASSERT_TRUE(m.Parse(std::string("[") + text + "]"));
    EXPECT_EQ(m.GetMemberText("[0]"), text);
  }
  EXPECT_EQ(Written("[1e400,-1e400,1e-400,-0.0e5,1E2,1.50e+1]"), "[null,null,0,0,100,15]");
}

TEST(JsonMessageOperations, SetMemberAsJsonAndRaw) {
  JsonMessage m;
  m.SetMember("a", "{\"b\":[1,2]}", true);
  m.SetMember("e", "", true);
  m.SetMember("bad", "{", true);
  m.SetMember("n", "null", true);
  m.SetMemberRaw("r", "[\"x\"]");
  m.SetMemberRaw("empty", "");
  m.SetMemberRaw("invalid", "[1,");
  m.SetMember("a.b[3]", "s");
  m.SetMember("a.c", "t");
  m.SetMember("missing.x", "u");
  m.SetMember("r.x", "v");   // a name on an array
  m.SetMember("a[0]", "w");  // an index on an object
  m.SetMember("", "root?");
  EXPECT_EQ(m.Stringify(), R"({"a":{"b":[1,2,null,"s"],"c":"t"},"e":{},"n":null,"r":["x"]})");
  EXPECT_EQ(m.GetCount("a.b"), 3);  // the hole holds no value
  EXPECT_EQ(m.GetMemberText("a.b[2]"), "");
}

TEST(JsonMessageOperations, DeleteMember) {
  JsonMessage m;
  ASSERT_TRUE(m.Parse(R"({"a":1,"b":{"c":[1,2,3]},"d":4})"));
  m.DeleteMember("a");
  m.DeleteMember("b.c[1]");
  m.DeleteMember("b.c[7]");
  m.DeleteMember("zz");
  m.DeleteMember("");
  EXPECT_EQ(m.Stringify(), R"({"b":{"c":[1,null,3]},"d":4})");
  EXPECT_EQ(m.GetCount("b.c"), 2);
  EXPECT_FALSE(m.HasMember("b.c[1]"));
  EXPECT_TRUE(m.HasMember("b.c[2]"));
}

TEST(JsonMessageOperations, ArrayAppend) {
  JsonMessage m;
  ASSERT_TRUE(m.Parse(R"({"s":"x","l":[1],"z":null})"));
  m.ArrayAppend("y", "s");
  m.ArrayAppend("2", "l");
  m.ArrayAppend("{\"k\":3}", "l", true);
  m.ArrayAppend("[", "l", true);
  m.ArrayAppend("", "l", true);
  m.ArrayAppend("q", "z");
  m.ArrayAppend("q", "missing");
  EXPECT_EQ(m.Stringify(), R"({"s":["y"],"l":[1,"2",{"k":3}],"z":null})");
  m.ArrayAppend("first");  // the object root becomes an array
  EXPECT_EQ(m.Stringify(), R"(["first"])");
}

// A value that is not an array becomes an empty array before anything is
// appended, so a text that gives no element still leaves that array.
TEST(JsonMessageOperations, ArrayAppendReplacesANonArrayEvenWhenNothingIsAppended) {
  struct Case {
    const char* before;  // the value of "v"
    const char* text;
    bool asJson;
    const char* after;
  } cases[] = {
      {R"("x")", "[", true, "[]"},
      {R"("x")", "", true, "[]"},
      {"12", "nul", true, "[]"},
      {"true", "1 2", true, "[]"},
      {R"({"k":1})", "{", true, "[]"},
      {R"({"k":1})", "[1]", true, "[[1]]"},
      {"12", "y", false, R"(["y"])"},
      {"[1]", "[", true, "[1]"},
      {"[1]", "", true, "[1]"},
      {"[1]", "", false, R"([1,""])"},
      {"null", "[1]", true, "null"},
  };
  for (const auto& c : cases) {
    JsonMessage m;
    ASSERT_TRUE(m.Parse(std::string(R"({"v":)") + c.before + "}")) << c.before;
    m.ArrayAppend(c.text, "v", c.asJson);
    EXPECT_EQ(m.GetMemberJson("v"), c.after) << c.before << " + " << c.text;
  }
  JsonMessage root;  // the root alike
  root.ArrayAppend("{", "", true);
  EXPECT_EQ(root.Stringify(), "[]");
}

TEST(JsonMessageOperations, ArrayGetSetRemoveOnTheRoot) {
  JsonMessage m;
  m.Reset(JsonMessage::kResetArray);
  m.ArraySet(2, "c");
  m.ArraySet(0, "[true]", true);
  m.ArraySet(-1, "no");
  m.ArraySet(1, "bad", true);
  EXPECT_EQ(m.Stringify(), R"([[true],null,"c"])");
  EXPECT_EQ(m.GetCount(), 2);
  EXPECT_EQ(m.GetKeys(), (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_EQ(m.ArrayGet(2), "c");
  EXPECT_EQ(m.ArrayGet(0, "", true), "[true]");
  EXPECT_EQ(m.ArrayGet(0, "[0]"), "");  // paths here take no leading index
  EXPECT_EQ(m.ArrayGet(1), "");
  EXPECT_EQ(m.ArrayGet(3), "");
  EXPECT_EQ(m.ArrayGet(-1), "");
  m.ArrayRemove(-1);
  m.ArrayRemove(5);
  m.ArrayRemove(-5);
  EXPECT_EQ(m.Stringify(), R"([[true],null])");
  m.ArrayRemove(0);
  EXPECT_EQ(m.Stringify(), R"([null])");
  const int reach = static_cast<int>(JsonMessage::kMaxExtension);
  m.ArraySet(reach + 1, "too far");
  m.SetMember("x", "no");
  EXPECT_EQ(m.Stringify(), R"([null])");
  m.ArraySet(reach, "far");  // reach elements added, the last one "far"
  EXPECT_EQ(m.GetKeys().size(), static_cast<std::size_t>(reach) + 1);
  EXPECT_EQ(m.ArrayGet(reach), "far");
  m.ArraySet(2 * reach + 1, "too far");
  m.ArraySet(2 * reach, "far again");
  EXPECT_EQ(m.GetCount(), 2);  // element 0 holds no value
  EXPECT_EQ(m.ArrayGet(2 * reach), "far again");

  JsonMessage nested;
  nested.SetMember("l", "[]", true);
  nested.SetMember("l[70000]", "too far");
  nested.SetMember("l[3]", "x");
  EXPECT_EQ(nested.Stringify(), R"({"l":[null,null,null,"x"]})");

  JsonMessage o;
  o.ArraySet(3, "x");
  o.ArraySet(-2, "y");
  o.ArrayRemove(0);  // not an array: nothing
  EXPECT_EQ(o.Stringify(), R"({"3":"x","-2":"y"})");
  EXPECT_EQ(o.ArrayGet(0), "");
}

TEST(JsonMessageOperations, ResetSetRootTypesAndKeys) {
  JsonMessage m;
  struct Case {
    const char* json;
    int type;
  } types[] = {{"null", 0}, {"true", -1}, {"false", -1}, {"1", 2}, {"\"s\"", 6}, {"{}", 5}, {"[]", 4}};
  for (const auto& c : types) {
    m.SetRoot(c.json, true);
    EXPECT_EQ(m.GetType(), c.type) << c.json;
    EXPECT_EQ(m.Stringify(), c.json);
  }
  m.SetRoot("plain");
  EXPECT_EQ(m.Stringify(), "\"plain\"");
  m.SetRoot("", true);
  m.SetRoot("{", true);
  EXPECT_EQ(m.Stringify(), "\"plain\"");
  EXPECT_EQ(m.GetKeys(), std::vector<std::string>{});
  EXPECT_EQ(m.GetCount(), 0);
  m.Reset(0);
  EXPECT_EQ(m.Stringify(), "null");
  m.Reset(4);
  EXPECT_EQ(m.Stringify(), "{}");
  m.Reset(5);
  EXPECT_EQ(m.Stringify(), "[]");
  m.Reset(7);
  EXPECT_EQ(m.Stringify(), "[]");
  m.SetRoot(R"({"a":{"b":1},"c":[1]})", true);
  EXPECT_EQ(m.GetType("a"), 5);
  EXPECT_EQ(m.GetType("c"), 4);
  EXPECT_EQ(m.GetType("a.b"), 2);
  EXPECT_EQ(m.GetType("nothing"), 0);
  EXPECT_EQ(m.GetKeys("a"), std::vector<std::string>{"b"});
  m.Clear();
  EXPECT_EQ(m.Stringify(), "{}");
}

TEST(JsonMessageOperations, CopiesShareTheRootAndGetMemberObjectDoesNot) {
  JsonMessage m;
  m.SetMember("a", "{\"b\":\"x\"}", true);
  JsonMessage alias = m;
  alias.SetMember("c", "y");
  EXPECT_EQ(m.Stringify(), R"({"a":{"b":"x"},"c":"y"})");
  EXPECT_EQ(alias.RootName(), "da");

  JsonMessage part = m.GetMemberObject("a");
  part.SetMember("b", "changed");
  EXPECT_EQ(m.GetMemberText("a.b"), "x");
  EXPECT_EQ(part.Stringify(), R"({"b":"changed"})");
  EXPECT_EQ(part.RootName(), "da");
  EXPECT_EQ(m.GetMemberObject("nothing").Stringify(), "null");
  EXPECT_EQ(m.GetMemberObject("").Stringify(), "null");

  JsonMessage assigned;
  assigned = m;
  m.Parse("[1]");
  EXPECT_EQ(assigned.Stringify(), "[1]");
}

// The writer is a fixed point: what it writes parses back to the same text.
TEST(JsonMessageOperations, WrittenTextReadsBackTheSame) {
  const char* texts[] = {
      R"({"a":[1,2.5,-0,1e300,"x\u0000y",{"":null}],"b":{"c":{"d":[]}},"\u2028":"\ud800"})",
      "{\"\xb5\xc7\":\"\xac\",\"\x80\":\"\xff\"}",
      R"([1e21,1e-7,0.000001,123456789012345680000,5e-324,"\u00e9\u00c0\ufeff"])",
  };
  for (const char* text : texts) {
    JsonMessage m;
    ASSERT_TRUE(m.Parse(text)) << text;
    std::string once = m.Stringify();
    JsonMessage again;
    ASSERT_TRUE(again.Parse(once)) << once;
    EXPECT_EQ(again.Stringify(), once);
  }
}

// GBK cannot hold a lone surrogate: both names are written "?", and the text
// read back holds one member. The UTF-16 writer keeps them apart.
TEST(JsonMessageOperations, NamesGbkCannotHoldCanMeetInTheWrittenText) {
  JsonMessage m;
  ASSERT_TRUE(m.Parse(R"({"\udd83":1,"\udd84":2})"));
  EXPECT_EQ(m.GetCount(), 2);
  EXPECT_EQ(m.Stringify(), R"({"?":1,"?":2})");
  EXPECT_EQ(m.StringifyUnicode(), u"{\"\xdd83\":1,\"\xdd84\":2}");
  JsonMessage back;
  ASSERT_TRUE(back.Parse(m.Stringify()));
  EXPECT_EQ(back.Stringify(), R"({"?":2})");
}

std::string Nested(std::size_t depth, const char* open = "[", const char* close = "]") {
  std::string s;
  for (std::size_t i = 0; i < depth; i++) s += open;
  for (std::size_t i = 0; i < depth; i++) s += close;
  return s;
}

TEST(JsonMessageDepth, ParseTakesTheLimitAndRefusesOneMore) {
  const int limit = JsonMessage::kMaxDepth;
  JsonMessage m;
  EXPECT_TRUE(m.Parse(Nested(limit)));
  EXPECT_EQ(m.Stringify(), Nested(limit));
  JsonMessage copy = m.GetMemberObject("[0]");
  EXPECT_EQ(copy.Stringify(), Nested(limit - 1));
  EXPECT_FALSE(m.Parse(Nested(limit + 1)));
  EXPECT_EQ(m.Stringify(), "null");

  std::string objects;
  for (int i = 0; i < limit; i++) objects += "{\"a\":";
  objects += "1" + std::string(limit, '}');
  EXPECT_TRUE(m.Parse(objects));
  EXPECT_EQ(m.Stringify(), objects);
  EXPECT_FALSE(m.Parse("{\"a\":" + objects + "}"));
  EXPECT_FALSE(m.ParseUnicode(u"[" + std::u16string(limit, u'[') + std::u16string(limit + 1, u']')));
}

TEST(JsonMessageDepth, HugeTextsAreRefusedWithoutExhaustingTheStack) {
  JsonMessage m;
  EXPECT_FALSE(m.Parse(std::string(0x3FFFFF, '[')));
  EXPECT_FALSE(m.Parse(Nested(0x3FFFFF / 2)));
  EXPECT_FALSE(m.Parse(Nested(0x3FFFFF / 6, "{\"\":", "}")));
  m.Init();
  m.SetMemberRaw("a", Nested(0x3FFFFF / 2));
  m.SetMember("b", std::string(0x3FFFFF, '['), true);
  EXPECT_EQ(m.Stringify(), "{}");
}

TEST(JsonMessageDepth, SettersCountTheDepthOfTheirPlace) {
  const int limit = JsonMessage::kMaxDepth;
  JsonMessage m;
  m.SetMemberRaw("a", Nested(limit - 1));  // the root makes it limit deep
  EXPECT_EQ(m.GetCount(), 1);
  m.SetMemberRaw("b", Nested(limit));
  m.SetMember("c", Nested(limit), true);
  m.ArrayAppend(Nested(limit - 1), "d", true);
  EXPECT_EQ(m.GetCount(), 1);
  EXPECT_FALSE(m.HasMember("b"));
  std::string inner = "a";  // the innermost array, the limit-th container
  for (int i = 0; i < limit - 2; i++) inner += "[0]";
  EXPECT_EQ(m.GetMemberJson(inner), "[]");
  m.SetMemberRaw(inner + "[0]", "[]");
  m.ArrayAppend("{}", inner, true);
  EXPECT_EQ(m.GetMemberJson(inner), "[]");
  m.SetMember(inner + "[0]", "s");  // a string adds no depth
  m.ArrayAppend("t", inner);
  EXPECT_EQ(m.GetMemberJson(inner), "[\"s\",\"t\"]");
  // A string inside the innermost container cannot become an array, at any
  // depth below it.
  std::string deeper = inner + "[0]";
  for (int i = 0; i < 5; i++, deeper += "[0]") {
    m.ArrayAppend("u", deeper);
    m.ArrayAppend("[]", deeper, true);
  }
  EXPECT_EQ(m.GetMemberJson(inner), "[\"s\",\"t\"]");
  JsonMessage back;
  EXPECT_TRUE(back.Parse(m.Stringify()));
  m.SetRoot(Nested(limit + 1), true);
  EXPECT_EQ(m.GetType(), JsonMessage::kTypeObject);
  m.Reset(JsonMessage::kResetArray);
  m.ArraySet(0, Nested(limit), true);
  m.ArrayAppend(Nested(limit), "", true);
  EXPECT_EQ(m.Stringify(), "[]");
  m.ArraySet(0, Nested(limit - 1), true);
  EXPECT_EQ(m.Stringify(), Nested(limit));
}

}  // namespace
