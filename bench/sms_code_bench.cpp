// The verification-code finder on a received SMS as services send it, and on
// texts built against it at the size of the largest pack: many cues, many
// numbers grouped into one, long runs of spaced digits, groups after cues. Its time must grow
// with the text's length, not with its square: the double-click waits for it.
#include <benchmark/benchmark.h>

#include <string>

#include "protocol/sms_code.h"

namespace {

std::string Repeated(const char* piece, std::size_t bytes) {
  std::string text;
  while (text.size() < bytes) text += piece;
  return text;
}

void TypicalSms(benchmark::State& state) {
  const std::string text = "【某某银行】尊敬的客户，您尾号1234的卡正在网上支付，交易金额 1200.00 元，"
                           "动态密码 482913，有效期 5 分钟，如有疑问请致电 95588。";
  for (auto _ : state) benchmark::DoNotOptimize(FindVerificationCode(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void Hostile(benchmark::State& state, const char* piece) {
  const std::string text = Repeated(piece, static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(FindVerificationCode(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void ManyCues(benchmark::State& state) { Hostile(state, "码1"); }
void GroupedNumbers(benchmark::State& state) { Hostile(state, "1234 "); }
void SpacedDigitRuns(benchmark::State& state) { Hostile(state, "码 1 2 3 4 5 6 7 8 9 "); }
void GroupsAfterCues(benchmark::State& state) { Hostile(state, "码 12-34-56 "); }

}  // namespace

BENCHMARK(TypicalSms);
// 64 KiB, and the largest pack (0x3FFFFF bytes).
BENCHMARK(ManyCues)->Arg(1 << 16)->Arg(0x3FFFFF)->Unit(benchmark::kMillisecond);
BENCHMARK(GroupedNumbers)->Arg(1 << 16)->Arg(0x3FFFFF)->Unit(benchmark::kMillisecond);
BENCHMARK(SpacedDigitRuns)->Arg(1 << 16)->Arg(0x3FFFFF)->Unit(benchmark::kMillisecond);
BENCHMARK(GroupsAfterCues)->Arg(1 << 16)->Arg(0x3FFFFF)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
