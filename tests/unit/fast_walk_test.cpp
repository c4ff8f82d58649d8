// The multi-core walk against the plain reference walk: same merged table,
// same found count, same progress and closing bytes, same number of
// date-times counted as visited.
#include "src/walk/fast_walk.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <new>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

#include "src/boot/date_time_walk.h"
#include "src/kernels/boot_kernel.h"
#include "src/reference/make_tid_list.h"
#include "src/text/texts.h"
#include "src/walk/progress_sink.h"
#include "tests/support/kernel_guard.h"
#include "tests/support/parameters.h"
#include "tests/support/shown_progress.h"
#include "tests/support/stdout_capture.h"

namespace {

using RNGLib::DateTime;
using RNGLib::DateTimeRange;
using RNGLib::Parameters;
using tidlist::kernels::DriftHashing;
using tidlist::walk::WalkOptions;

using tidlist::test_support::capture_stdout;
using tidlist::test_support::example_parameters;
using tidlist::test_support::random_parameters;

struct Outcome {
  tidlist::ResultTable table;
  std::string console;
  uint64_t visited = 0;         // date-times the progress counted
  unsigned threads_walked = 0;  // the fast walk's only
};

// The date-time part of a result line, without the No count.
std::string_view date_time_part(std::string_view line) {
  return line.substr(0, line.find(tidlist::texts::kNoPresses));
}

// Where the plain walk of `range` stopped once it found every TID: the
// position of the latest date-time of `table` (its two-digit fields compare
// as text). That date-time itself is not counted as visited.
uint64_t finishing_position(const tidlist::ResultTable& table, const DateTimeRange& range) {
  const std::string latest(
      date_time_part(*std::max_element(table.begin(), table.end(), [](auto& a, auto& b) {
        return date_time_part(a) < date_time_part(b);
      })));
  const tidlist::walk::WalkPlan plan(range);
  uint64_t position = 0;
  while (position < plan.size() &&
         date_time_part(tidlist::MakeTIDList::convert_result(plan.at(position), 0)) != latest) {
    ++position;
  }
  return position;
}

Outcome reference_walk(const Parameters& params, const DateTimeRange& range, unsigned limit) {
  Outcome outcome;
  uint32_t found_count = 0;
  outcome.console = capture_stdout([&] {
    tidlist::MakeTIDList builder;
    builder.params = params;
    builder.range = range;
    builder.no_count_limit = limit;
    tidlist::test_support::ShownProgress progress(0);
    outcome.table = builder(progress.sink());
    found_count = builder.found_count;
  });
  outcome.visited = found_count == tidlist::kTidCount ? finishing_position(outcome.table, range)
                                                      : tidlist::walk::WalkPlan(range).size();
  return outcome;
}

Outcome engine_walk(const Parameters& params, const DateTimeRange& range, WalkOptions options) {
  Outcome outcome;
  outcome.console = capture_stdout([&] {
    tidlist::test_support::ShownProgress progress(tidlist::walk::WalkPlan(range).size());
    tidlist::walk::WalkResult result =
        tidlist::walk::fast_walk(params, range, options, progress.sink());
    outcome.table = std::move(result.table);
    outcome.threads_walked = result.threads_walked;
    outcome.visited = progress.visited();
  });
  return outcome;
}

void expect_same(const Outcome& expected, const Outcome& actual, const std::string& what) {
  ASSERT_EQ(actual.table.size(), expected.table.size()) << what;
  size_t differing = 0;
  for (size_t tid = 0; tid < expected.table.size(); ++tid) {
    if (actual.table[tid] != expected.table[tid] && differing++ < 3) {
      ADD_FAILURE() << what << ": TID " << tid << " differs";
    }
  }
  EXPECT_EQ(differing, 0u) << what;
  EXPECT_EQ(actual.console.size(), expected.console.size()) << what;
  EXPECT_TRUE(actual.console == expected.console) << what << ": console bytes differ";
  // On a pipe the bytes after the last find do not show how far the walk was
  // counted; the live line's share done does.
  EXPECT_EQ(actual.visited, expected.visited) << what << ": date-times counted as visited";
}

struct RangeCase {
  const char* name;
  DateTimeRange range;
};

const RangeCase kRanges[] = {
    {"one day, one second", {{14, 12, 28, 0, 0, 9}, {14, 12, 28, 23, 59, 9}}},
    {"three seconds a minute over two days", {{0, 2, 27, 0, 0, 58}, {0, 2, 28, 23, 59, 60}}},
    {"a month of second 0", {{24, 2, 1, 0, 0, 0}, {24, 2, 28, 23, 59, 0}}},
    {"odd field ranges", {{99, 11, 30, 10, 5, 3}, {99, 12, 31, 13, 9, 7}}},
};

const char* name_of(DriftHashing drift_hashing) {
  switch (drift_hashing) {
    case DriftHashing::kAdaptive:
      return "adaptive";
    case DriftHashing::kEveryDateTime:
      return "every date-time";
    case DriftHashing::kOnlyWhereNeeded:
      return "only where needed";
  }
  return "?";
}

constexpr DriftHashing kDriftHashings[] = {DriftHashing::kAdaptive, DriftHashing::kEveryDateTime,
                                           DriftHashing::kOnlyWhereNeeded};

// Every way of choosing the drift messages: on short ranges few TIDs are
// settled, so the split path hashes the drift message of nearly every
// date-time, through the compacted blocks.
TEST(FastWalkTest, MatchesTheReferenceOnShortRanges) {
  const unsigned all = tidlist::walk::usable_cpus();
  std::mt19937 random(11);
  for (const RangeCase& c : kRanges) {
    for (unsigned limit : {0u, 9u}) {
      const Parameters params = limit == 0 ? example_parameters() : random_parameters(random);
      const Outcome expected = reference_walk(params, c.range, limit);
      for (unsigned threads : {1u, 2u, 7u, all}) {
        for (DriftHashing drift_hashing : kDriftHashings) {
          WalkOptions options;
          options.no_count_limit = limit;
          options.threads = threads;
          options.chunk_size = threads == 7 ? 1000 : 0;
          options.drift_hashing = drift_hashing;
          expect_same(expected, engine_walk(params, c.range, options),
                      std::string(c.name) + ", limit " + std::to_string(limit) + ", threads " +
                          std::to_string(threads) + ", " + name_of(drift_hashing));
        }
      }
    }
  }
}

// With equal Timer0 values every TID is found within a few months and the walk
// ends at the date-time that found the last one, wherever the chunks fall:
// chunks that other threads were walking then count neither finds nor visits.
TEST(FastWalkTest, EarlyFinishMatchesTheReference) {
  const Parameters params = tidlist::test_support::example_parameters_with_equal_timer0();
  const DateTimeRange range{{0, 1, 1, 0, 0, 0}, {99, 12, 31, 23, 59, 1}};
  for (unsigned limit : {0u, 9u}) {
    const Outcome expected = reference_walk(params, range, limit);
    for (unsigned threads : {1u, 3u, tidlist::walk::usable_cpus()}) {
      for (uint64_t chunk : {0ull, 4099ull}) {
        WalkOptions options;
        options.no_count_limit = limit;
        options.threads = threads;
        options.chunk_size = chunk;
        expect_same(expected, engine_walk(params, range, options),
                    "limit " + std::to_string(limit) + ", threads " + std::to_string(threads) +
                        ", chunk " + std::to_string(chunk));
      }
    }
  }
}

TEST(FastWalkTest, EveryKernelGivesTheSameWalk) {
  const Parameters params = example_parameters();
  const DateTimeRange range = kRanges[0].range;
  const Outcome expected = reference_walk(params, range, 9);
  const tidlist::test_support::KernelGuard guard;
  for (auto kernel : tidlist::kernels::kAllKernels) {
    if (!tidlist::kernels::kernel_supported(kernel)) continue;
    ASSERT_TRUE(tidlist::kernels::force_kernel(kernel));
    for (DriftHashing drift_hashing : kDriftHashings) {
      WalkOptions options;
      options.no_count_limit = 9;
      options.drift_hashing = drift_hashing;
      expect_same(
          expected, engine_walk(params, range, options),
          std::string(tidlist::kernels::kernel_name(kernel)) + ", " + name_of(drift_hashing));
    }
  }
}

// Long walks, where most TIDs are settled and most drift messages are
// skipped, against the walk that hashes every one (which the tests above hold
// to the reference): many threads with small chunks of odd sizes, so that
// threads keep finding TIDs at later positions before others finish earlier
// chunks, and one thread.
TEST(FastWalkTest, SkippedDriftMessagesChangeNothingOnLongWalks) {
  std::mt19937 random(12);
  const Parameters params = random_parameters(random);
  // Seconds 0-24 of every minute: 1.3 G date-times, after which about 95% of
  // the TIDs are found and two thirds of the date-times need no drift message.
  // The sanitizer build walks seconds 0-4, a fifth of that (about half the TIDs
  // settled by the end): the same paths, in minutes less.
#if defined(__SANITIZE_ADDRESS__)
  constexpr uint32_t kLastSecond = 4;
#else
  constexpr uint32_t kLastSecond = 24;
#endif
  const DateTimeRange range{{0, 1, 1, 0, 0, 0}, {99, 12, 31, 23, 59, kLastSecond}};
  WalkOptions every;
  every.no_count_limit = 9;
  every.drift_hashing = DriftHashing::kEveryDateTime;
  const Outcome expected = engine_walk(params, range, every);
  struct Case {
    DriftHashing drift_hashing;
    unsigned threads;
    uint64_t chunk_size;
  };
  const Case cases[] = {
      {DriftHashing::kAdaptive, 0, 0},
      {DriftHashing::kOnlyWhereNeeded, 16, 40'009},
  };
  for (const Case& c : cases) {
    WalkOptions options;
    options.no_count_limit = 9;
    options.drift_hashing = c.drift_hashing;
    options.threads = c.threads;
    options.chunk_size = c.chunk_size;
    expect_same(expected, engine_walk(params, range, options),
                std::string(name_of(c.drift_hashing)) + ", threads " + std::to_string(c.threads));
  }
}

// 64-bit FNV-1a of `bytes`, continuing from `hash`.
uint64_t fnv1a(std::string_view bytes, uint64_t hash = 0xCBF29CE484222325ull) {
  for (unsigned char byte : bytes) {
    hash ^= byte;
    hash *= 0x100000001B3ull;
  }
  return hash;
}

// Long walks that players run, against what the plain reference walk
// (MakeTIDList) gave for them, kept as checksums: FNV-1a of the merged lines,
// each followed by a line feed, and of the console bytes. The reference takes
// an hour or more a walk on one core; the fast walk takes seconds on all.
// Too slow for the sanitizer build, which runs the tests above.
TEST(FastWalkTest, LongWalksMatchTheReferenceChecksums) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "takes minutes under the sanitizers";
#endif
  struct Case {
    const char* name;
    uint32_t nazo_base;  // others as the example, but for VCount and Timer0 if nazo_base differs
    DateTimeRange range;
    unsigned limit;
    uint32_t found_count;
    size_t console_size;
    uint64_t console_checksum;
    uint64_t table_checksum;
    WalkOptions options;  // but for the limit
  };
  // Small chunks on several threads, the drift message skipped wherever it can be.
  WalkOptions small_chunks;
  small_chunks.threads = 7;
  small_chunks.chunk_size = 4099;
  small_chunks.drift_hashing = DriftHashing::kOnlyWhereNeeded;
  const Case cases[] = {
      {"seconds 10-39, limit 5",
       0xDAA66D13,
       {{0, 1, 1, 0, 0, 10}, {99, 12, 31, 23, 59, 39}},
       5,
       58432,
       749293,
       0xe207088e6d7132f5,
       0xe6e0348882f26368,
       small_chunks},
  };
  for (const Case& c : cases) {
    Parameters params = example_parameters();
    if (c.nazo_base != 0x02215F10) {
      params.nazo = RNGLib::nazo_from_base(c.nazo_base);
      params.vcount = 0x5F;
      params.timer0_frequent = 0xC68;
      params.timer0_shifted = 0xC69;
    }
    WalkOptions options = c.options;
    options.no_count_limit = c.limit;
    tidlist::walk::WalkResult result;
    const std::string console = capture_stdout([&] {
      tidlist::test_support::ShownProgress progress(tidlist::walk::WalkPlan(c.range).size());
      result = tidlist::walk::fast_walk(params, c.range, options, progress.sink());
    });
    uint64_t table_checksum = fnv1a("");
    for (const std::string& line : result.table)
      table_checksum = fnv1a(line + "\n", table_checksum);
    EXPECT_EQ(result.found_count, c.found_count) << c.name;
    EXPECT_EQ(console.size(), c.console_size) << c.name;
    EXPECT_EQ(fnv1a(console), c.console_checksum) << c.name;
    EXPECT_EQ(table_checksum, c.table_checksum) << c.name;
  }
}

// A thread that cannot be started leaves its chunks and its share of the
// table to the others: the walk is the same, only fewer threads walked it.
TEST(FastWalkTest, ThreadsThatCannotStartLoseNothing) {
  // Each case throws, for the n-th start the walk asks for (from 0), what
  // std::jthread throws when it cannot start a thread, or returns.
  const auto out_of_threads = [](unsigned) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  const auto every_other = [](unsigned start) {
    if (start % 2 == 1) throw std::system_error(std::make_error_code(std::errc::not_enough_memory));
  };
  const auto first_out_of_memory = [](unsigned start) {
    if (start == 0) throw std::bad_alloc();
  };
  struct Case {
    const char* name;
    std::function<void(unsigned start)> fail;
    unsigned threads_walked;  // of 7 planned
  };
  const Case cases[] = {
      {"every start succeeds", [](unsigned) {}, 7},
      {"no start succeeds", out_of_threads, 1},
      {"every other start fails", every_other, 4},
      {"the first start runs out of memory", first_out_of_memory, 6},
  };
  std::mt19937 random(5);
  const Parameters equal_timer0 = tidlist::test_support::example_parameters_with_equal_timer0();
  struct Walk {
    const char* name;
    Parameters params;
    DateTimeRange range;
  };
  const Walk walks[] = {
      {"short range", random_parameters(random), kRanges[1].range},
      {"early finish", equal_timer0, {{0, 1, 1, 0, 0, 0}, {99, 12, 31, 23, 59, 1}}},
  };
  for (const Walk& walk : walks) {
    const Outcome expected = reference_walk(walk.params, walk.range, 9);
    for (const Case& c : cases) {
      unsigned starts = 0;
      WalkOptions options;
      options.no_count_limit = 9;
      options.threads = 7;
      options.chunk_size = 1000;
      options.start_thread = [&](std::function<void()> body) {
        c.fail(starts++);
        return std::jthread(std::move(body));
      };
      const Outcome actual = engine_walk(walk.params, walk.range, options);
      const std::string what = std::string(walk.name) + ", " + c.name;
      expect_same(expected, actual, what);
      EXPECT_EQ(starts, 6u) << what;
      EXPECT_EQ(actual.threads_walked, c.threads_walked) << what;
    }
  }
}

TEST(WalkPlanTest, CountsAndOrder) {
  struct Case {
    DateTimeRange range;
    uint64_t size;
    DateTime last;
  };
  const Case cases[] = {
      // The stop mark 2099-12-31 23:59:00 is never visited.
      {{{0, 1, 1, 0, 0, 0}, {99, 12, 31, 23, 59, 0}}, 52'560'000ull - 1, {99, 12, 31, 23, 58, 0}},
      {{{0, 1, 1, 0, 0, 0}, {99, 12, 31, 23, 59, 2}},
       52'560'000ull * 3 - 1,
       {99, 12, 31, 23, 59, 1}},
      {{{5, 3, 10, 1, 2, 3}, {5, 3, 10, 1, 2, 3}}, 0, {}},
  };
  for (const Case& c : cases) {
    const tidlist::walk::WalkPlan plan(c.range);
    EXPECT_EQ(plan.size(), c.size);
    if (c.size > 0) {
      EXPECT_EQ(plan.at(c.size - 1), c.last);
    }
  }
  // The plan visits exactly what the odometer visits, in its order.
  const DateTimeRange range{{0, 1, 30, 22, 58, 58}, {0, 3, 31, 23, 59, 59}};
  const tidlist::walk::WalkPlan plan(range);
  DateTime current = range.begin;
  uint64_t index = 0;
  while (!(current == range.end)) {
    ASSERT_LT(index, plan.size());
    ASSERT_EQ(plan.at(index), current) << index;
    ASSERT_FALSE(current.month == 2 && current.day == 29);
    tidlist::advance_date_time(current, range);
    ++index;
  }
  EXPECT_EQ(index, plan.size());
}

}  // namespace
