// Date-times per second of each boot kernel variant on one core, next to
// OpenSSL's SHA-1 compression rate on the same core.
#include <benchmark/benchmark.h>
#include <openssl/sha.h>

#include <cstdint>
#include <vector>

#include "src/list/boot_seed.h"
#include "src/list/engine/boot_kernel.h"
#include "src/list/engine/day_messages.h"
#include "tests/support/parameters.h"

namespace tidlist::engine {
namespace {

constexpr unsigned kNoCountLimit = 9;

// One day's messages with two different Timer0 values and its 1440 times with seconds fixed.
// The days of a year, cycled through by the benchmark loops: repeating one
// day would let the branch predictor learn its data and flatter any kernel
// that branches on it.
struct BenchDay {
  std::vector<DayMessages> days;
  std::vector<uint32_t> time_words;
  size_t next_day = 0;

  const DayMessages& messages() {
    const DayMessages& day = days[next_day];
    next_day = (next_day + 1) % days.size();
    return day;
  }

  explicit BenchDay(bool same_timer0) {
    RNGLib::Parameters params = tidlist::test_support::example_parameters();
    if (same_timer0) params.timer0_shifted = params.timer0_frequent;
    for (uint32_t month = 1; month <= 12; ++month) {
      for (uint32_t day = 1; day <= 28; ++day)
        days.push_back(day_messages(params, {14, month, day, 0, 0, 0}));
    }
    for (uint32_t hour = 0; hour < 24; ++hour) {
      for (uint32_t minute = 0; minute < 60; ++minute) {
        time_words.push_back(time_word(hour, minute, 9));
      }
    }
  }
};

// Both passes, then the masks, through the two separate entry points.
void BM_BootStatesThenMasks(benchmark::State& state, Kernel kernel) {
  if (!kernel_supported(kernel)) {
    state.SkipWithError("not supported on this CPU");
    return;
  }
  force_kernel(kernel);
  BenchDay day(false);
  const size_t count = day.time_words.size();
  std::vector<uint64_t> shifted(count), frequent(count);
  std::vector<uint16_t> masks(count);
  for (auto _ : state) {
    boot_states(day.messages(), day.time_words.data(), count, shifted.data(), frequent.data());
    match_masks(shifted.data(), frequent.data(), count, kNoCountLimit, masks.data());
    benchmark::DoNotOptimize(masks.data());
    benchmark::ClobberMemory();
  }
  state.counters["date_times/s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * count), benchmark::Counter::kIsRate);
}

// Both passes and the masks in the fused entry point.
void BM_BootMatch(benchmark::State& state, Kernel kernel, bool same_timer0) {
  if (!kernel_supported(kernel)) {
    state.SkipWithError("not supported on this CPU");
    return;
  }
  force_kernel(kernel);
  BenchDay day(same_timer0);
  const size_t count = day.time_words.size();
  std::vector<uint64_t> frequent(count);
  std::vector<uint16_t> masks(count);
  for (auto _ : state) {
    boot_match(day.messages(), day.time_words.data(), count, kNoCountLimit, masks.data(),
               frequent.data());
    benchmark::DoNotOptimize(masks.data());
    benchmark::ClobberMemory();
  }
  state.counters["date_times/s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * count), benchmark::Counter::kIsRate);
}

// OpenSSL's SHA-1 over 16 KiB buffers, counted in 64-byte compressions.
void BM_OpensslSha1(benchmark::State& state) {
  std::vector<unsigned char> buffer(16 * 1024, 0x5A);
  unsigned char digest[SHA_DIGEST_LENGTH];
  for (auto _ : state) {
    SHA1(buffer.data(), buffer.size(), digest);
    benchmark::DoNotOptimize(digest);
  }
  state.counters["compressions/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * (buffer.size() / 64 + 1)),
                         benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(BM_BootStatesThenMasks, portable, Kernel::kPortable);
BENCHMARK_CAPTURE(BM_BootStatesThenMasks, avx2, Kernel::kAvx2);
BENCHMARK_CAPTURE(BM_BootStatesThenMasks, sha_ni, Kernel::kShaNi);
BENCHMARK_CAPTURE(BM_BootStatesThenMasks, avx512, Kernel::kAvx512);
BENCHMARK_CAPTURE(BM_BootMatch, portable, Kernel::kPortable, false);
BENCHMARK_CAPTURE(BM_BootMatch, avx2, Kernel::kAvx2, false);
BENCHMARK_CAPTURE(BM_BootMatch, sha_ni, Kernel::kShaNi, false);
BENCHMARK_CAPTURE(BM_BootMatch, avx512, Kernel::kAvx512, false);
BENCHMARK_CAPTURE(BM_BootMatch, sha_ni_same_timer0, Kernel::kShaNi, true);
BENCHMARK_CAPTURE(BM_BootMatch, avx512_same_timer0, Kernel::kAvx512, true);
BENCHMARK(BM_OpensslSha1);

}  // namespace
}  // namespace tidlist::engine
