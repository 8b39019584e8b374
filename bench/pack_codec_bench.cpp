// Decode throughput of the pack framing codec, beside memcpy of the same bytes
// in the same run; and appending packs to one queue (a server's replies to a
// client that pipelines), beside plain vector inserts of the same bytes. Streams are fed in socket-sized reads (64 KiB), as the
// library's worker feeds them, so a largest pack (0x3FFFFF bytes) always spans
// reads and is gathered in the decoder's buffer, while 64-byte packs mostly lie
// whole in a read and come out as views.
#include "packsocket/pack_codec.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr std::size_t kRead = 64 * 1024;

std::vector<std::uint8_t> Stream(std::size_t bodySize, std::size_t count) {
  std::vector<std::uint8_t> body(bodySize);
  for (std::size_t i = 0; i < bodySize; ++i) body[i] = std::uint8_t(i * 31 + 7);
  std::vector<std::uint8_t> stream;
  stream.reserve(count * (bodySize + pack::kHeaderSize));
  for (std::size_t i = 0; i < count; ++i) pack::AppendPack(stream, pack::Bytes(body), 1023);
  return stream;
}

void Decode(benchmark::State& state, std::size_t bodySize, std::size_t count, std::size_t read) {
  const std::vector<std::uint8_t> stream = Stream(bodySize, count);
  pack::Decoder decoder(1023, pack::kMaxPackSizeLimit);
  std::size_t packs = 0;
  for (auto _ : state) {
    for (std::size_t at = 0, size = 0; at < stream.size(); at += size) {
      size = std::min(read, stream.size() - at);
      decoder.Feed(pack::Bytes(stream.data() + at, size), [&](pack::Bytes body) {
        benchmark::DoNotOptimize(body.data());
        ++packs;
      });
    }
  }
  if (packs != count * state.iterations()) state.SkipWithError("lost packs");
  state.SetBytesProcessed(std::int64_t(state.iterations() * stream.size()));
  state.SetItemsProcessed(std::int64_t(packs));
}

// The bar: every body byte copied once, in one memcpy per pack, into a
// buffer the size of the largest pack.
void Copy(benchmark::State& state, std::size_t bodySize, std::size_t count) {
  const std::vector<std::uint8_t> stream = Stream(bodySize, count);
  std::vector<std::uint8_t> target(bodySize);
  for (auto _ : state) {
    for (std::size_t i = 0; i < count; ++i) {
      std::memcpy(target.data(), stream.data() + i * (bodySize + pack::kHeaderSize) + pack::kHeaderSize, bodySize);
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(std::int64_t(state.iterations() * stream.size()));
  state.SetItemsProcessed(std::int64_t(state.iterations() * count));
}

// 40,000 replies of 300 bytes into one empty queue, as the demo server
// queues them for a client that pipelines and does not read.
constexpr std::size_t kReply = 300;
constexpr std::size_t kReplies = 40000;

void BM_AppendReplies(benchmark::State& state) {
  const std::vector<std::uint8_t> body(kReply, 'r');
  for (auto _ : state) {
    std::vector<std::uint8_t> queue;
    for (std::size_t i = 0; i < kReplies; ++i) pack::AppendPack(queue, pack::Bytes(body), 1023);
    benchmark::DoNotOptimize(queue.data());
  }
  state.SetItemsProcessed(std::int64_t(state.iterations() * kReplies));
}

// The bar: the same bytes inserted with the vector's own growth.
void BM_InsertReplies(benchmark::State& state) {
  const std::vector<std::uint8_t> framed = pack::FramePack(pack::Bytes(std::vector<std::uint8_t>(kReply, 'r')), 1023);
  for (auto _ : state) {
    std::vector<std::uint8_t> queue;
    for (std::size_t i = 0; i < kReplies; ++i) queue.insert(queue.end(), framed.begin(), framed.end());
    benchmark::DoNotOptimize(queue.data());
  }
  state.SetItemsProcessed(std::int64_t(state.iterations() * kReplies));
}

BENCHMARK(BM_AppendReplies)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertReplies)->Unit(benchmark::kMillisecond);

constexpr std::size_t kLarge = pack::kMaxPackSizeLimit;
constexpr std::size_t kLargeCount = 4;
constexpr std::size_t kSmall = 64;
constexpr std::size_t kSmallCount = 1 << 16;

void BM_DecodeLargePacks(benchmark::State& s) { Decode(s, kLarge, kLargeCount, kRead); }
void BM_MemcpyLargePacks(benchmark::State& s) { Copy(s, kLarge, kLargeCount); }
void BM_DecodeSmallPacks(benchmark::State& s) { Decode(s, kSmall, kSmallCount, kRead); }
void BM_MemcpySmallPacks(benchmark::State& s) { Copy(s, kSmall, kSmallCount); }

BENCHMARK(BM_DecodeLargePacks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyLargePacks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeSmallPacks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpySmallPacks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
