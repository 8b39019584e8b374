// MD5 and the GBK codec on the receive and login paths: our MD5 against
// OpenSSL's, and the codec's throughput on Chinese text.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <string>

#include "bench/bench_messages.h"
#include "protocol/gbk.h"
#include "protocol/md5.h"

namespace {

std::string Bytes(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; i++) s[i] = static_cast<char>(i * 131 + (i >> 9));
  return s;
}

void Md5Ours(benchmark::State& state) {
  std::string data = Bytes(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(Md5Digest(data));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

void Md5OpenSsl(benchmark::State& state) {
  std::string data = Bytes(static_cast<std::size_t>(state.range(0)));
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length;
  for (auto _ : state) {
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

void GbkDecode(benchmark::State& state) {
  const std::string& text = ProjectListReply().gbk;
  for (auto _ : state) benchmark::DoNotOptimize(GbkToUnicode(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void GbkEncode(benchmark::State& state) {
  const std::u16string& text = ProjectListReply().utf16;
  for (auto _ : state) benchmark::DoNotOptimize(UnicodeToGbk(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * ProjectListReply().gbk.size()));
}

BENCHMARK(Md5Ours)->Arg(64)->Arg(1 << 20);
BENCHMARK(Md5OpenSsl)->Arg(64)->Arg(1 << 20);
BENCHMARK(GbkDecode);
BENCHMARK(GbkEncode);

}  // namespace

BENCHMARK_MAIN();
