// The pack framing codec: header bytes, the encoder's refusals, and the
// decoder fed the same streams cut in every way a socket may cut them.
#include "packsocket/pack_codec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The pattern repeats in no short cycle, so a lost, repeated or swapped block shows up in a
// comparison. The byte at i + 256 is one more than the byte at i, because 256 * 7 wraps to 0 and i
// >> 8 adds 1. Body(15, 1) starts 1, 8, 15.
Bytes Body(std::size_t size, std::uint8_t seed) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = std::uint8_t(seed + i * 7 + (i >> 8));
  return b;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Lays the word out lowest byte first, as the header goes on the wire, and checks nothing. That
// lets the tests build headers with length 0 or a wrong flag: Raw(0x400000) is 00 00 40 00.
Bytes Raw(std::uint32_t word) {
  return {std::uint8_t(word), std::uint8_t(word >> 8), std::uint8_t(word >> 16), std::uint8_t(word >> 24)};
}

// What a decoder made of a stream.
struct Outcome {
  std::vector<Bytes> packs;
  bool ok = true;
  pack::DecodeError error = pack::DecodeError::kNone;
  int zeroCopy = 0;  // packs handed out as views into the fed chunk
};

// Feeds `stream` cut into chunks of the given sizes (the last size repeats).
Outcome Decode(const Bytes& stream, std::vector<std::size_t> cuts, std::uint32_t flag, std::uint32_t maxPackSize) {
  pack::Decoder decoder(flag, maxPackSize);
  Outcome out;
  std::size_t at = 0, cut = 0;
  while (at < stream.size() && out.ok) {
    // Walks through `cuts` and stays on the last entry, trimmed to what is left of the stream.
    // With {1, 100000} over 70332 bytes the reads are 1 and 70331. `cuts` needs at least one
    // entry, and a last entry of 0 would keep the loop from advancing.
    std::size_t size = std::min(cuts[std::min(cut++, cuts.size() - 1)], stream.size() - at);
    const std::uint8_t* chunk = stream.data() + at;
    out.ok = decoder.Feed(pack::Bytes(chunk, size), [&](pack::Bytes body) {
      // A body whose first byte lies inside the current chunk was not copied by the decoder; one
      // that starts elsewhere was put together in the decoder's own buffer.
      if (body.data() >= chunk && body.data() < chunk + size) ++out.zeroCopy;
      // The body is a view, so it is copied here to outlast the chunk and the decoder, which dies
      // with this function.
      out.packs.emplace_back(body.begin(), body.end());
    });
    at += size;
  }
  out.error = decoder.error();
  return out;
}

// The header is flag << 22 | length, stored lowest byte first. Flag 0x155 gives 0x55400000; with
// length 0x2AAAAA the word is 0x556AAAAA, hence AA AA 6A 55.
TEST(PackCodec, HeaderBytes) {
  struct Case {
    std::uint32_t flag;
    std::size_t length;
    Bytes bytes;
  } cases[] = {
      {1023, 15, {0x0F, 0x00, 0xC0, 0xFF}},
      {0, 1, {0x01, 0x00, 0x00, 0x00}},
      {0, 0x3FFFFF, {0xFF, 0xFF, 0x3F, 0x00}},
      {1, 0x40000, {0x00, 0x00, 0x44, 0x00}},
      {1023, 0x3FFFFF, {0xFF, 0xFF, 0xFF, 0xFF}},
      {0x155, 0x2AAAAA, {0xAA, 0xAA, 0x6A, 0x55}},
  };
  for (const Case& c : cases) {
    std::uint8_t out[4] = {};
    ASSERT_TRUE(pack::EncodeHeader(c.flag, c.length, out)) << c.flag << " " << c.length;
    EXPECT_EQ(Bytes(out, out + 4), c.bytes) << c.flag << " " << c.length;
    // Reads the expected bytes rather than `out`, so an encoder and a reader that share the same
    // mistake cannot agree their way past the test.
    pack::Header h = pack::ReadHeader(c.bytes.data());
    EXPECT_EQ(h.flag, c.flag);
    EXPECT_EQ(h.length, c.length);
  }
}

TEST(PackCodec, FramesTheCatalogueRequest) {
  const std::string body = R"({"code":"pall"})";
  // Ties the literal to the hand-written header below, whose first byte 0x0F is this length. If
  // the text is edited, this fails first and says why.
  ASSERT_EQ(body.size(), 15u);
  Bytes expected = {0x0F, 0x00, 0xC0, 0xFF};
  expected.insert(expected.end(), body.begin(), body.end());
  EXPECT_EQ(pack::FramePack(body, 1023), expected);
}

TEST(PackCodec, EncoderRefusals) {
  struct Case {
    const char* what;
    std::uint32_t flag;
    std::size_t length;
    std::uint32_t maxPackSize;
    bool accepted;
  } cases[] = {
      {"empty body", 0, 0, pack::kMaxPackSizeLimit, false},
      {"largest body", 1023, 0x3FFFFF, pack::kMaxPackSizeLimit, true},
      {"one past the largest", 0, 0x400000, pack::kMaxPackSizeLimit, false},
      {"at the default maximum", 0, 0x40000, pack::kDefaultMaxPackSize, true},
      {"one past the default maximum", 0, 0x40001, pack::kDefaultMaxPackSize, false},
      {"maximum above the limit is cut", 0, 0x400000, 0x7FFFFFFF, false},
      {"flag 1024", 1024, 10, pack::kMaxPackSizeLimit, false},
  };
  for (const Case& c : cases) {
    Bytes body(c.length, 'x');
    // The queue starts with one byte so that appending is told apart from overwriting: a refusal
    // must leave the size at 1, and an accepted pack adds 4 header bytes plus the body.
    std::vector<std::uint8_t> out = {0xEE};
    EXPECT_EQ(pack::AppendPack(out, pack::Bytes(body), c.flag, c.maxPackSize), c.accepted) << c.what;
    EXPECT_EQ(out.size(), c.accepted ? 1 + 4 + c.length : 1) << c.what;
    // FramePack reports a refusal as an empty vector. That is unambiguous, since the smallest
    // valid pack takes 5 bytes.
    EXPECT_EQ(pack::FramePack(pack::Bytes(body), c.flag, c.maxPackSize).empty(), !c.accepted) << c.what;
  }
}

// A queue that takes one pack after another (a server's replies to a client
// that pipelines requests) must not be copied once per pack: its capacity
// changes O(log n) times over n appends, whatever the sizes.
TEST(PackCodec, AppendingPacksGrowsTheBufferGeometrically) {
  struct Case {
    std::size_t appends;
    std::size_t bodySize;
  } cases[] = {{100000, 15}, {20000, 300}, {3000, 4000}};
  for (const Case& c : cases) {
    const Bytes body = Body(c.bodySize, 9);
    std::vector<std::uint8_t> queue;
    std::size_t changes = 0, capacity = queue.capacity();
    for (std::size_t i = 0; i < c.appends; ++i) {
      ASSERT_TRUE(pack::AppendPack(queue, pack::Bytes(body)));
      // Counts reallocations through changes of capacity. Growing to the exact size on each append
      // would change it 100000 times in the first case.
      if (queue.capacity() != capacity) ++changes;
      capacity = queue.capacity();
    }
    EXPECT_EQ(queue.size(), c.appends * (4 + c.bodySize));
    std::size_t log2 = 0;
    for (std::size_t n = c.appends; n > 1; n /= 2) ++log2;
    // log2 is rounded down, so the 2 extra cover the first allocation and that rounding. For
    // 100000 appends log2 is 16 and the bound 18: a buffer that starts at one pack and doubles
    // needs 1 + 17 changes. Growing by half each time would need about 29 and fail.
    EXPECT_LE(changes, log2 + 2) << c.appends << " packs of " << c.bodySize << " bytes";
    // The bytes are still the packs, in order.
    EXPECT_EQ(Bytes(queue.end() - std::ptrdiff_t(c.bodySize), queue.end()), body);
  }
}

// Streams of good packs, cut in ways that split headers, split bodies and
// merge several packs into one read.
TEST(PackCodec, DecodesWholePacksHoweverTheStreamIsCut) {
  // With their headers the packs take 19, 5, 304 and 70004 bytes, so they start at offsets 0, 19,
  // 24 and 328. The cuts below are worked out from these offsets.
  const Bytes a = Body(15, 1), b = Body(1, 2), c = Body(300, 3), d = Body(70000, 4);
  const Bytes stream = Concat({pack::FramePack(pack::Bytes(a), 1023), pack::FramePack(pack::Bytes(b), 1023),
                               pack::FramePack(pack::Bytes(c), 1023), pack::FramePack(pack::Bytes(d), 1023)});
  struct Case {
    const char* what;
    std::vector<std::size_t> cuts;
    // Counts packs whose header and body arrive in the same chunk. Fed byte by byte, the one-byte
    // body of `b` fits its chunk, yet its header came earlier, so it is not a view. With reads of
    // 7, the boundary at 21 splits the header of `b`. With reads of 4096, just the last pack spans
    // chunks.
    int zeroCopy;
  } cases[] = {
      {"all in one read", {stream.size()}, 4},
      {"byte by byte", {1}, 0},
      {"header cut after 1 byte", {1, 100000}, 3},
      {"header cut after 2 bytes", {2, 100000}, 3},
      {"header cut after 3 bytes", {3, 100000}, 3},
      {"first pack and half the next header", {19 + 2, 100000}, 3},
      {"two and a half packs", {19 + 5 + 150, 100000}, 3},
      {"odd reads", {7}, 0},
      {"socket-sized reads", {4096}, 3},
  };
  for (const Case& cs : cases) {
    Outcome out = Decode(stream, cs.cuts, 1023, pack::kMaxPackSizeLimit);
    EXPECT_TRUE(out.ok) << cs.what;
    ASSERT_EQ(out.packs.size(), 4u) << cs.what;
    EXPECT_EQ(out.packs[0], a) << cs.what;
    EXPECT_EQ(out.packs[1], b) << cs.what;
    EXPECT_EQ(out.packs[2], c) << cs.what;
    EXPECT_EQ(out.packs[3], d) << cs.what;
    EXPECT_EQ(out.zeroCopy, cs.zeroCopy) << cs.what;
  }
}

TEST(PackCodec, LargestPackIsReassembledWhole) {
  const Bytes big = Body(0x3FFFFF, 9);
  const Bytes stream = Concat({pack::FramePack(pack::Bytes(big), 7), pack::FramePack("tail", 7)});
  // The stream is 4194315 bytes, or 64 full reads and one of 11. That last read holds the final 3
  // bytes of the big pack and then the whole "tail" pack, so the decoder must switch from its
  // buffer to a new pack within one chunk.
  Outcome out = Decode(stream, {65536}, 7, pack::kMaxPackSizeLimit);
  EXPECT_TRUE(out.ok);
  ASSERT_EQ(out.packs.size(), 2u);
  EXPECT_EQ(out.packs[0], big);
  EXPECT_EQ(out.packs[1], Bytes({'t', 'a', 'i', 'l'}));
}

// Broken streams: a good pack, then a bad header, then a good pack that must
// never come out. Each is fed whole and byte by byte.
TEST(PackCodec, RefusesBadHeadersAndStaysFailed) {
  const Bytes good = pack::FramePack("ok", 1023, pack::kMaxPackSizeLimit);
  // The expected errors also fix the order of the checks: the flag is compared before the length
  // is tested for 0. So 0x400000, read as flag 1 and length 0, is a mismatch under 1023 but an
  // empty pack under 0 or 1.
  struct Case {
    const char* what;
    std::uint32_t ourFlag;
    std::uint32_t maxPackSize;
    Bytes badHeader;
    pack::DecodeError error;
  } cases[] = {
      {"length 0", 1023, pack::kMaxPackSizeLimit, Raw(pack::HeaderWord(1023, 0)), pack::DecodeError::kEmptyPack},
      {"length 0, flag 0", 0, pack::kMaxPackSizeLimit, Raw(0), pack::DecodeError::kEmptyPack},
      // 0x400000 does not fit in 22 bits: it reads as flag 1 with length 0.
      {"announces 0x400000", 0, pack::kMaxPackSizeLimit, Raw(0x400000), pack::DecodeError::kEmptyPack},
      {"announces 0x400000 under flag 1", 1, pack::kMaxPackSizeLimit, Raw(0x400000), pack::DecodeError::kEmptyPack},
      {"announces 0x400000 under flag 1023", 1023, pack::kMaxPackSizeLimit, Raw(0x400000),
       pack::DecodeError::kFlagMismatch},
      {"all bits set under flag 0 with a small maximum", 0, 0x3FFFFE, Raw(0xFFFFFFFF),
       pack::DecodeError::kPackTooLarge},
      {"one past the maximum pack size", 1023, 100, Raw(pack::HeaderWord(1023, 101)), pack::DecodeError::kPackTooLarge},
      {"one past the default maximum", 1023, pack::kDefaultMaxPackSize, Raw(pack::HeaderWord(1023, 0x40001)),
       pack::DecodeError::kPackTooLarge},
      {"flag 1022 for 1023", 1023, pack::kMaxPackSizeLimit, Raw(pack::HeaderWord(1022, 2)),
       pack::DecodeError::kFlagMismatch},
      {"flag 0 for 1023", 1023, pack::kMaxPackSizeLimit, Raw(pack::HeaderWord(0, 2)), pack::DecodeError::kFlagMismatch},
      {"flag 1023 for 5", 5, pack::kMaxPackSizeLimit, Raw(pack::HeaderWord(1023, 2)), pack::DecodeError::kFlagMismatch},
  };
  for (const Case& c : cases) {
    // The first pack must carry our flag, or decoding would fail before it reached the bad header.
    // Under flag 0 the default flag will do, as 0 accepts any.
    Bytes first = c.ourFlag == 0 ? pack::FramePack("ok") : pack::FramePack("ok", c.ourFlag);
    // The two bytes after the bad header match the length 2 announced in the flag rows, so a
    // decoder that overlooked the flag would hand out "ab" as a pack.
    Bytes stream = Concat({first, c.badHeader, Bytes{'a', 'b'}, good});
    for (std::size_t cut : {stream.size(), std::size_t(1)}) {
      Outcome out = Decode(stream, {cut}, c.ourFlag, c.maxPackSize);
      EXPECT_FALSE(out.ok) << c.what << " cut " << cut;
      EXPECT_EQ(out.error, c.error) << c.what << " cut " << cut;
      // The pack ahead of the bad header is still delivered, even when both arrive in a single
      // Feed that returns false.
      ASSERT_EQ(out.packs.size(), 1u) << c.what << " cut " << cut;
      EXPECT_EQ(out.packs[0], Bytes({'o', 'k'})) << c.what;
    }
  }
}

TEST(PackCodec, FailedDecoderTakesNothingUntilReset) {
  pack::Decoder decoder(1023, 100);
  // Length 5 is within the maximum of 100, so the flag alone is wrong. No body follows: the four
  // header bytes are enough to fail.
  Bytes bad = Raw(pack::HeaderWord(1, 5));
  EXPECT_FALSE(decoder.Feed(pack::Bytes(bad), [](pack::Bytes) {}));
  EXPECT_EQ(decoder.failedHeader().flag, 1u);
  Bytes good = pack::FramePack("hello", 1023);
  int packs = 0;
  // These bytes are valid for this decoder, as the Feed after Reset shows, so the refusal comes
  // from the earlier failure.
  EXPECT_FALSE(decoder.Feed(pack::Bytes(good), [&](pack::Bytes) { ++packs; }));
  EXPECT_EQ(packs, 0);
  decoder.Reset();
  EXPECT_TRUE(decoder.Feed(pack::Bytes(good), [&](pack::Bytes) { ++packs; }));
  EXPECT_EQ(packs, 1);
}

TEST(PackCodec, FlagZeroTakesAnyFlag) {
  for (std::uint32_t flag : {0u, 1u, 512u, 1023u}) {
    // The two packs carry different flags, such as 1 and 1022, so a decoder that adopted the first
    // flag it saw would refuse the second.
    Bytes stream = Concat({pack::FramePack("one", flag), pack::FramePack("two", 1023 - flag)});
    Outcome out = Decode(stream, {stream.size()}, 0, pack::kDefaultMaxPackSize);
    EXPECT_TRUE(out.ok) << flag;
    EXPECT_EQ(out.packs.size(), 2u) << flag;
  }
}

TEST(PackCodec, MaxPackSizeBoundaries) {
  struct Case {
    std::uint32_t maxPackSize;
    std::size_t length;
    bool accepted;
  } cases[] = {
      {1, 1, true},
      {1, 2, false},
      {0x40000, 0x40000, true},
      {0x40000, 0x40001, false},
      {0x3FFFFE, 0x3FFFFE, true},
      {0x3FFFFE, 0x3FFFFF, false},
      {0x3FFFFF, 0x3FFFFF, true},
      {0, 0x3FFFFF, false},          // a maximum of 0 is taken as 1
      {0xFFFFFFFF, 0x3FFFFF, true},  // and one above the limit as the limit
  };
  for (const Case& c : cases) {
    // The header is built by hand so that the encoder's own size limit plays no part and the
    // decoder's maximum alone decides.
    Bytes stream = Concat({Raw(pack::HeaderWord(0, std::uint32_t(c.length))), Body(c.length, 5)});
    Outcome out = Decode(stream, {65536}, 0, c.maxPackSize);
    EXPECT_EQ(out.ok, c.accepted) << c.maxPackSize << " " << c.length;
    EXPECT_EQ(out.packs.size(), c.accepted ? 1u : 0u) << c.maxPackSize << " " << c.length;
    if (!c.accepted) {
      EXPECT_EQ(out.error, pack::DecodeError::kPackTooLarge) << c.maxPackSize << " " << c.length;
    }
  }
}

TEST(PackCodec, FeedStopsWhenTheReceiverSaysSo) {
  Bytes stream = Concat({pack::FramePack("a"), pack::FramePack("b"), pack::FramePack("c")});
  pack::Decoder decoder;
  std::string seen;
  EXPECT_TRUE(decoder.Feed(pack::Bytes(stream), [&](pack::Bytes body) {
    seen.push_back(char(body[0]));
    // Returning false stops delivery: after "a" the size is 1 and feeding goes on, after "b" it is
    // 2 and "c" is not handed out. Feed still returns true, because stopping is not a decoding
    // error.
    return seen.size() < 2;
  }));
  EXPECT_EQ(seen, "ab");
}

TEST(PackCodec, BufferedCountsTheUnfinishedPack) {
  // The temporary body lives until the end of this statement, long enough for FramePack to copy it
  // into the 104-byte result.
  Bytes stream = pack::FramePack(pack::Bytes(Body(100, 1)));
  pack::Decoder decoder;
  decoder.Feed(pack::Bytes(stream.data(), 2), [](pack::Bytes) {});
  // Header bytes count as buffered too: 2 of the header here, then 2 + 50 = 52 below. The last 52
  // bytes complete the pack and bring the count back to 0.
  EXPECT_EQ(decoder.buffered(), 2u);
  decoder.Feed(pack::Bytes(stream.data() + 2, 50), [](pack::Bytes) {});
  EXPECT_EQ(decoder.buffered(), 52u);
  int packs = 0;
  decoder.Feed(pack::Bytes(stream.data() + 52, stream.size() - 52), [&](pack::Bytes) { ++packs; });
  EXPECT_EQ(packs, 1);
  EXPECT_EQ(decoder.buffered(), 0u);
}

// A peer that announces the largest pack and sends a little of it holds
// memory for what it sent, not for what it announced; the buffer grows as
// the bytes come (the body still whole), and Release gives it back.
TEST(PackCodec, BufferGrowsWithTheBytesThatArriveAndIsReleased) {
  const Bytes big = Body(0x3FFFFF, 3);
  const Bytes stream = Concat({pack::FramePack(pack::Bytes(big)), pack::FramePack("next")});
  pack::Decoder decoder(0, pack::kMaxPackSizeLimit);
  std::vector<Bytes> packs;
  auto feed = [&](std::size_t from, std::size_t size) {
    EXPECT_TRUE(decoder.Feed(pack::Bytes(stream.data() + from, size), [&](pack::Bytes body) {
      packs.emplace_back(body.begin(), body.end());
    }));
  };
  feed(0, pack::kHeaderSize + 10);
  EXPECT_LE(decoder.reserved(), 4096u) << "reserved at the header";
  std::size_t at = pack::kHeaderSize + 10;
  for (; at < (1u << 20); at += 1000) {
    feed(at, 1000);
    ASSERT_LE(decoder.reserved(), 2 * decoder.buffered() + 4096) << "at " << at;
  }
  decoder.Release();
  EXPECT_GT(decoder.reserved(), 0u) << "a pack half gathered keeps its buffer";
  feed(at, stream.size() - at);
  ASSERT_EQ(packs.size(), 2u);
  EXPECT_EQ(packs[0], big);
  EXPECT_EQ(packs[1], Bytes({'n', 'e', 'x', 't'}));
  EXPECT_EQ(decoder.reserved(), 0x3FFFFFu) << "at most the pack's own length";
  decoder.Release();
  EXPECT_EQ(decoder.reserved(), 0u);
}

}  // namespace
