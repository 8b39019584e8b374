// Tests of the demo server: its digests, text conversion and number pool as
// units, then the server itself over real loopback sockets on a free port, as
// a client sees it (exact pack bytes, in GBK, framing included), and the
// program with its command line.
//
// This file is compiled with GBK literals, so a literal such as "登陆成功"
// here is the GBK byte sequence the client expects on the wire.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "server/attempts.h"
#include "server/catalogue.h"
#include "server/digest.h"
#include "server/gbk_text.h"
#include "server/json_text.h"
#include "server/number_pool.h"
#include "server/server.h"
#include "tests/native/md5_vectors.h"
#include "tests/native/server_support.h"

namespace {

using namespace server_testing;


// ---------------------------------------------------------------- digests

// The server's digest, as it checks a registration's, through the client's table.
TEST(DigestTest, Md5MatchesRfc1321) {
  for (const Md5Vector& v : kMd5Vectors) {
    SCOPED_TRACE(v.input);
    EXPECT_EQ(Md5Hex(v.input), v.digest);
    const auto digest = Md5(v.input);
    EXPECT_EQ(Hex(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size())), v.digest);
  }
}

// Fixed vectors pin the primitives from the bottom up: HMAC builds on SHA-256 and PBKDF2 on HMAC,
// so the first failing line points at the layer that broke.
TEST(DigestTest, Sha256HmacAndPbkdf2MatchTheirVectors) {
  // Hex takes characters, so the 32 digest bytes are viewed through a cast. The temporary digest
  // lives until the full expression ends, long enough for Hex to read it.
  EXPECT_EQ(Hex(std::string_view(reinterpret_cast<const char*>(Sha256("abc").data()), 32)),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // 1,000,000 bytes are exactly 15,625 blocks of 64, so the padding lands in an extra block after
  // a long run of compressions.
  const Sha256Digest million = Sha256(std::string(1000000, 'a'));
  EXPECT_EQ(Hex(std::string_view(reinterpret_cast<const char*>(million.data()), 32)),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  const Sha256Digest jefe = HmacSha256("Jefe", "what do ya want for nothing?");
  EXPECT_EQ(Hex(std::string_view(reinterpret_cast<const char*>(jefe.data()), 32)),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  // HMAC first hashes a key longer than the 64-byte block. This 131-byte key takes that path, the
  // short key "Jefe" does not.
  const Sha256Digest longKey =
      HmacSha256(std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First");
  EXPECT_EQ(Hex(std::string_view(reinterpret_cast<const char*>(longKey.data()), 32)),
            "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
  EXPECT_EQ(Hex(Pbkdf2Sha256("password", "salt", 1, 32)),
            "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b");
  EXPECT_EQ(Hex(Pbkdf2Sha256("password", "salt", 4096, 32)),
            "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a");
  // 40 bytes need two SHA-256 outputs: all 32 bytes of the first and 8 of the second. This checks
  // the block counter and the cut, which the 32-byte cases cannot.
  EXPECT_EQ(Hex(Pbkdf2Sha256("passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 40)),
            "348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1c635518c7dac47e9");
  EXPECT_EQ(RandomBytes(16).size(), 16u);
  // Two equal draws of 16 random bytes have a chance of 2^-128, so a failure here means the
  // generator repeats itself.
  EXPECT_NE(RandomBytes(16), RandomBytes(16));
}

// ---------------------------------------------------------------- GBK text

TEST(GbkTextTest, ConvertsBothWaysAndRefusesWhatIsNotText) {
  // Both encodings are spelled as bytes, so the expected values do not depend on the character set
  // this source is compiled with.
  const std::string gbk = "\xb5\xc7\xc2\xbd\xb3\xc9\xb9\xa6";                       // 登陆成功
  const std::string utf8 = "\xe7\x99\xbb\xe9\x99\x86\xe6\x88\x90\xe5\x8a\x9f";  // the same in UTF-8
  EXPECT_EQ(GbkToUtf8(gbk), utf8);
  EXPECT_EQ(Utf8ToGbk(utf8), gbk);
  EXPECT_EQ(GbkToUtf8("\x80"), "\xe2\x82\xac");  // code page 936's euro sign
  EXPECT_EQ(GbkToUtf8("plain"), "plain");
  // The explicit length 3 carries the zero byte into the view. Built from a bare literal, both
  // strings would end after "a" and the test would prove nothing.
  EXPECT_EQ(GbkToUtf8(std::string_view("a\0b", 3)), std::string("a\0b", 3));
  // A failed conversion gives an empty result that tests as false, which is distinct from a
  // successful conversion to some text.
  EXPECT_FALSE(GbkToUtf8("\xff\xff"));
  EXPECT_FALSE(GbkToUtf8("ab\xb5"));  // lead byte without its trail byte
  EXPECT_FALSE(Utf8ToGbk("\xf0\x9f\x98\x80"));  // an emoji: GBK has none
  // The first two bytes of a three-byte UTF-8 sequence: a cut at the end of input is refused just
  // like a character GBK lacks.
  EXPECT_FALSE(Utf8ToGbk("\xe7\x99"));
  // The four bytes of the emoji become one "?", and conversion goes on with the next character.
  // The literal is split before "b" because b is a hex digit and would join the escape \x80.
  EXPECT_EQ(Utf8ToGbkLossy("a\xf0\x9f\x98\x80" "b" + utf8), "a?b" + gbk);
}

// ---------------------------------------------------------------- number pool

std::set<std::string> CarrierPrefixes() {
  // The set folds a prefix listed twice into one entry, so a sum over the result counts no
  // prefix's numbers twice.
  std::set<std::string> prefixes;
  for (const Carrier& carrier : Carriers())
    for (std::string_view prefix : carrier.prefixes) prefixes.insert(std::string(prefix));
  return prefixes;
}

// The replies' string text is written by hand: byte for byte what the JSON
// library writes (characters as themselves), and refused where the library
// finds the text invalid UTF-8.
TEST(JsonTextTest, WritesStringsAsTheJsonLibraryDoes) {
  auto check = [](const std::string& value) {
    std::string ours;
    const bool written = AppendJsonString(ours, value);
    std::string theirs;
    bool valid = true;
    try {
      theirs = nlohmann::json(value).dump(-1, ' ', false);
    } catch (const nlohmann::json::type_error&) {
      valid = false;
    }
    if (written != valid) return ::testing::AssertionFailure() << "valid " << valid << " for " << Hex(value);
    if (valid && "\"" + ours + "\"" != theirs)
      return ::testing::AssertionFailure() << "\"" << ours << "\" against " << theirs << " for " << Hex(value);
    return ::testing::AssertionSuccess();
  };
  const std::string cases[] = {
      "", "plain", "say \"hi\"", "\"", "back\\slash", "\\\"", "a/b", std::string(1, '\0'), "tab\there",
      "\b\f\n\r\x01\x1f\x7f", "\xe4\xb8\xad\xe6\x96\x87", "\xf0\x9f\x98\x80", "\xef\xbf\xbf",
      "\xf4\x8f\xbf\xbf",
      // Invalid: a lone continuation, overlong forms, a surrogate, past
      // U+10FFFF, a cut sequence, GBK bytes.
      "\x80", "\xc0\x80", "\xc1\xbf", "\xe0\x80\x80", "\xe0\x9f\xbf", "\xf0\x8f\xbf\xbf", "\xed\xa0\x80",
      "\xf4\x90\x80\x80", "\xf5\x80\x80\x80", "\xff", "\xe4\xb8", "ok\xe4", "\xb5\xc7\xc2\xbd"};
  for (const std::string& value : cases) EXPECT_TRUE(check(value));
  // Every control byte and every two-byte text; three bytes after the lead
  // bytes whose ranges have edges.
  for (int byte = 0; byte < 0x80; ++byte) ASSERT_TRUE(check(std::string(1, static_cast<char>(byte))));
  for (int word = 0; word < 0x10000; ++word)
    ASSERT_TRUE(check({static_cast<char>(word >> 8), static_cast<char>(word)}));
  for (const int lead : {0xe0, 0xe1, 0xed, 0xee, 0xef, 0xf0, 0xf4})
    for (int word = 0; word < 0x10000; word += 7)
      ASSERT_TRUE(check({static_cast<char>(lead), static_cast<char>(word >> 8), static_cast<char>(word)}));
}

// One walk over the whole pool checks order, uniqueness and prefixes; the per-prefix counts are
// then added up and compared with the pool's size.
TEST(NumberPoolTest, HoldsAMillionNumbersOfEveryCarriersPrefixes) {
  const NumberPool pool(PoolOptions{});
  // An assertion that stops the test, because later lines index the pool at 12345 and at size() -
  // 1.
  ASSERT_GE(pool.size(), 1000000u);
  const std::set<std::string> prefixes = CarrierPrefixes();
  EXPECT_EQ(prefixes.size(), 34u);
  for (size_t i = 0; i < pool.size(); ++i) {
    if (i > 0) {
      // Strictly less, not less or equal, so a single comparison of neighbours rules out
      // duplicates as well as disorder. ASSERT ends the loop at the first fault instead of
      // reporting up to a million of them.
      ASSERT_LT(pool.NumberAt(i - 1), pool.NumberAt(i)) << "sorted, no number twice";
    }
    ASSERT_TRUE(prefixes.contains(Digits(pool.NumberAt(i)).substr(0, 3))) << Digits(pool.NumberAt(i));
  }
  size_t sum = 0;
  for (const std::string& prefix : prefixes) {
    // With 34 prefixes, 30,000 numbers each already make 1,020,000, which is above the million
    // demanded of the pool.
    EXPECT_GE(pool.CountWithPrefix(prefix), 30000u) << prefix;
    sum += pool.CountWithPrefix(prefix);
  }
  // Equality means that the prefixes split the pool with no overlap and nothing left over.
  EXPECT_EQ(sum, pool.size());
  EXPECT_TRUE(pool.Contains("13800138000"));
  // A second pool built from equal options must hold the same numbers. Tests further down rely on
  // this when they use a local pool to predict what the server holds.
  const NumberPool again(PoolOptions{});
  EXPECT_EQ(again.NumberAt(12345), pool.NumberAt(12345)) << "the same pool on every start";
  EXPECT_EQ(again.NumberAt(pool.size() - 1), pool.NumberAt(pool.size() - 1));
  // Segments: any prefix of digits, up to a whole number; nothing else.
  const std::pair<std::string, size_t> segments[] = {
      {"", pool.size()},
      {"1", pool.size()},
      {"13", pool.CountWithPrefix("130") + pool.CountWithPrefix("131") + pool.CountWithPrefix("132") +
                 pool.CountWithPrefix("133") + pool.CountWithPrefix("134") + pool.CountWithPrefix("135") +
                 pool.CountWithPrefix("136") + pool.CountWithPrefix("137") + pool.CountWithPrefix("138") +
                 pool.CountWithPrefix("139")},
      {"13800138000", 1},
      {"138001380001", 0},
      {"140", 0},
      {"0", 0},
      {"1a", 0},
      {"-1", 0},
  };
  // The empty segment matches the whole pool, and "13" must equal the sum of its ten three-digit
  // prefixes. A twelve-digit string, an unused prefix or a character that is not a digit counts 0
  // and is no error.
  for (const auto& [segment, count] : segments) EXPECT_EQ(pool.CountWithPrefix(segment), count) << segment;
}

// The prefixes are given in descending order, so the counts must not depend on the caller having
// sorted them.
TEST(NumberPoolTest, ConfiguredPrefixesMakeThePool) {
  PoolOptions options;
  options.prefixes = {"199", "166"};
  options.numbersPerPrefix = 500;
  const NumberPool pool(options);
  EXPECT_EQ(pool.CountWithPrefix("199"), 500u);
  EXPECT_EQ(pool.CountWithPrefix("166"), 500u);
  // 2 x 500 + 1 = 1001: 13800138000 joins the pool although 138 is not among the configured
  // prefixes.
  EXPECT_EQ(pool.size(), 1001u) << "and the demo number";
}

// Records what the pool asks the store to keep.
struct JournalRecord : HoldJournal {
  // Keyed by project and number, because the same number can be held in several projects at once.
  // The value is the holder's uid and the expiry in milliseconds.
  std::map<std::pair<std::string, uint64_t>, std::pair<std::string, int64_t>> holds;
  // The views are copied into strings, since the record outlives the call. Assignment overwrites,
  // so renewing a hold replaces its expiry instead of adding a second entry.
  void OnHold(std::string_view pid, uint64_t number, std::string_view uid, int64_t expiresMs) override {
    holds[{std::string(pid), number}] = {std::string(uid), expiresMs};
  }
  // Erasing a key that is not there does nothing, so a surplus release would go unnoticed by this
  // record.
  void OnRelease(std::string_view pid, uint64_t number) override { holds.erase({std::string(pid), number}); }
};

// Time is an argument of the pool's calls, so the test moves through expiry by passing later
// values and never sleeps.
TEST(NumberPoolTest, HoldsPerProjectExpireAndAUserKeepsOnlyTheNewest) {
  const int64_t t0 = 1'700'000'000'000;
  PoolOptions options;
  options.prefixes = {"147", "150"};
  options.numbersPerPrefix = 40;
  options.holdTimeMs = 60000;
  options.maxHoldsPerUser = 3;
  // Declared before the pool, which keeps a pointer to it, so that it is destroyed after the pool.
  JournalRecord journal;
  NumberPool pool(options, &journal);
  // The fixed seed makes every run draw the same numbers.
  std::mt19937 rng(1);
  const std::string a = pool.TakeRandom("1001", "u1", "147", t0, rng);
  ASSERT_TRUE(a.starts_with("147")) << a;
  // Lookup with at() throws if the pool never reported the hold, so a missing journal entry fails
  // the test too. The expiry must be t0 plus the configured 60,000 ms.
  EXPECT_EQ(journal.holds.at({"1001", std::stoull(a)}), std::make_pair(std::string("u1"), t0 + 60000));
  EXPECT_EQ(pool.TakeNamed("1001", "u2", a, t0 + 1000), "") << "held by u1";
  EXPECT_EQ(pool.TakeNamed("1003", "u2", a, t0 + 1000), a) << "free for another project";
  // The repeated request at t0 + 2000 moves the expiry from t0 + 60000 to t0 + 62000, which the
  // next lines probe from both sides.
  EXPECT_EQ(pool.TakeNamed("1001", "u1", a, t0 + 2000), a) << "its holder may ask again";
  EXPECT_TRUE(pool.IsHeldBy("1001", a, "u1", t0 + 61000)) << "asking again renewed the hold";
  EXPECT_FALSE(pool.IsHeldBy("1003", a, "u1", t0 + 61000));
  // The expiry moment itself is already outside the hold: still held at t0 + 61000, free at
  // exactly t0 + 62000.
  EXPECT_FALSE(pool.IsHeldBy("1001", a, "u1", t0 + 62000));
  // No other call comes between, so by the time the query at t0 + 62000 has returned, the pool
  // must have told the journal of the release.
  EXPECT_FALSE(journal.holds.contains({"1001", std::stoull(a)})) << "expiry released it in the store too";
  EXPECT_EQ(pool.TakeNamed("1001", "u2", a, t0 + 62000), a) << "free again after the hold time";

  // u1 takes four numbers; with room for three, the first one is let go.
  std::vector<std::string> taken;
  // These holds would run until about t0 + 160000. When the first is found gone at t0 + 101000,
  // only the limit of three can have removed it, not expiry.
  for (int i = 0; i < 4; ++i) taken.push_back(pool.TakeRandom("1001", "u1", "150", t0 + 100000 + i, rng));
  EXPECT_FALSE(pool.IsHeldBy("1001", taken[0], "u1", t0 + 101000));
  for (int i = 1; i < 4; ++i) EXPECT_TRUE(pool.IsHeldBy("1001", taken[i], "u1", t0 + 101000)) << i;

  // Every number of a segment, then none: each number once.
  std::set<std::string> all;
  // 20 users with 3 requests each make 60 tries for 40 numbers. No user goes over the limit of
  // three, so no hold is dropped and no number can properly come round again.
  for (int user = 0; user < 20; ++user)
    for (int i = 0; i < 3; ++i) {
      // Project 1005 has no holds yet, so the whole 147 prefix is open to it, including the number
      // that u2 holds in project 1001.
      const std::string number = pool.TakeRandom("1005", "v" + std::to_string(user), "147", t0, rng);
      if (!number.empty()) {
        // insert() reports false for a value already in the set, which exposes a number handed out
        // twice.
        EXPECT_TRUE(all.insert(number).second) << number << " given twice";
      }
    }
  EXPECT_EQ(all.size(), 40u);
  // A new user with no holds of its own, so the empty answer comes from the exhausted segment and
  // not from the per-user limit.
  EXPECT_EQ(pool.TakeRandom("1005", "w", "147", t0, rng), "");
  EXPECT_EQ(pool.TakeRandom("1001", "u1", "99", t0, rng), "");
  EXPECT_EQ(pool.TakeNamed("1001", "u1", "12345678901", t0), "");
  EXPECT_EQ(pool.TakeNamed("1001", "u1", "147", t0), "") << "a segment is not a number";
}

// Drains one prefix and then the rest of the pool through the segment "1", which forces the random
// search to skip the large stretch already taken.
TEST(NumberPoolTest, RandomNumbersCoverTheSegmentOnceEach) {
  const int64_t t0 = 1'700'000'000'000;
  PoolOptions options;
  options.prefixes = {"147", "150", "151"};
  // 3 x 700 + 1 = 2101 numbers, which at 64 bits a word fill 32 words and part of a 33rd.
  options.numbersPerPrefix = 700;  // some thousands: many words of the bitmap
  options.holdTimeMs = 60000;
  // Set far above the pool's size: with a smaller limit the user's oldest holds would be released
  // during the drain and given out again.
  options.maxHoldsPerUser = 100000;
  NumberPool pool(options);
  std::mt19937 rng(3);
  for (const auto& [segment, uid] : {std::pair{"150", "a"}, std::pair{"1", "b"}}) {
    std::set<std::string> taken;
    // The first pass has 700 - 0 numbers to take, the second 2101 - 700 = 1401. Subtracting the
    // count of all holds is right only because those holds lie inside the segment: none exist at
    // first, and "1" covers the whole pool.
    const size_t free = pool.CountWithPrefix(segment) - pool.HeldCount(t0);
    for (size_t i = 0; i < free; ++i) {
      const std::string number = pool.TakeRandom("1001", uid, segment, t0, rng);
      ASSERT_TRUE(number.starts_with(segment) && pool.Contains(number)) << segment << " gave " << number;
      ASSERT_TRUE(taken.insert(number).second) << number << " given twice";
    }
    // Asked for by a third user, so neither of the draining users' own holds can be handed back as
    // an answer.
    EXPECT_EQ(pool.TakeRandom("1001", "c", segment, t0, rng), "") << segment << ": all taken";
  }
  EXPECT_EQ(pool.HeldCount(t0), pool.size());
  // The holds were taken at t0 for 60,000 ms, so at t0 + 60000 they have lapsed together.
  EXPECT_EQ(pool.HeldCount(t0 + 60000), 0u) << "all free again";
  // User c got nothing while the pool was full; now the same request must find a number, so expiry
  // has to reach the search as well as the count.
  EXPECT_FALSE(pool.TakeRandom("1001", "c", "151", t0 + 60000, rng).empty());
}

// A pool whose bitmap fills its tree's leaves exactly (64, 128, ... numbers)
// is the case where a range ends past the last leaf.
TEST(NumberPoolTest, GivesEveryNumberOfAPoolThatFillsItsWordsExactly) {
  const int64_t t0 = 1'700'000'000'000;
  // With the demo number added, 63, 127 and 1023 give 64, 128 and 1024 numbers, which are whole
  // words. 64 and 62 give 65 and 63, one past and one short of a word. The demo number sorts
  // first, so "199" starts its range at index 1 and "" at index 0, while both end at the pool's
  // end.
  const std::pair<uint32_t, const char*> cases[] = {  // numbers of prefix 199 (the demo number makes one more), segment
      {63, ""}, {63, "199"}, {127, ""}, {127, "1"}, {1023, ""}, {1023, "199"}, {64, ""}, {62, "199"},
  };
  for (const auto& [count, segment] : cases) {
    PoolOptions options;
    options.prefixes = {"199"};
    options.numbersPerPrefix = count;
    // Above the largest pool here, 1024 numbers, so that no hold is dropped while the pool is
    // being emptied.
    options.maxHoldsPerUser = 100000;
    NumberPool pool(options);
    std::mt19937 rng(4);
    std::set<std::string> taken;
    // For count 63 this is 63 with the segment "199" and 64 with the empty one.
    const size_t expected = pool.CountWithPrefix(segment);
    for (size_t i = 0; i < expected; ++i) {
      const std::string number = pool.TakeRandom("1001", "a", segment, t0, rng);
      ASSERT_TRUE(pool.Contains(number) && number.starts_with(segment)) << pool.size() << " " << segment << ": " << number;
      ASSERT_TRUE(taken.insert(number).second) << pool.size() << " " << segment << ": " << number << " twice";
    }
    // One request beyond the expected count must come back empty, which catches a search that runs
    // over the end of the range.
    EXPECT_EQ(pool.TakeRandom("1001", "b", segment, t0, rng), "") << pool.size() << " " << segment << ": all taken";
  }
}

// Restore is fed one live hold, one expired hold and one for an unknown number; only the live one
// may take effect.
TEST(NumberPoolTest, RestoredHoldsCountAsTaken) {
  const int64_t t0 = 1'700'000'000'000;
  PoolOptions options;
  options.prefixes = {"147"};
  options.numbersPerPrefix = 2;
  options.holdTimeMs = 60000;
  NumberPool pool(options);
  // Index 0 is 13800138000 because the pool is sorted, so indexes 1 and 2 are the two numbers of
  // prefix 147.
  const uint64_t first = pool.NumberAt(1), second = pool.NumberAt(2);  // after 13800138000
  pool.Restore("1001", first, "u1", t0 + 30000, t0);
  pool.Restore("1001", second, "u2", t0 - 1, t0);  // expired before the restart
  pool.Restore("1001", 14700000000, "u2", t0 + 30000, t0);  // not in the pool
  EXPECT_TRUE(pool.IsHeldBy("1001", Digits(first), "u1", t0));
  // A single hold: the expired entry and the number outside the pool are dropped without an error.
  EXPECT_EQ(pool.HeldCount(t0), 1u);
  std::mt19937 rng(2);
  // With the first number held, only one number of the segment is free, so even a random pick has
  // a known answer.
  EXPECT_EQ(pool.TakeRandom("1001", "u3", "147", t0, rng), Digits(second));
  EXPECT_EQ(pool.TakeRandom("1001", "u3", "147", t0, rng), "");
  // The hold ends at its stored expiry, t0 + 30000. Restoring must not start a new period of
  // 60,000 ms.
  EXPECT_FALSE(pool.IsHeldBy("1001", Digits(first), "u1", t0 + 30000)) << "the restored expiry holds";
}

// ---------------------------------------------------------------- attempt counts

TEST(AttemptCounterTest, CountsWithinTheWindowAndStaysBounded) {
  // A window of 1000 ms and at most 8 keys, both small enough for the test to step over.
  AttemptCounter counter(1000, 8);
  counter.Add("a", 0);
  counter.Add("a", 500);
  // The window runs from the latest attempt, not from each one: at 1499 the attempt made at 0
  // still counts, because the one at 500 keeps the entry alive until 1500.
  EXPECT_EQ(counter.Count("a", 1499), 2u);
  EXPECT_EQ(counter.Count("a", 1500), 0u) << "forgotten a window after the last attempt";
  counter.Add("a", 1600);
  EXPECT_EQ(counter.Count("a", 1600), 1u) << "counting starts again";
  counter.Forget("a");
  EXPECT_EQ(counter.Count("a", 1600), 0u);

  // A flood of new keys: the table keeps to its bound and the newest keys.
  for (int i = 0; i < 1000; ++i) counter.Add("key" + std::to_string(i), 2000 + i);
  EXPECT_LE(counter.Keys(), 8u);
  EXPECT_EQ(counter.Count("key999", 3000), 1u);
  // Keys are cut, so a long name costs no more than a short one.
  const std::string longName(60000, 'n');
  // The two names differ only after 60,000 characters, so once cut they share one entry, and the
  // lookup by the first 64 characters finds both attempts.
  counter.Add(longName, 3000);
  counter.Add(longName + "x", 3000);
  EXPECT_EQ(counter.Count(longName.substr(0, 64), 3000), 2u);

  // From the first delayed failure the wait doubles: 250, 500, 1000, 2000, then 3000 because 4000
  // would pass the cap. Four billion failures must still give the cap, so the doubling may not
  // overflow. With three free the first delay comes at failure 3, with none free at failure 1, and
  // zero failures never wait.
  const std::tuple<uint32_t, uint32_t, int64_t> delays[] = {  // failures, free, expected
      {0, 3, 0}, {2, 3, 0}, {3, 3, 250}, {4, 3, 500}, {5, 3, 1000}, {6, 3, 2000}, {7, 3, 3000}, {4000000000u, 3, 3000},
      {0, 0, 0}, {1, 0, 250},
  };
  for (const auto& [failures, free, expected] : delays)
    EXPECT_EQ(LoginDelayMs(failures, free, 250, 3000), expected) << failures << " failures, " << free << " free";
}

// ---------------------------------------------------------------- the server over sockets

TEST_F(ServerTest, ListsTheProjects) {
  StartServer();
  Wire wire = Connect();
  EXPECT_EQ(wire.Ask(R"({"code":"pall"})"),
            R"({"code":"pall","project":")"
            "1001[-]淘宝[-]接收[*]1002[-]短信测试[-]发送[*]1003[-]京东[-]接收[*]1004[-]微信[-]接收[*]"
            "1005[-]支付宝[-]接收[*]1006[-]抖音[-]接收[*]1007[-]美团[-]接收[*]1008[-]群发通知[-]发送[*]"
            R"(","msg":""})");
}

TEST_F(ServerTest, AnswersLoginsByDigest) {
  StartServer();
  Wire wire = Connect();
  // The refusals are byte for byte the same, with empty uid and money, whether the digest is
  // wrong, missing or in upper case, or the name is unknown. A client thus learns nothing about
  // which names exist.
  const std::pair<std::string, std::string> cases[] = {
      {Login("demo", "demo123"), R"({"code":"login","uid":"10001","money":"10.00","msg":"登陆成功"})"},
      {Login("demo", "demo124"), R"({"code":"login","uid":"","money":"","msg":"密码错误"})"},
      {Login("demo", ""), R"({"code":"login","uid":"","money":"","msg":"密码错误"})"},
      {Request({{"code", "2"}, {"username", "demo"}, {"md5", "FE01CE2A7FBAC8FAFAED7C982A04E229"}}),
       R"({"code":"login","uid":"","money":"","msg":"密码错误"})"},  // the right digest, but upper case
      {Request({{"code", "2"}, {"username", "demo"}}), R"({"code":"login","uid":"","money":"","msg":"密码错误"})"},
      // An unknown name gets the very same answer as a wrong password.
      {Login("Demo", "demo123"), R"({"code":"login","uid":"","money":"","msg":"密码错误"})"},
      {Login("nobody", "demo123"), R"({"code":"login","uid":"","money":"","msg":"密码错误"})"},
      {Request({{"code", "2"}, {"username", "nobody"}}), R"({"code":"login","uid":"","money":"","msg":"密码错误"})"},
  };
  // The requests share one connection, so a refused login must leave it open and able to answer
  // the next request.
  for (const auto& [request, reply] : cases) EXPECT_EQ(wire.Ask(request), reply) << request;
}

TEST_F(ServerTest, SendsChineseAsGbkBytes) {
  StartServer();
  Wire wire = Connect();
  const std::string reply = wire.Ask(Login("demo", "demo123"));
  // The expected bytes are written as escapes, so this holds even if the compiler's literal
  // encoding were set wrongly, a mistake that comparisons with plain Chinese literals could miss.
  EXPECT_NE(reply.find("\"msg\":\"\xb5\xc7\xc2\xbd\xb3\xc9\xb9\xa6\"}"), std::string::npos) << Hex(reply);
  EXPECT_EQ(reply.find("\\u"), std::string::npos);
  // The reply carries no terminating zero byte, so its length has to come from the framing.
  EXPECT_EQ(reply.find('\0'), std::string::npos);
  // Requests may carry Chinese as \u escapes too; the reply is GBK all the same.
  const std::string escaped = wire.Ask(R"({"code":"2","username":"\u7528","md5":""})");
  EXPECT_EQ(escaped, R"({"code":"login","uid":"","money":"","msg":"密码错误"})");
}

TEST_F(ServerTest, RegistersAccountsThatCanLogIn) {
  StartServer();
  Wire wire = Connect();
  EXPECT_EQ(wire.Ask(Registration("alice", "s3cret!")), R"({"code":"reg","msg":"注册成功"})");
  // The demo account already has 10001, so the first registered account gets 10002.
  EXPECT_EQ(wire.Ask(Login("alice", "s3cret!")), R"({"code":"login","uid":"10002","money":"10.00","msg":"登陆成功"})");
  EXPECT_EQ(wire.Ask(Login("alice", "s3cret?")), R"({"code":"login","uid":"","money":"","msg":"密码错误"})");
  // A taken name is refused whatever the password, and this also holds for the built-in demo
  // account.
  EXPECT_EQ(wire.Ask(Registration("alice", "other")), R"({"code":"reg","msg":"用户名已存在"})");
  EXPECT_EQ(wire.Ask(Registration("demo", "demo123")), R"({"code":"reg","msg":"用户名已存在"})");

  // A Chinese name and password: the digest is of the password's GBK bytes.
  EXPECT_EQ(wire.Ask(Registration("测试用户", "密码123", "")), R"({"code":"reg","msg":"注册成功"})");
  // The digest is written out rather than computed, so that the client's and the server's idea of
  // the password bytes are compared with a fixed value. The uid is 10003: the two refused
  // registrations before it used up none.
  EXPECT_EQ(wire.Ask(Request({{"code", "2"}, {"username", "测试用户"}, {"md5", "023b1f07f0a78fc82f15fc1cebe93524"}})),
            R"({"code":"login","uid":"10003","money":"10.00","msg":"登陆成功"})");
}

TEST_F(ServerTest, RefusesBadRegistrations) {
  StartServer();
  Wire wire = Connect();
  // The table sits on the edges of the limits: 33 bytes for a name and 65 for a password are one
  // too many. The mixed name has only 25 characters but 16 + 9 x 2 = 34 bytes, so length is
  // measured in GBK bytes.
  const struct {
    std::string request;
    const char* msg;
  } cases[] = {
      {Registration("", "pw"), "用户名不能为空"},
      {Registration("bob", ""), "密码不能为空"},
      {Request({{"code", "1"}, {"username", "bob"}, {"password", "pw"}, {"md5", Md5Hex("pw2")}, {"qqmail", ""}}),
       "密码校验失败"},
      {Request({{"code", "1"}, {"username", "bob"}, {"password", "pw"}, {"qqmail", ""}}), "密码校验失败"},
      {Registration(std::string(33, 'n'), "pw"), "用户名过长"},
      {Registration(std::string(16, 'n') + "长长长长长长长长长", "pw"), "用户名过长"},  // 34 GBK bytes
      {Registration("bo\tb", "pw"), "用户名含有无效字符"},
      {Registration("bob", std::string(65, 'p')), "密码过长或含有无效字符"},
      {Registration("bob", "pw", "a\nb"), "邮箱格式错误"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(wire.Ask(c.request), std::string(R"({"code":"reg","msg":")") + c.msg + "\"}") << c.request;
  // None of them made an account.
  EXPECT_EQ(wire.Ask(Registration("bob", "pw")), R"({"code":"reg","msg":"注册成功"})");
  // 32 bytes is the longest name accepted, the counterpart of the 33 refused above.
  EXPECT_EQ(wire.Ask(Registration(std::string(32, 'n'), "pw")), R"({"code":"reg","msg":"注册成功"})");
}

TEST_F(ServerTest, LogsEveryRequestWithoutSecrets) {
  StartServer();
  Wire wire = Connect();
  // An unusual password, so that finding it in a log line cannot be a coincidence.
  const std::string password = "Sup3rS3cretPw";
  wire.Ask(Registration("carol", password, "carol@qq.com"));
  wire.Ask(Login("carol", password));
  wire.Ask(Login("carol", "wrong-one"));
  wire.Ask(R"({"code":"pall"})");
  // The lines are read without waiting, so the counts below rely on a request being logged before
  // the client has its reply.
  const std::vector<std::string> lines = log_.Lines();
  auto count = [&](const std::string& piece) {
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& line) { return line.find(piece) != std::string::npos; });
  };
  EXPECT_EQ(count("reg "), 1);
  // Both the successful and the failed login are logged.
  EXPECT_EQ(count("login "), 2);
  EXPECT_EQ(count("pall "), 1);
  // The digest is searched for as well as the password, because a login request carries the digest
  // alone: whoever has it can log in without the password.
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find(password), std::string::npos) << line;
    EXPECT_EQ(line.find(Md5Hex(password)), std::string::npos) << line;
    EXPECT_EQ(line.find(Md5Hex("wrong-one")), std::string::npos) << line;
    EXPECT_EQ(line.find("carol@qq.com"), std::string::npos) << line;
  }
}

TEST_F(ServerTest, GivesNumbersRandomlyBySegmentAndByName) {
  StartServer();
  Wire wire = Connect();
  const std::string uid = LogIn(wire, "demo", "demo123");
  PoolOptions poolOptions;
  poolOptions.numbersPerPrefix = 200;
  // Equal options give equal pools, so this copy tells which numbers the server has.
  // numbersPerPrefix must match the value the fixture gives the server, or the checks below
  // compare two different pools.
  const NumberPool reference(poolOptions);
  auto inPool = [&](const std::string& number) { return reference.Contains(number); };

  const std::string whole = Member(wire.Ask(NumberRequest(uid, "1001", "", "13800138000")), "number");
  EXPECT_EQ(whole, "13800138000") << "a whole number as the segment";

  const std::string reply = wire.Ask(NumberRequest(uid, "1001", "", ""));
  EXPECT_TRUE(std::regex_match(reply, std::regex(R"(\{"code":"tmpnumber","number":"1\d{10}","msg":""\})"))) << reply;
  EXPECT_TRUE(inPool(Member(reply, "number"))) << reply;

  for (const Carrier& carrier : Carriers()) {
    // The first and last prefix of a carrier stand for the rest, which catches a list cut short at
    // either end.
    for (std::string_view prefix : {carrier.prefixes.front(), carrier.prefixes.back()}) {
      const std::string number = Member(wire.Ask(NumberRequest(uid, "1003", "", prefix)), "number");
      EXPECT_TRUE(number.starts_with(prefix) && inPool(number)) << prefix << " gave " << number;
    }
  }
  // A number from the middle of the sorted pool. Should it already be held from the random
  // requests above, the holder is this same user, so the request by name still succeeds.
  const std::string named = Digits(reference.NumberAt(reference.size() / 2));
  EXPECT_EQ(wire.Ask(NumberRequest(uid, "1001", named, "")),
            R"({"code":"tmpnumber","number":")" + named + R"(","msg":""})");
  EXPECT_EQ(wire.Ask(NumberRequest(uid, "1001", named, "")),
            R"({"code":"tmpnumber","number":")" + named + R"(","msg":""})")
      << "its holder may ask for it again";
}

TEST_F(ServerTest, AnswersNoNumberWhenNoneIsLeft) {
  ServerOptions options = Options();
  // One user takes a whole prefix of 60 below. With a lower limit its older holds would be let go
  // during the loop, and the prefix would never run out.
  options.platform.pool.maxHoldsPerUser = 1000;
  options.platform.pool.prefixes = {"147", "150"};
  options.platform.pool.numbersPerPrefix = 60;
  StartServer(options);
  Wire first = Connect();
  Wire second = Connect();
  ASSERT_TRUE(second.Ask(Registration("dave", "pw")).find("注册成功") != std::string::npos);
  const std::string uid1 = LogIn(first, "demo", "demo123");
  const std::string uid2 = LogIn(second, "dave", "pw");
  const std::string none = R"({"code":"tmpnumber","number":"","msg":""})";

  // A whole number as the segment matches that number alone.
  const NumberPool reference(options.platform.pool);
  // The pool is sorted, so its last number has the highest prefix, 150, and holding it leaves the
  // 147 numbers untouched for the loop below.
  const std::string only = Digits(reference.NumberAt(reference.size() - 1));  // a 150 number
  EXPECT_EQ(Member(first.Ask(NumberRequest(uid1, "1001", "", only)), "number"), only);
  EXPECT_EQ(second.Ask(NumberRequest(uid2, "1001", "", only)), none) << "held by the other user";
  EXPECT_EQ(second.Ask(NumberRequest(uid2, "1001", only, "")), none) << "held by the other user";
  EXPECT_EQ(second.Ask(NumberRequest(uid2, "1001", "", "999")), none) << "a segment of no carrier";
  EXPECT_EQ(second.Ask(NumberRequest(uid2, "1001", "", "13a")), none);
  EXPECT_EQ(second.Ask(NumberRequest(uid2, "1001", "12345678901", "")), none) << "not in the pool";

  // Every 147 number taken, one by one, then none.
  std::set<std::string> taken;
  // 200 tries are more than the 60 numbers, so the loop ends through the empty reply. If numbers
  // were repeated the bound still stops it, and no reply can make it run forever.
  for (int i = 0; i < 200; ++i) {
    const std::string number = Member(second.Ask(NumberRequest(uid2, "1001", "", "147")), "number");
    if (number.empty()) break;
    EXPECT_TRUE(number.starts_with("147")) << number;
    taken.insert(number);
  }
  // 60 distinct numbers, the whole prefix: the server stopped neither early nor late.
  EXPECT_EQ(taken.size(), reference.CountWithPrefix("147"));
  EXPECT_EQ(first.Ask(NumberRequest(uid1, "1001", "", "147")), none);
  EXPECT_EQ(Member(first.Ask(NumberRequest(uid1, "1003", "", "147")), "code"), "tmpnumber") << "another project's numbers";
  EXPECT_NE(first.Ask(NumberRequest(uid1, "1003", "", "147")), none);
}

TEST_F(ServerTest, GivesANumberAgainAfterItsHoldRanOut) {
  ServerOptions options = Options();
  // Here the server's real clock decides, unlike in the pool tests, so the hold is kept short.
  options.platform.pool.holdTimeMs = 200;
  StartServer(options);
  Wire first = Connect();
  Wire second = Connect();
  second.Ask(Registration("erin", "pw"));
  const std::string uid1 = LogIn(first, "demo", "demo123");
  const std::string uid2 = LogIn(second, "erin", "pw");
  EXPECT_EQ(Member(first.Ask(NumberRequest(uid1, "1001", "13800138000", "")), "number"), "13800138000");
  // The loop asks until the hold has lapsed, with a deadline so that a hold that never ends fails
  // the test instead of hanging it.
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  std::string got;
  while (got.empty() && std::chrono::steady_clock::now() < deadline)
    got = Member(second.Ask(NumberRequest(uid2, "1001", "13800138000", "")), "number");
  EXPECT_EQ(got, "13800138000");
}

TEST_F(ServerTest, RefusesRequestsWithoutTheLoggedInUid) {
  StartServer();
  Wire wire = Connect();
  // 10001 is the demo account's real uid, yet without a login on this connection it opens nothing.
  EXPECT_EQ(wire.Ask(NumberRequest("10001", "1001", "", "")), kPleaseLogIn);
  EXPECT_EQ(wire.Ask(NumberRequest("", "1001", "", "")), kPleaseLogIn);
  EXPECT_EQ(wire.Ask(UseRequest("10001", "1001", "13800138000", "")), kPleaseLogIn);
  wire.Ask(Registration("frank", "pw"));
  const std::string uid = LogIn(wire, "frank", "pw");
  EXPECT_EQ(wire.Ask(NumberRequest("10001", "1001", "", "")), kPleaseLogIn) << "another user's uid";
  // The uid is compared as exact text, so a trailing space is enough for a refusal.
  EXPECT_EQ(wire.Ask(NumberRequest(uid + " ", "1001", "", "")), kPleaseLogIn);
  // The refusals before this did not end the session; the right uid still works.
  EXPECT_EQ(Member(wire.Ask(NumberRequest(uid, "1001", "", "")), "code"), "tmpnumber");

  // The uid belongs to its connection: another connection must log in itself.
  Wire other = Connect();
  EXPECT_EQ(other.Ask(NumberRequest(uid, "1001", "", "")), kPleaseLogIn);

  // A failed login ends the session.
  wire.Ask(Login("frank", "not-it"));
  EXPECT_EQ(wire.Ask(NumberRequest(uid, "1001", "", "")), kPleaseLogIn);
}

TEST_F(ServerTest, UsingANumberOfAReceivingProjectPushesTheSmsThenTheBalance) {
  StartServer();
  Wire wire = Connect();
  const std::string uid = LogIn(wire, "demo", "demo123");
  const std::string number = Member(wire.Ask(NumberRequest(uid, "1001", "", "138")), "number");
  // Send rather than Ask, since a receiving project gives no direct reply: the next two packs are
  // pushed by the server, and their order is part of the test.
  ASSERT_TRUE(wire.Send(UseRequest(uid, "1001", number, "")));
  // If no pack arrives, the empty string makes the match below fail, with no access to a missing
  // value.
  const std::string sms = wire.Read().value_or("");
  EXPECT_TRUE(std::regex_match(sms, std::regex(R"(\{"code":"receive","pid":"1001","number":")" + number +
                                               R"(","msg":"【淘宝】您的验证码是 \d{6}，5分钟内有效。"\})")))
      << sms;
  // 10.00 - 0.50 = 9.50, announced only after the SMS itself.
  EXPECT_EQ(wire.Read(), R"({"code":"money","money":"9.50","msg":""})");

  // Numbers are held per project: for another project it must be obtained
  // first, and then its SMS costs that project's price.
  EXPECT_EQ(wire.Ask(UseRequest(uid, "1004", number, "")), R"({"code":"random1","msg":"该号码未分配给您，请先取号"})");
  // The number still held for project 1001 can be taken for 1004 as well, and only then may it be
  // used there.
  EXPECT_EQ(Member(wire.Ask(NumberRequest(uid, "1004", number, "")), "number"), number);
  ASSERT_TRUE(wire.Send(UseRequest(uid, "1004", number, "")));
  EXPECT_TRUE(Member(wire.Read().value_or(""), "msg").starts_with("【微信】您的验证码是 "));
  EXPECT_EQ(wire.Read(), R"({"code":"money","money":"8.50","msg":""})");
  // A fresh login reports the reduced balance, 9.50 - 1.00 = 8.50, so the charges were made to the
  // account and not just to the session.
  EXPECT_EQ(wire.Ask(Login("demo", "demo123")), R"({"code":"login","uid":"10001","money":"8.50","msg":"登陆成功"})");
}

TEST_F(ServerTest, UsingANumberOfASendingProjectSendsAtOnce) {
  StartServer();
  Wire wire = Connect();
  const std::string uid = LogIn(wire, "demo", "demo123");
  const std::string number = Member(wire.Ask(NumberRequest(uid, "1002", "", "")), "number");
  // The number is validly held here, so the refusals come from the text alone: first empty, then
  // 501 characters long.
  EXPECT_EQ(wire.Ask(UseRequest(uid, "1002", number, "")), R"({"code":"random1","msg":"短信内容不能为空"})");
  EXPECT_EQ(wire.Ask(UseRequest(uid, "1002", number, std::string(501, 'x'))),
            R"({"code":"random1","msg":"短信内容过长"})");
  // Chinese text with a line break has to survive JSON escaping. The confirmation is the direct
  // reply, and the balance follows as a second pack.
  EXPECT_EQ(wire.Ask(UseRequest(uid, "1002", number, "你好，\r\n明天见")), R"({"code":"random1","msg":"短信已发送"})");
  EXPECT_EQ(wire.Read(), R"({"code":"money","money":"9.90","msg":""})") << "only the sent one was charged";
}

TEST_F(ServerTest, RefusesToUseNumbersItCannot) {
  ServerOptions options = Options();
  // 0.30 is less than the 0.50 that project 1001 costs but pays exactly three times the 0.10 of
  // project 1002, so one account reaches both refusals.
  options.initialBalanceCents = 30;
  options.platform.smsDelayMs = 0;
  StartServer(options);
  Wire wire = Connect();
  wire.Ask(Registration("gina", "pw"));
  const std::string uid = LogIn(wire, "gina", "pw");
  const std::string number = Member(wire.Ask(NumberRequest(uid, "1001", "", "")), "number");
  EXPECT_EQ(wire.Ask(UseRequest(uid, "1001", "13900000000", "")),
            R"({"code":"random1","msg":"该号码未分配给您，请先取号"})");
  // An unknown project is answered with code "error", whereas refusals about the number or the
  // balance use "random1".
  EXPECT_EQ(wire.Ask(UseRequest(uid, "9999", number, "")), R"({"code":"error","msg":"项目不存在"})");
  EXPECT_EQ(wire.Ask(NumberRequest(uid, "", "", "")), R"({"code":"error","msg":"项目不存在"})");
  EXPECT_EQ(wire.Ask(UseRequest(uid, "1001", number, "")), R"({"code":"random1","msg":"余额不足，请充值"})");
  // Nothing was scheduled: with no delay, an SMS would have come before this.
  EXPECT_EQ(Member(wire.Ask(R"({"code":"pall"})"), "code"), "pall");
  // The refused use took nothing: the balance is still the initial 0.30.
  EXPECT_EQ(Member(wire.Ask(Login("gina", "pw")), "money"), "0.30");
  // 0.30 pays for three SMS sent for 短信测试 (0.10 each), and not a fourth.
  // (Numbers are held per project: this one is taken for 短信测试 too.)
  ASSERT_EQ(Member(wire.Ask(NumberRequest(uid, "1002", number, "")), "number"), number);
  for (const char* left : {"0.20", "0.10", "0.00"}) {
    EXPECT_EQ(wire.Ask(UseRequest(uid, "1002", number, "hi")), R"({"code":"random1","msg":"短信已发送"})");
    // The std::string is needed because two character pointers cannot be added with +.
    EXPECT_EQ(wire.Read(), std::string(R"({"code":"money","money":")") + left + R"(","msg":""})");
  }
  // At 0.00 the fourth send is refused, so the balance cannot fall below zero.
  EXPECT_EQ(wire.Ask(UseRequest(uid, "1002", number, "hi")), R"({"code":"random1","msg":"余额不足，请充值"})");
}

TEST_F(ServerTest, ChargesNothingForAnSmsThatFoundNoOneToGoTo) {
  StartServer();
  Wire wire = Connect();
  const std::string uid = LogIn(wire, "demo", "demo123");
  const std::string number = Member(wire.Ask(NumberRequest(uid, "1001", "", "")), "number");
  // The use request and a failed login (which ends the session) in one write,
  // so both are read before the SMS is due.
  ASSERT_TRUE(wire.SendRaw(Pack(UseRequest(uid, "1001", number, "")) + Pack(Login("demo", "x"))));
  // The use request has no direct reply, so the first pack back must belong to the login.
  EXPECT_EQ(Member(wire.Read().value_or(""), "msg"), "密码错误");
  // The log is in UTF-8 while this literal is GBK, hence the conversion. Waiting for the line
  // ensures that the delivery has been tried before the balance is checked.
  ASSERT_TRUE(log_.WaitFor(Utf8("短信未送达")));
  EXPECT_EQ(wire.Ask(Login("demo", "demo123")), R"({"code":"login","uid":"10001","money":"10.00","msg":"登陆成功"})");
}

TEST_F(ServerTest, DeliversAnSmsToTheUsersOtherConnection) {
  // Long enough for the server to see the first connection go first.
  ServerOptions options = Options();
  options.platform.smsDelayMs = 2000;
  StartServer(options);
  // Connected and logged in to the same account before the other connection exists, so it is ready
  // when the SMS comes due.
  Wire later = Connect();
  LogIn(later, "demo", "demo123");
  std::string number;
  {
    Wire wire = Connect();
    const std::string uid = LogIn(wire, "demo", "demo123");
    number = Member(wire.Ask(NumberRequest(uid, "1005", "", "")), "number");
    ASSERT_TRUE(wire.Send(UseRequest(uid, "1005", number, "")));
    // Waits until the server has logged the request, so that closing the connection at the end of
    // the block cannot overtake it.
    ASSERT_TRUE(log_.WaitFor("random1 uid=" + uid));
  }
  // The disconnect must be seen before the 2000 ms are over. Otherwise the server might still pick
  // the first connection as the receiver.
  ASSERT_TRUE(log_.WaitFor(Utf8("客户端断开")));
  const std::string sms = later.Read().value_or("");
  EXPECT_EQ(Member(sms, "code"), "receive") << sms;
  EXPECT_EQ(Member(sms, "number"), number);
  EXPECT_TRUE(Member(sms, "msg").starts_with("【支付宝】"));
  // 10.00 - 0.80 = 9.20, reported on the connection that received the SMS.
  EXPECT_EQ(later.Read(), R"({"code":"money","money":"9.20","msg":""})");
}

TEST_F(ServerTest, ClosesOnlyTheConnectionWithABadHeader) {
  StartServer();
  const std::string pall = R"({"code":"pall"})";
  // The pall request is 15 bytes long, so in the first three cases only the flag is wrong. The
  // last case puts plain text where the four header bytes are expected.
  const std::pair<const char*, std::string> cases[] = {
      {"flag 0", Header(0, 15) + pall},
      {"flag 1", Header(1, 15) + pall},
      {"flag 1022", Header(1022, 15) + pall},
      {"length 0", Header(1023, 0)},
      {"length 0, flag 0", Header(0, 0)},
      {"text instead of a header", "GET / HTTP/1.1\r\n\r\n"},
  };
  // This connection stays logged in throughout and is asked after each case, to show that the
  // others' errors do not touch it or its session.
  Wire good = Connect();
  const std::string uid = LogIn(good, "demo", "demo123");
  for (const auto& [what, bytes] : cases) {
    Wire bad = Connect();
    EXPECT_EQ(Member(bad.Ask(pall), "code"), "pall") << what << ": a good pack first";
    // In one write: a good pack, the bad header, then a good pack that comes
    // too late. The first is answered, the connection ends before the last.
    ASSERT_TRUE(bad.SendRaw(Pack(Login("demo", "demo123")) + bytes + Pack(pall) + Pack(pall))) << what;
    EXPECT_EQ(Member(bad.Read().value_or(""), "msg"), "登陆成功") << what;
    // The two good packs after the bad header get no answer: once the header is wrong, the server
    // cannot know where the next pack begins.
    EXPECT_TRUE(bad.WaitClosed()) << what;
    EXPECT_EQ(Member(good.Ask(NumberRequest(uid, "1001", "", "")), "code"), "tmpnumber") << what;
  }
  const std::vector<std::string> lines = log_.Lines();
  // One line per bad connection, six in all, so the packs behind a bad header are not parsed as
  // further errors. The cast gives the signed type that count_if returns.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) { return line.find(Utf8("包头错误，断开连接")) != std::string::npos; }),
            static_cast<std::ptrdiff_t>(std::size(cases)));
}

// A connection closing after a bad header waits for its held-back login;
// when its client resets meanwhile, it is closed then, not at the deadline.
TEST_F(ServerTest, ClosesAClosingConnectionAtOnceWhenItsClientResets) {
  ServerOptions options = Options();
  options.platform.loginFreeFailures = 1;
  options.platform.loginDelayBaseMs = 60000;
  options.platform.loginDelayCapMs = 60000;
  options.stopDeadlineMs = 60000;
  StartServer(options);
  Wire wire = Connect();
  EXPECT_EQ(Member(wire.Ask(Login("nobody", "x")), "msg"), "密码错误");
  ASSERT_TRUE(wire.SendRaw(Pack(Login("nobody", "x")) + Header(0, 15) + R"({"code":"pall"})"));
  ASSERT_TRUE(log_.WaitFor(Utf8("延迟 60000 ms")));
  wire.Abort();
  EXPECT_TRUE(log_.WaitFor(Utf8("包头错误，断开连接")));
  EXPECT_EQ(Member(Connect().Ask(R"({"code":"pall"})"), "code"), "pall");
}

TEST_F(ServerTest, ReadsPacksCutAnywhere) {
  StartServer();
  // The middle request is longer than one read of the server, so it spans
  // reads whatever the cuts.
  const std::string big = R"({"code":"pall","pad":")" + std::string(60000, 'b') + R"("})";
  // Three requests with three different replies, so a lost, repeated or reordered pack shows in
  // the reads below.
  const std::string stream = Pack(Login("demo", "demo123")) + Pack(big) + Pack(Login("demo", "x"));
  // 1 splits everything, 3 cuts inside the four-byte header, 4 parts the first header from its
  // body, 4096 cuts the long pack in many places, and the full size delivers the three packs
  // together.
  for (const size_t piece : {size_t{1}, size_t{3}, size_t{4}, size_t{4096}, stream.size()}) {
    Wire wire = Connect();
    for (size_t at = 0; at < stream.size(); at += piece)
      ASSERT_TRUE(wire.SendRaw(std::string_view(stream).substr(at, piece))) << "piece " << piece;
    EXPECT_EQ(Member(wire.Read().value_or(""), "msg"), "登陆成功") << "piece " << piece;
    EXPECT_EQ(Member(wire.Read().value_or(""), "code"), "pall") << "piece " << piece;
    EXPECT_EQ(Member(wire.Read().value_or(""), "msg"), "密码错误") << "piece " << piece;
  }
}

TEST_F(ServerTest, AnswersGarbageAndKeepsTheConnection) {
  StartServer();
  Wire wire = Connect();
  const std::string badRequest = R"({"code":"error","msg":"请求格式错误"})";
  // Text that is not one complete JSON object is a format error, while an object with a missing,
  // null or unknown code is an unknown request. The deeply nested brackets must be refused without
  // exhausting the stack. A numeric code 2 works like "2". An empty expected reply marks the case
  // that is checked by its code alone.
  const std::pair<std::string, std::string> cases[] = {
      {"hello", badRequest},
      {"[1,2,3]", badRequest},
      {"\"pall\"", badRequest},
      {R"({"code":"pall")", badRequest},
      {R"({"code":"pall"} {})", badRequest},
      {"\xff\xfe\xfd", badRequest},
      {std::string(1, '\0'), badRequest},
      {std::string(60000, '['), badRequest},
      {"{\"a\":" + std::string(30000, '[') + std::string(30000, ']') + "}", badRequest},
      {R"({"code":"shutdown"})", R"({"code":"error","msg":"未知请求"})"},
      {R"({"code":null})", R"({"code":"error","msg":"未知请求"})"},
      {R"({})", R"({"code":"error","msg":"未知请求"})"},
      {R"({"code":2,"username":"demo","md5":"x"})", R"({"code":"login","uid":"","money":"","msg":"密码错误"})"},
      {std::string(R"({"code":"pall"})") + std::string(1, '\0') + "junk", ""},  // the text ends at the zero byte
  };
  // The cases share one connection, so a request that broke the framing or closed it would make
  // the following ones fail too.
  for (const auto& [request, reply] : cases) {
    const std::string got = wire.Ask(request);
    if (reply.empty()) {
      EXPECT_EQ(Member(got, "code"), "pall");
    } else {
      EXPECT_EQ(got, reply) << request.substr(0, 40);
    }
  }
  // The largest pack a client may send.
  EXPECT_EQ(wire.Ask(std::string(64 * 1024, '{')), badRequest);
  EXPECT_EQ(Member(wire.Ask(Login("demo", "demo123")), "msg"), "登陆成功");
}

TEST_F(ServerTest, CarriesOnWhenClientsLeaveInTheMiddleOfAPack) {
  StartServer();
  Wire stays = Connect();
  // The three cuts leave a header with part of its body, half a header, and nothing at all. The
  // explicit length 2 keeps the zero byte in the second.
  for (const std::string& cut : {Header(1023, 100) + "{\"code\":", std::string("\x0f\x00", 2), std::string()}) {
    Wire leaves = Connect();
    ASSERT_TRUE(cut.empty() || leaves.SendRaw(cut));
    leaves.Close();
    EXPECT_EQ(Member(stays.Ask(R"({"code":"pall"})"), "code"), "pall");
  }
  // The 4-byte header and the 8 characters of the begun body make 12 bytes; the promised length of
  // 100 does not enter the count.
  EXPECT_TRUE(log_.WaitFor(Utf8("丢弃未收完的包 12 字节")));
  EXPECT_TRUE(log_.WaitFor(Utf8("丢弃未收完的包 2 字节")));
  // A pack split over several sends is read whole.
  const std::string pack = Header(1023, 15) + R"({"code":"pall"})";
  // 4 + 15 = 19 separate sends of one byte, on the connection that stayed open through the other
  // clients' departures.
  for (char byte : pack) ASSERT_TRUE(stays.SendRaw(std::string(1, byte)));
  EXPECT_EQ(Member(stays.Read().value_or(""), "code"), "pall");
}

TEST_F(ServerTest, AnswersAClientThatEndsItsSideAfterItsRequests) {
  StartServer();
  // More requests than one turn answers, a login among them (its hash is
  // out when the end is read), and a pack cut short: everything whole is
  // answered, in order, then the server closes.
  constexpr int kLists = 200;
  std::string bytes = Pack(Login("demo", "demo123"));
  for (int i = 0; i < kLists; ++i) bytes += Pack(R"({"code":"pall"})");
  bytes += Pack(NumberRequest("10001", "1001", "", "")) + Header(1023, 100) + "{";
  Wire wire = Connect();
  ASSERT_TRUE(wire.SendRaw(bytes));
  wire.EndSending();
  EXPECT_EQ(Member(wire.Read().value_or(""), "msg"), "登陆成功");
  for (int i = 0; i < kLists; ++i) ASSERT_EQ(Member(wire.Read().value_or(""), "code"), "pall") << i;
  EXPECT_EQ(Member(wire.Read().value_or(""), "code"), "tmpnumber");
  EXPECT_TRUE(wire.WaitClosed());
  EXPECT_TRUE(log_.WaitFor(Utf8("客户端断开 (丢弃未收完的包 5 字节)")));
}

TEST_F(ServerTest, ServesManyClientsAtOnce) {
  StartServer();
  constexpr int kClients = 60;
  std::vector<Wire> wires;
  // The connections are kept in a vector so that they are open together, not one after another.
  for (int i = 0; i < kClients; ++i) wires.push_back(Connect());
  // Every client sends before any of them reads.
  for (int i = 0; i < kClients; ++i) ASSERT_TRUE(wires[i].Send(Registration("user" + std::to_string(i), "pw")));
  for (auto& wire : wires) EXPECT_EQ(wire.Read(), R"({"code":"reg","msg":"注册成功"})");
  for (int i = 0; i < kClients; ++i) ASSERT_TRUE(wires[i].Send(Login("user" + std::to_string(i), "pw")));
  std::vector<std::string> uids;
  for (auto& wire : wires) uids.push_back(Member(wire.Read().value_or(""), "uid"));
  // 60 different uids, so registrations that arrive together must not share one.
  EXPECT_EQ(std::set<std::string>(uids.begin(), uids.end()).size(), static_cast<size_t>(kClients));
  for (int i = 0; i < kClients; ++i) ASSERT_TRUE(wires[i].Send(NumberRequest(uids[i], "1001", "", "")));
  std::set<std::string> numbers;
  for (auto& wire : wires) numbers.insert(Member(wire.Read().value_or(""), "number"));
  // The requests come from 60 different users of the same project, the case in which a number may
  // not be shared.
  EXPECT_EQ(numbers.size(), static_cast<size_t>(kClients)) << "no number given twice";

  // And from many threads at once, each with its own connection.
  std::vector<std::thread> threads;
  // Atomic because the 16 threads count into it at the same time.
  std::atomic<int> answered{0};
  for (int t = 0; t < 16; ++t) {
    threads.emplace_back([&] {
      Wire wire;
      // A thread that cannot connect just returns; its 20 missing answers show up in the total
      // below.
      if (!wire.Connect(server_->Port())) return;
      for (int i = 0; i < 20; ++i)
        if (Member(wire.Ask(R"({"code":"pall"})"), "code") == "pall") ++answered;
    });
  }
  for (auto& thread : threads) thread.join();
  // The threads have been joined, so the count is final: 16 x 20 = 320 answers.
  EXPECT_EQ(answered.load(), 16 * 20);
}

TEST_F(ServerTest, KeepsAccountsInTheDataFolderAsSaltedHashes) {
  const auto folder = FreshFolder("data");
  ServerOptions options = Options();
  options.dataDir = folder.string();
  const std::string password = "pa55-w0rd-zz";
  {
    StartServer(options);
    Wire wire = Connect();
    EXPECT_EQ(wire.Ask(Registration("henry", password)), R"({"code":"reg","msg":"注册成功"})");
    const std::string uid = LogIn(wire, "henry", password);
    const std::string number = Member(wire.Ask(NumberRequest(uid, "1002", "", "")), "number");
    EXPECT_EQ(wire.Ask(UseRequest(uid, "1002", number, "hi")), R"({"code":"random1","msg":"短信已发送"})");
    // Reading the balance pack before the stop makes sure the charge has been made by the time the
    // server shuts down.
    EXPECT_EQ(Member(wire.Read().value_or(""), "money"), "9.90");
    StopServer();
  }
  // Read after StopServer, when the server no longer writes to the file.
  const std::string stored = FileBytes(folder / "accounts.sqlite3");
  // Finding the name first proves that the accounts are in these bytes as readable text. Without
  // it the absence checks below would pass on an empty file.
  EXPECT_NE(stored.find("henry"), std::string::npos);
  EXPECT_EQ(stored.find(password), std::string::npos);
  // The digest serves as the login secret, so it may not be stored either, whether as its 32 hex
  // characters or as the 16 raw bytes.
  EXPECT_EQ(stored.find(Md5Hex(password)), std::string::npos);
  EXPECT_EQ(stored.find(Hex(std::string_view(reinterpret_cast<const char*>(Md5(password).data()), 16))),
            std::string::npos);
  {
    StartServer(options);
    Wire wire = Connect();
    // A second server on the same folder finds the account with its uid and the balance left by
    // the charge, 10.00 - 0.10 = 9.90.
    EXPECT_EQ(wire.Ask(Login("henry", password)), R"({"code":"login","uid":"10002","money":"9.90","msg":"登陆成功"})");
    EXPECT_EQ(Member(wire.Ask(Login("demo", "demo123")), "uid"), "10001") << "the demo account, once";
    EXPECT_EQ(wire.Ask(Registration("henry", "x")), R"({"code":"reg","msg":"用户名已存在"})");
    // The server is stopped before the folder is deleted, so that it does not lose its database
    // while running.
    StopServer();
  }
  std::filesystem::remove_all(folder);
}

TEST(ServerStartTest, ReportsWhyItCannotStart) {
  ServerOptions options;
  options.port = 0;
  options.log = [](const std::string&) {};
  std::string error;
  // A host name is refused: the address must be written in dotted form, and the name is not looked
  // up.
  options.address = "localhost";
  EXPECT_FALSE(Server().Start(options, error));
  EXPECT_NE(error.find("not an IPv4 address"), std::string::npos) << error;

  options.address = "127.0.0.1";
  Server first;
  ASSERT_TRUE(first.Start(options, error)) << error;
  // With port 0 the system chose the port, so Port() is asked for the real one, which is then
  // certain to be in use.
  options.port = first.Port();
  EXPECT_FALSE(Server().Start(options, error)) << "the port is taken";
  EXPECT_NE(error.find("cannot listen"), std::string::npos) << error;

  // A plain file stands where the data folder's parent should be, so the folder cannot be created.
  // The temporary stream closes at the end of its statement, and the file is complete before the
  // server starts.
  const auto file = FreshFolder("file");
  std::ofstream(file.string()) << "a file, not a folder";
  options.port = 0;
  options.dataDir = (file / "sub").string();
  EXPECT_FALSE(Server().Start(options, error));
  std::filesystem::remove_all(file);
}

// ---------------------------------------------------------------- the program

TEST(ServerProgramTest, RunsWithTheCommandLineOfScriptsRun) {
  ASSERT_TRUE(std::filesystem::exists(ServerProgram())) << ServerProgram() << " is built with the native tree";
  const auto folder = FreshFolder("program");
  // Port 0 avoids a clash with other programs; the port actually used is then read from the
  // banner.
  Program program({"--address", "127.0.0.1", "--port", "0", "--data", (folder / "server-data").string(),
                   "--sms-delay-ms", "10"});
  ASSERT_TRUE(program.Started());
  const std::string banner = program.ReadUntil("demo account");
  std::smatch match;
  // The match refers into the banner string, which is why the banner is kept in a named variable
  // until the port has been read.
  ASSERT_TRUE(std::regex_search(banner, match, std::regex(R"(listening on 127\.0\.0\.1:(\d+))"))) << banner;
  EXPECT_NE(banner.find("demo account: demo / demo123"), std::string::npos) << banner;
  const uint16_t port = static_cast<uint16_t>(std::stoi(match[1]));
  ASSERT_NE(port, 0);

  Wire wire;
  ASSERT_TRUE(wire.Connect(port));
  EXPECT_EQ(wire.Ask(Login("demo", "demo123")), R"({"code":"login","uid":"10001","money":"10.00","msg":"登陆成功"})");
  // The demo account's uid is fixed at 10001, so it can be written here without reading it from
  // the login reply.
  const std::string number = Member(wire.Ask(NumberRequest("10001", "1007", "", "")), "number");
  ASSERT_TRUE(wire.Send(UseRequest("10001", "1007", number, "")));
  EXPECT_TRUE(Member(wire.Read().value_or(""), "msg").starts_with("【美团】"));
  // 10.00 - 0.40 = 9.60 for project 1007.
  EXPECT_EQ(wire.Read(), R"({"code":"money","money":"9.60","msg":""})");
  // One log line per request on standard output, in UTF-8.
  const std::string log = program.ReadUntil("\xe5\xb7\xb2\xe9\x80\x81\xe8\xbe\xbe");  // 已送达
  EXPECT_NE(log.find("login "), std::string::npos) << log;
  EXPECT_NE(log.find("tmpnumber uid=10001 pid=1007"), std::string::npos) << log;

  program.Signal(SIGTERM);
  // SIGTERM leads to an orderly end with exit code 0; a process killed by the signal would not
  // report that.
  EXPECT_EQ(program.Wait(), 0);
  EXPECT_TRUE(std::filesystem::exists(folder / "server-data" / "accounts.sqlite3"));
  std::filesystem::remove_all(folder);
}

TEST(ServerProgramTest, RefusesBadOptions) {
  // A port above 65535, one that is no number, an option without its value, an unknown option and
  // a negative delay. Each must end the program with code 2 before it starts to serve; otherwise
  // Wait would find no exit.
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"--port", "70000"}, {"--port", "x"}, {"--port"}, {"--colour", "red"}, {"--sms-delay-ms", "-1"}}) {
    Program program(arguments);
    ASSERT_TRUE(program.Started());
    EXPECT_EQ(program.Wait(), 2) << arguments[0];
  }
  // Asking for help is no error, so it exits with 0 and not 2.
  Program help({"--help"});
  EXPECT_NE(help.ReadUntil("--sms-delay-ms").find("usage: mosun-server"), std::string::npos);
  EXPECT_EQ(help.Wait(), 0);
}

}  // namespace