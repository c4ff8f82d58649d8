// Date-times per second of each boot kernel variant on one core, next to
// OpenSSL's SHA-1 compression rate on the same core.
#include <benchmark/benchmark.h>
#include <openssl/sha.h>

#include <cstdint>
#include <vector>

#include "src/boot_seed.h"
#include "src/engine/boot_kernel.h"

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
    RNGLib::Parameters params;
    params.nazo = RNGLib::nazo_from_base(0x02215F10);
    params.vcount = 0x60;
    params.gxstat = 6;
    params.frame = 8;
    params.timer0_frequent = 0xC79;
    params.timer0_shifted = same_timer0 ? 0xC79 : 0xC7A;
    params.mac = {0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F};
    for (uint32_t month = 1; month <= 12; ++month) {
      for (uint32_t day = 1; day <= 28; ++day) {
        DayMessages messages{};
        params.date_time = {14, month, day, 0, 0, 0};
        params.timer0 = params.timer0_shifted;
        write_boot_message(params, messages.shifted.data());
        params.timer0 = params.timer0_frequent;
        write_boot_message(params, messages.frequent.data());
        messages.same_timer0 = same_timer0;
        days.push_back(messages);
      }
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
BENCHMARK(BM_OpensslSha1);

}  // namespace
}  // namespace tidlist::engine
