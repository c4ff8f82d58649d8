// The search's hashing rate per boot message beside the ID list walk's.
//
// Each round hashes the same date-times with the list walk, the drift message
// of every date-time hashed (DriftHashing::kEveryDateTime, two messages a
// date-time, Timer0 values c79 and c7a), then searches for three IDs
// (`tidlist find`) with those two values, with four (c78-c7b), with one (c7a)
// and with the two and single-value entries kept (--single 100), back to
// back, so that a slow moment of the shared host falls on one round, not on
// one side. Prints each round's boot messages per second of each and each
// search's ratio to the list walk, then the medians, on all usable cores and
// on one thread.
//
//   search_bench [rounds] [--months N] [--kernel NAME]
//
//   rounds    rounds per thread count (default 9)
//   --months  months of 2021 each walk covers, from January, at seconds 0-59
//             (default 2; 86,400 date-times a day)
//   --kernel  see kernel_choice.h
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/kernel_choice.h"
#include "src/kernels/boot_kernel.h"
#include "src/search/search.h"
#include "src/walk/fast_walk.h"
#include "tests/support/parameters.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Quiet {
  void after_date_times(uint64_t, uint32_t) {}
  void finish(uint32_t) {}
};

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// A search of the bench: what it changes in the two-value query.
struct SearchCase {
  const char* name;
  std::vector<uint32_t> timer0_values;  // empty: the list's two
  size_t single_cap = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const std::vector<tidlist::kernels::Kernel> kernels =
      tidlist::bench::take_kernel_choice(argc, argv);
  unsigned rounds = 9;
  unsigned months = 2;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--months") == 0 && i + 1 < argc) {
      months = std::clamp(static_cast<unsigned>(std::atoi(argv[++i])), 1u, 12u);
    } else {
      rounds = static_cast<unsigned>(std::atoi(argv[i]));
    }
  }
  const RNGLib::Parameters params = tidlist::test_support::example_parameters();
  // Whole months of a year without 29 February (the list's odometer and the
  // search's calendar then walk the same days), seconds 0-59: a range the
  // list walk cannot finish early (about one ID in 70 gets a both-Timer0
  // entry a month).
  const RNGLib::DateTimeRange range{{21, 1, 1, 0, 0, 0}, {21, months, 31, 23, 59, 59}};
  // Two messages a date-time (the range's end is a stop mark, not visited).
  const double list_messages = 2.0 * static_cast<double>(tidlist::walk::date_times_in(range));
  tidlist::search::SearchQuery query;
  query.first_day = {21, 1, 1, 0, 0, 0};
  query.last_day = {21, months, tidlist::search::calendar_days_in_month(21, months), 0, 0, 0};
  query.timer0_values = {params.timer0_frequent, params.timer0_shifted};
  query.no_count_limit = 9;
  query.tids = {12345, 54321, 777};
  const double messages = static_cast<double>(tidlist::search::search_messages(query));
  const SearchCase searches[] = {
      {"c79+c7a", {}, 0},
      {"c78-c7b", {0xC78, 0xC79, 0xC7A, 0xC7B}, 0},
      {"c7a alone", {0xC7A}, 0},
      {"c79+c7a --single 100", {}, 100},
  };
  constexpr size_t kSearches = std::size(searches);

  for (const tidlist::kernels::Kernel kernel : kernels) {
    tidlist::bench::use_kernel(kernel);
    std::printf(
        "kernel %s, %u months at seconds 0-59, No limit 9, IDs 12345 54321 777: %.0f "
        "messages a walk with two Timer0 values\n",
        tidlist::kernels::kernel_name(kernel), months, messages);
    const unsigned all = tidlist::walk::usable_cpus();
    for (const unsigned threads : {all, 1u}) {
      std::vector<double> list_rates;
      std::vector<std::vector<double>> rates(kSearches), ratios(kSearches);
      for (unsigned round = 0; round < rounds; ++round) {
        Quiet quiet;
        tidlist::ProgressSink progress(quiet);
        tidlist::walk::WalkOptions options;
        options.no_count_limit = 9;
        options.threads = threads;
        options.drift_hashing = tidlist::kernels::DriftHashing::kEveryDateTime;
        const Clock::time_point start = Clock::now();
        const tidlist::walk::WalkResult list =
            tidlist::walk::fast_walk(params, range, options, progress);
        const double list_rate = list_messages / seconds_since(start);
        if (list.found_count == 65536) {
          std::fprintf(stderr, "the list walk finished early: its rate would not count\n");
          return 1;
        }
        list_rates.push_back(list_rate);
        std::printf("%2u threads round %u: list %.1f M/s", threads, round, list_rate / 1e6);
        for (size_t k = 0; k < kSearches; ++k) {
          tidlist::search::SearchQuery asked = query;
          if (!searches[k].timer0_values.empty()) asked.timer0_values = searches[k].timer0_values;
          asked.single_cap = searches[k].single_cap;
          tidlist::search::SearchRun run;
          run.threads = threads;
          const Clock::time_point search_start = Clock::now();
          const tidlist::search::SearchResult found =
              tidlist::search::run_search(params, asked, run);
          const double rate =
              static_cast<double>(found.messages_hashed) / seconds_since(search_start);
          rates[k].push_back(rate);
          ratios[k].push_back(rate / list_rate);
          std::printf("; %s %.1f M/s (%.3f)", searches[k].name, rate / 1e6, rate / list_rate);
        }
        std::printf("\n");
        std::fflush(stdout);
      }
      std::printf("%2u threads median: list %.1f M messages/s", threads, median(list_rates) / 1e6);
      for (size_t k = 0; k < kSearches; ++k) {
        std::printf("; %s %.1f M/s, ratio %.3f", searches[k].name, median(rates[k]) / 1e6,
                    median(ratios[k]));
      }
      std::printf("\n");
    }
  }
  return 0;
}
