// Date-times per second of a boot kernel variant on one core, next to
// OpenSSL's SHA-1 compression rate on the same core.
//
//   boot_kernel_bench [--kernel NAME] [benchmark options]
//
// NAME: see bench/kernel_choice.h (default: the dispatch's choice; "all" runs
// every kernel this CPU runs). The benchmark options are Google Benchmark's.
#include <benchmark/benchmark.h>
#include <openssl/sha.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/kernel_choice.h"
#include "src/boot/boot_state.h"
#include "src/kernels/boot_kernel.h"
#include "src/kernels/day_messages.h"
#include "tests/support/parameters.h"

namespace tidlist::kernels {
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
        days.push_back(kernels::day_messages(params, {14, month, day, 0, 0, 0}));
    }
    for (uint32_t hour = 0; hour < 24; ++hour) {
      for (uint32_t minute = 0; minute < 60; ++minute) {
        time_words.push_back(time_word(hour, minute, 9));
      }
    }
  }
};

// Both messages hashed side by side and matched.
void BM_BootMatch(benchmark::State& state, Kernel kernel, bool same_timer0) {
  tidlist::bench::use_kernel(kernel);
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

// The frequent pass alone, as a walk that hashes the drift message of only
// some date-times runs it.
void BM_FrequentStates(benchmark::State& state, Kernel kernel) {
  tidlist::bench::use_kernel(kernel);
  BenchDay day(false);
  const size_t count = day.time_words.size();
  std::vector<uint64_t> frequent(count);
  for (auto _ : state) {
    frequent_states(day.messages(), day.time_words.data(), count, frequent.data());
    benchmark::DoNotOptimize(frequent.data());
    benchmark::ClobberMemory();
  }
  state.counters["date_times/s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * count), benchmark::Counter::kIsRate);
}

// The drift pass and the match of every `stride`-th date-time of a day
// against its frequent state, compacted: what such a walk feeds it.
void BM_DriftMatch(benchmark::State& state, Kernel kernel, size_t stride) {
  tidlist::bench::use_kernel(kernel);
  BenchDay day(false);
  std::vector<uint32_t> words;
  for (size_t i = 0; i < day.time_words.size(); i += stride) words.push_back(day.time_words[i]);
  const size_t count = words.size();
  std::vector<uint64_t> frequent(count);
  frequent_states(day.days.front(), words.data(), count, frequent.data());
  std::vector<uint16_t> masks(count);
  for (auto _ : state) {
    drift_match(day.messages(), words.data(), frequent.data(), count, kNoCountLimit, masks.data());
    benchmark::DoNotOptimize(masks.data());
    benchmark::ClobberMemory();
  }
  state.counters["date_times/s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * count), benchmark::Counter::kIsRate);
}

// Both messages hashed side by side and both states kept, as a search over
// several Timer0 values takes them (date-times a second: two messages each).
void BM_PairStates(benchmark::State& state, Kernel kernel) {
  tidlist::bench::use_kernel(kernel);
  BenchDay day(false);
  const size_t count = day.time_words.size();
  std::vector<uint64_t> frequent(count), drift(count);
  for (auto _ : state) {
    pair_states(day.messages(), day.time_words.data(), count, frequent.data(), drift.data());
    benchmark::DoNotOptimize(drift.data());
    benchmark::ClobberMemory();
  }
  state.counters["date_times/s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * count), benchmark::Counter::kIsRate);
}

// The states of a day's frequent messages, and the tags of `tids` (as the
// search tags its targets) or the marks of every other tag.
struct TaggedStates {
  std::vector<uint64_t> states;
  std::vector<uint16_t> tags;
  std::vector<uint64_t> other_tags = std::vector<uint64_t>(65536 / 64, ~uint64_t{0});

  explicit TaggedStates(size_t tids) {
    BenchDay day(false);
    states.resize(day.time_words.size());
    frequent_states(day.days.front(), day.time_words.data(), states.size(), states.data());
    for (size_t t = 0; t < tids; ++t) {
      const auto tag = static_cast<uint16_t>((12345 + 4099 * t + 1) & 0xFFFF);
      tags.push_back(tag);
      other_tags[tag / 64] &= ~(uint64_t{1} << (tag % 64));
    }
  }
};

// The states that may give one of `tids` targets at No counts 0-9, picked by
// comparing each tag (date_times_with_tags) or by the table of the others
// (unsettled_date_times, where the kernel has its own). States a second.
void BM_StatesWithTags(benchmark::State& state, Kernel kernel, size_t tids, bool table) {
  tidlist::bench::use_kernel(kernel);
  const TaggedStates tagged(tids);
  const size_t count = tagged.states.size();
  std::vector<uint32_t> picked(count + kPickSlack);
  for (auto _ : state) {
    const size_t picks =
        table ? unsettled_date_times(tagged.states.data(), count, kNoCountLimit,
                                     tagged.other_tags.data(), picked.data())
              : date_times_with_tags(tagged.states.data(), count, kNoCountLimit, tagged.tags.data(),
                                     tagged.tags.size(), picked.data());
    benchmark::DoNotOptimize(picks);
    benchmark::ClobberMemory();
  }
  state.counters["states/s"] = benchmark::Counter(static_cast<double>(state.iterations() * count),
                                                  benchmark::Counter::kIsRate);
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

// The cases of one kernel, named after it.
void register_kernel(Kernel kernel) {
  const std::string name = kernel_name(kernel);
  benchmark::RegisterBenchmark(("BM_BootMatch/" + name).c_str(), BM_BootMatch, kernel, false);
  benchmark::RegisterBenchmark(("BM_BootMatch/" + name + "_same_timer0").c_str(), BM_BootMatch,
                               kernel, true);
  benchmark::RegisterBenchmark(("BM_FrequentStates/" + name).c_str(), BM_FrequentStates, kernel);
  benchmark::RegisterBenchmark(("BM_DriftMatch/" + name).c_str(), BM_DriftMatch, kernel, 1);
  benchmark::RegisterBenchmark(("BM_DriftMatch/" + name + "_every_tenth").c_str(), BM_DriftMatch,
                               kernel, 10);
  benchmark::RegisterBenchmark(("BM_PairStates/" + name).c_str(), BM_PairStates, kernel);
  for (const size_t tags : {size_t{1}, size_t{3}, kMaxTestedTags}) {
    benchmark::RegisterBenchmark(
        ("BM_StatesWithTags/" + name + "_" + std::to_string(tags) + "_tags").c_str(),
        BM_StatesWithTags, kernel, tags, false);
  }
  if (kernel_picks_unsettled(kernel)) {
    benchmark::RegisterBenchmark(("BM_StatesWithTags/" + name + "_3_tags_table").c_str(),
                                 BM_StatesWithTags, kernel, 3, true);
  }
}

}  // namespace
}  // namespace tidlist::kernels

int main(int argc, char** argv) {
  using namespace tidlist::kernels;
  const std::vector<Kernel> kernels = tidlist::bench::take_kernel_choice(argc, argv);
  std::string ran;
  for (Kernel kernel : kernels) {
    register_kernel(kernel);
    ran += ran.empty() ? "" : ", ";
    ran += kernel_name(kernel);
  }
  if (kernels.size() == 1 && kernels.front() == best_kernel()) ran += " (the dispatch's choice)";
  benchmark::RegisterBenchmark("BM_OpensslSha1", BM_OpensslSha1);
  benchmark::AddCustomContext("kernel", ran);
  benchmark::AddCustomContext("dispatch", tidlist::bench::dispatch_summary());
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
