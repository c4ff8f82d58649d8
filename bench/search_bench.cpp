// The search's hashing rate per boot message beside the ID list walk's.
//
// Both hash the same date-times with the same two Timer0 values, back to back
// in each round, so that a slow moment of the shared host falls on one pair
// of figures, not on one side: the list walk with the drift message of every
// date-time hashed (DriftHashing::kEveryDateTime, two messages a date-time),
// then the search for three IDs (two messages a date-time). Prints each
// round's boot messages per second and the ratio, then the medians, on all
// usable cores and on one thread; beside them the rate of a search over four
// Timer0 values (c78-c7b), which hashes each message alone and checks its
// TIDs itself.
//
//   search_bench [rounds] [--months N]
//
//   rounds    rounds per thread count (default 9)
//   --months  months of 2021 each walk covers, from January, at seconds 0-59
//             (default 2; 86,400 date-times a day)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

}  // namespace

int main(int argc, char** argv) {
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

  std::printf("kernel %s, %u months at seconds 0-59, No limit 9: %.0f boot messages a walk\n",
              tidlist::kernels::kernel_name(tidlist::kernels::active_kernel()), months, messages);
  const unsigned all = tidlist::walk::usable_cpus();
  for (const unsigned threads : {all, 1u}) {
    std::vector<double> list_rates, search_rates, ratios, range_rates;
    for (unsigned round = 0; round < rounds; ++round) {
      Quiet quiet;
      tidlist::ProgressSink progress(quiet);
      tidlist::walk::WalkOptions options;
      options.no_count_limit = 9;
      options.threads = threads;
      options.drift_hashing = tidlist::kernels::DriftHashing::kEveryDateTime;
      Clock::time_point start = Clock::now();
      const tidlist::walk::WalkResult list =
          tidlist::walk::fast_walk(params, range, options, progress);
      const double list_rate = list_messages / seconds_since(start);
      if (list.found_count == 65536) {
        std::fprintf(stderr, "the list walk finished early: its rate would not count\n");
        return 1;
      }
      tidlist::search::SearchRun run;
      run.threads = threads;
      start = Clock::now();
      const tidlist::search::SearchResult found = tidlist::search::run_search(params, query, run);
      const double search_rate = static_cast<double>(found.messages_hashed) / seconds_since(start);
      tidlist::search::SearchQuery four = query;
      four.timer0_values = {0xC78, 0xC79, 0xC7A, 0xC7B};
      start = Clock::now();
      const tidlist::search::SearchResult range_found =
          tidlist::search::run_search(params, four, run);
      const double range_rate =
          static_cast<double>(range_found.messages_hashed) / seconds_since(start);
      list_rates.push_back(list_rate);
      search_rates.push_back(search_rate);
      ratios.push_back(search_rate / list_rate);
      range_rates.push_back(range_rate);
      std::printf(
          "%2u threads round %u: list %.1f M/s, search %.1f M/s, ratio %.3f; c78-c7b %.1f M/s\n",
          threads, round, list_rate / 1e6, search_rate / 1e6, search_rate / list_rate,
          range_rate / 1e6);
      std::fflush(stdout);
    }
    std::printf(
        "%2u threads median: list %.1f M messages/s, search %.1f M messages/s, ratio %.3f; "
        "c78-c7b %.1f M messages/s\n",
        threads, median(list_rates) / 1e6, median(search_rates) / 1e6, median(ratios),
        median(range_rates) / 1e6);
  }
  return 0;
}
