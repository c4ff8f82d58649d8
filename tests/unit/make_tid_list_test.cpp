/*
 * Drives MakeTIDList, which walks a range of date-times and keeps, for each 16-bit TID, a result
 * line naming a date-time and No count that give it. The tests go from the seed of a single boot,
 * through single date-times and short ranges, to a walk that fills the whole table. Ranges go
 * through run_quietly(), which captures the printed progress and hands back the merged table,
 * while the four working tables are read from the list afterwards. Expected values are fixed
 * numbers for one example boot, or come from model(), which recomputes the tables with
 * boot_state() and lcg_next().
 */
#include "src/reference/make_tid_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rnglib/lcg.h"
#include "src/boot/boot_state.h"
#include "src/boot/date_time_walk.h"
#include "src/results/result_line.h"
#include "tests/support/parameters.h"
#include "tests/support/shown_progress.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/text.h"
#include "tests/support/walk_output.h"

namespace tidlist {
namespace {

using RNGLib::DateTime;
using RNGLib::DateTimeRange;

using test_support::closing_lines;
using test_support::example_parameters;
using test_support::progress_line;

// Result lines are held in CP932, so a UTF-8 literal has to be converted before it can be compared
// with one.
std::string cp932(const std::string& utf8) { return test_support::utf8_to_cp932(utf8); }

// With both Timer0 values alike, the two passes run through the same states, so every candidate
// counts as found under both.
RNGLib::Parameters equal_timer0_params() {
  return test_support::example_parameters_with_equal_timer0();
}

constexpr DateTime kExampleTime{14, 12, 28, 13, 5, 9};

// A range that visits only `when`.
DateTimeRange single(const DateTime& when) {
  // The end of a range is a stop mark that is not visited itself: 13:05:09 gives the end 13:05:10
  // and one visit.
  DateTime end = when;
  ++end.second;
  return {when, end};
}

// Runs `list` with its output captured; returns the output.
std::string run_quietly(MakeTIDList& list, ResultTable* merged = nullptr) {
  return test_support::capture_stdout([&] {
    // The progress object is made inside the capture and its sink is what the list reports to, so
    // the progress lines land in the returned text.
    test_support::ShownProgress progress(0);
    ResultTable table = list(progress.sink());
    if (merged != nullptr) *merged = std::move(table);
  });
}

// The date-time and No count a 39-byte result line names.
struct ParsedLine {
  DateTime when;
  unsigned n;
};

// Each kanji and kana takes two bytes in CP932, so the month starts at byte 4 and the day at byte
// 8; the comma and blank after the day put the hour at byte 14. Four kana fill bytes 28 to 35, and
// the No count follows as a single digit at byte 36, so this reads counts 0 to 9 only. The line
// must have at least 37 bytes.
ParsedLine parse_line(const std::string& line) {
  auto two = [&](std::size_t at) {
    return static_cast<uint32_t>((line[at] - '0') * 10 + (line[at + 1] - '0'));
  };
  return {{two(0), two(4), two(8), two(14), two(18), two(22)},
          static_cast<unsigned>(line[36] - '0')};
}

TEST(MakeTIDListTest, ExampleBootSeedsOfBothPasses) {
  MakeTIDList list;
  list.params = example_parameters();
  list.params.date_time = kExampleTime;

  struct Pass {
    uint32_t timer0;
    uint64_t offset;
    uint64_t state;
    std::array<uint16_t, 10> tids;
  };
  // The two passes share no TID at the same position n, which is why this date-time gives no entry
  // for both Timer0 values in the fallback test below.
  const Pass passes[] = {
      {0xC7A,
       30,
       0x914F25BCE8C91AA2ull,
       {9659, 43200, 56606, 16317, 1334, 17540, 54900, 45614, 35330, 15694}},
      {0xC79,
       34,
       0xD18F50E2ADE48FB7ull,
       {20705, 30353, 24415, 42323, 12126, 60081, 35425, 4154, 55849, 17916}},
  };
  for (const Pass& pass : passes) {
    // One list serves both calls, so boot_seed() has to replace what the call before left: the
    // offset reads 30 after 0xC7A and 34 after 0xC79.
    uint64_t state = list.boot_seed(pass.timer0);
    EXPECT_EQ(list.params.timer0, pass.timer0);
    EXPECT_EQ(list.calc_offset.get_offset(), pass.offset);
    EXPECT_EQ(state, pass.state);
    EXPECT_EQ(state, boot_state(list.params, pass.timer0, list.params.date_time));
    for (unsigned n = 0; n < 10; ++n) {
      // The TID is taken before the state moves on, so the seeded state itself is n = 0 and n = 9
      // lies nine steps later.
      EXPECT_EQ(tid_of_state(state), pass.tids[n]) << "Timer0 " << pass.timer0 << " n " << n;
      state = RNGLib::lcg_next(state);
    }
  }
}

TEST(MakeTIDListTest, CalcPseedStepsOnceThenRunsBootOffset) {
  MakeTIDList list;
  // The result is the state that the test above expects for Timer0 0xC79, and the offset of 34
  // agrees with it too. Here the calculation is entered one stage later, with a 64-bit value
  // instead of the boot parameters.
  EXPECT_EQ(list.calc_pseed(0x66D3D3B8A20C12E2ull), 0xD18F50E2ADE48FB7ull);
  EXPECT_EQ(list.calc_offset.get_offset(), 34u);
}

TEST(MakeTIDListTest, ExampleDateTimeGivesOnlyTheFallbackEntry) {
  // The No limit is inclusive: 9 gives the ten candidates n = 0 to 9, the same ten TIDs per pass
  // as listed above.
  MakeTIDList list(example_parameters(), single(kExampleTime), 9);
  ResultTable merged;
  const std::string output = run_quietly(list, &merged);

  const std::string line = cp932("14年12月28日, 13時05分09秒, いいえを0回");
  EXPECT_EQ(list.found_count, 0u);
  for (uint32_t tid = 0; tid < kTidCount; ++tid) {
    ASSERT_FALSE(list.found_both[tid]) << tid;
    ASSERT_EQ(list.found_frequent[tid] != 0, tid == 20705) << tid;
  }
  EXPECT_EQ(list.result_frequent[20705], line);
  ASSERT_EQ(merged.size(), kTidCount);
  EXPECT_EQ(merged[20705], line);
  EXPECT_EQ(merged[30353], no_entry_line()) << "seen at n = 1 under the frequent Timer0 only";
  EXPECT_EQ(merged[9659], no_entry_line()) << "seen under the drift Timer0 only";
  EXPECT_EQ(output, progress_line(0) + closing_lines(0));
}

// With no TID found under both Timer0 values, a progress line follows every
// date-time visited, and each gives its fallback entry. With the lower second
// above the upper the stop mark is never met, and the walk ends once each
// date-time with the lower second was visited.
TEST(MakeTIDListTest, EachDateTimeVisitedGivesAProgressLineAndAFallbackEntry) {
  struct Case {
    const char* name;
    DateTimeRange range;
    std::vector<DateTime> visits;
  };
  // In the second case the second stays 5 while the minute runs through 57, 58 and 59. The end
  // 13:59:02 needs a second of 2, which does not come up.
  const Case cases[] = {
      {"seconds 0 to 3",
       {{14, 12, 28, 13, 5, 0}, {14, 12, 28, 13, 5, 3}},
       {{14, 12, 28, 13, 5, 0}, {14, 12, 28, 13, 5, 1}, {14, 12, 28, 13, 5, 2}}},
      {"an unreachable stop mark",
       {{14, 12, 28, 13, 57, 5}, {14, 12, 28, 13, 59, 2}},
       {{14, 12, 28, 13, 57, 5}, {14, 12, 28, 13, 58, 5}, {14, 12, 28, 13, 59, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeTIDList list(example_parameters(), c.range, 0);
    const std::string output = run_quietly(list);
    // The output expected below has a count of 0 in each line, so it holds only if nothing was
    // found. That is settled first.
    ASSERT_EQ(list.found_count, 0u);
    EXPECT_EQ(output, test_support::repeated(progress_line(0), c.visits.size()) + closing_lines(0));
    std::vector<std::string> fallback_lines;
    for (uint32_t tid = 0; tid < kTidCount; ++tid) {
      if (list.found_frequent[tid]) fallback_lines.push_back(list.result_frequent[tid]);
    }
    // The lines were gathered in TID order. Their fields have a fixed width and run from year to
    // second, so sorting the text gives time order, the order of the visits. Two visits with the
    // same TID would leave only one line and fail the comparison.
    std::sort(fallback_lines.begin(), fallback_lines.end());
    std::vector<std::string> expected;
    for (const DateTime& when : c.visits) expected.push_back(MakeTIDList::convert_result(when, 0));
    EXPECT_EQ(fallback_lines, expected);
  }
}

TEST(MakeTIDListTest, EmptyRangePrintsOnlyClosingLines) {
  // Begin equals end, so the stop mark is met before the first visit.
  const DateTimeRange range{kExampleTime, kExampleTime};
  MakeTIDList list(example_parameters(), range, 9);
  ResultTable merged;
  EXPECT_EQ(run_quietly(list, &merged), closing_lines(0));
  ASSERT_EQ(merged.size(), kTidCount);
  for (const std::string& entry : merged) ASSERT_EQ(entry, no_entry_line());
}

// An independent model of the four tables: the date-times are listed by the
// odometer, each pass's state comes from boot_state().
struct Tables {
  ResultTable both = ResultTable(kTidCount);
  std::vector<uint8_t> found_both = std::vector<uint8_t>(kTidCount, 0);
  ResultTable frequent = ResultTable(kTidCount);
  std::vector<uint8_t> found_frequent = std::vector<uint8_t>(kTidCount, 0);
  uint32_t found_count = 0;
  uint32_t repeated = 0;  // candidates that met an already filled slot

  // The merged table: the both-Timer0 entry, else the fallback, else the filler.
  ResultTable merged() const {
    ResultTable table(kTidCount);
    for (uint32_t tid = 0; tid < kTidCount; ++tid) {
      table[tid] = found_both[tid]       ? both[tid]
                   : found_frequent[tid] ? frequent[tid]
                                         : no_entry_line();
    }
    return table;
  }
};

Tables model(RNGLib::Parameters params, const DateTimeRange& range, unsigned limit) {
  Tables tables;
  DateTime current = range.begin;
  // The loop has no early stop for a full table, so it agrees with the list only on ranges too
  // short to fill it. Three hours of ten seconds per minute are at most 1800 date-times with ten
  // candidates each, 18000 against 65536 slots.
  while (!(current == range.end)) {
    // Both states belong to the same date-time and step together at the foot of the inner loop. A
    // match therefore means the same TID at the same n, not merely somewhere in both passes.
    uint64_t drift = boot_state(params, params.timer0_shifted, current);
    uint64_t frequent = boot_state(params, params.timer0_frequent, current);
    for (unsigned n = 0; n <= limit; ++n) {
      const uint16_t tid = tid_of_state(frequent);
      if (tid_of_state(drift) == tid) {
        // Candidates come in the order of the walk and then of n, so the slot keeps the first
        // date-time visited and, within it, the smallest n.
        if (tables.found_both[tid]) {
          ++tables.repeated;
        } else {
          tables.found_both[tid] = 1;
          tables.both[tid] = MakeTIDList::convert_result(current, n);
          ++tables.found_count;
        }
      }
      // The fallback is recorded even when the TID has just matched under both values, so a single
      // candidate can add two to `repeated`.
      if (n == 0) {
        if (tables.found_frequent[tid]) {
          ++tables.repeated;
        } else {
          tables.found_frequent[tid] = 1;
          tables.frequent[tid] = MakeTIDList::convert_result(current, 0);
        }
      }
      drift = RNGLib::lcg_next(drift);
      frequent = RNGLib::lcg_next(frequent);
    }
    // A false return ends the walks that never meet the stop mark.
    if (!advance_date_time(current, range)) break;
  }
  return tables;
}

TEST(MakeTIDListTest, TablesMatchModelOnShortRanges) {
  struct Case {
    const char* name;
    RNGLib::Parameters params;
    DateTimeRange range;
    unsigned limit;
  };
  // In the last case the two pairs of tables come out alike: with No limit 0 and equal Timer0
  // values, each candidate enters both.
  const Case cases[] = {
      {"two Timer0 values, three hours of seconds 0..9",
       example_parameters(),
       {{14, 12, 28, 10, 0, 0}, {14, 12, 28, 12, 59, 9}},
       9},
      {"equal Timer0, seconds 10..12 over two hours",
       equal_timer0_params(),
       {{0, 1, 1, 0, 0, 10}, {0, 1, 1, 1, 59, 12}},
       9},
      {"equal Timer0, No limit 0, two days of two months",
       equal_timer0_params(),
       {{3, 1, 1, 0, 50, 0}, {3, 2, 2, 23, 59, 1}},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeTIDList list(c.params, c.range, c.limit);
    ResultTable merged;
    run_quietly(list, &merged);
    const Tables expected = model(c.params, c.range, c.limit);
    // Repeated candidates show the first-candidate rule was exercised.
    EXPECT_GT(expected.repeated, 0u);
    EXPECT_EQ(list.found_count, expected.found_count);
    EXPECT_EQ(list.found_both, expected.found_both);
    EXPECT_EQ(list.result_both, expected.both);
    EXPECT_EQ(list.found_frequent, expected.found_frequent);
    EXPECT_EQ(list.result_frequent, expected.frequent);
    EXPECT_EQ(merged, expected.merged());
  }
}

// Under two Timer0 values, a TID that the frequent one gives only at n >= 1
// gets no entry, while every n = 0 TID has its fallback line.
TEST(MakeTIDListTest, FallbackTakesOnlyNoCountZero) {
  const DateTimeRange range{{14, 12, 28, 13, 5, 0}, {14, 12, 28, 13, 5, 59}};
  RNGLib::Parameters params = example_parameters();
  MakeTIDList list(params, range, 9);
  ResultTable merged;
  run_quietly(list, &merged);

  // TIDs of the frequent Timer0, marked by whether they come at n = 0 or later. A TID may be
  // marked in both, and then n = 0 decides.
  std::vector<uint8_t> at_zero(kTidCount, 0);
  std::vector<uint8_t> later(kTidCount, 0);
  // Seconds 0 to 58 are the visits of the range; 59 is its stop mark.
  for (uint32_t second = 0; second < 59; ++second) {
    uint64_t state = boot_state(params, params.timer0_frequent, {14, 12, 28, 13, 5, second});
    at_zero[tid_of_state(state)] = 1;
    for (int n = 1; n <= 9; ++n) {
      state = RNGLib::lcg_next(state);
      later[tid_of_state(state)] = 1;
    }
  }
  unsigned only_later = 0;
  for (uint32_t tid = 0; tid < kTidCount; ++tid) {
    // An entry found under both values may carry any n from 0 to 9, so it tells nothing about the
    // fallback.
    if (list.found_both[tid]) continue;
    if (at_zero[tid]) {
      ASSERT_EQ(parse_line(merged[tid]).n, 0u) << tid;
    } else {
      ASSERT_EQ(merged[tid], no_entry_line()) << tid;
      // later[] holds 0 or 1, so a TID met several times counts once. 59 date-times with nine
      // later candidates give at most 531, and the bound of 400 shows that the rule was met by
      // many TIDs.
      only_later += later[tid];
    }
  }
  EXPECT_GT(only_later, 400u);
}

// The tables and the count are members and outlive a run. Flags left set would leave the second
// run no free slot for the same TIDs, and a count left over would show in its progress lines.
TEST(MakeTIDListTest, SecondRunStartsAfresh) {
  const DateTimeRange range{{0, 1, 1, 0, 0, 0}, {0, 1, 1, 0, 3, 0}};
  MakeTIDList list(equal_timer0_params(), range, 9);
  ResultTable first;
  ResultTable second;
  const std::string first_output = run_quietly(list, &first);
  const uint32_t first_count = list.found_count;
  const std::string second_output = run_quietly(list, &second);
  EXPECT_GT(first_count, 0u);
  EXPECT_EQ(list.found_count, first_count);
  EXPECT_EQ(second, first);
  EXPECT_EQ(second_output, first_output);
}

// With one Timer0 value every TID matches at its first occurrence, and the walk
// ends as soon as all 65536 have an entry, without a progress line for 65536.
TEST(MakeTIDListTest, EqualTimer0FinishesEarly) {
  // Half a year of minutes; all TIDs are found within its first three months.
  const DateTimeRange range{{0, 1, 1, 0, 0, 0}, {0, 6, 30, 23, 59, 0}};
  MakeTIDList list(equal_timer0_params(), range, 9);
  ResultTable merged;
  const std::string output = run_quietly(list, &merged);

  ASSERT_EQ(list.found_count, kTidCount);
  EXPECT_LE(list.params.date_time.month, 3u) << "stopped long before the end of the range";
  const std::string closing = closing_lines(kTidCount);
  // With a shorter output the difference of the sizes would wrap around and substr() would throw.
  ASSERT_GE(output.size(), closing.size());
  EXPECT_EQ(output.substr(output.size() - closing.size()), closing);
  // Progress lines before the closing are multiples of 10000 below 65536.
  const std::optional<std::vector<uint32_t>> counts =
      test_support::progress_counts(output.substr(0, output.size() - closing.size()));
  ASSERT_TRUE(counts.has_value()) << output.substr(0, 40);
  for (const uint32_t count : *counts) {
    EXPECT_EQ(count % 10000, 0u) << count;
    EXPECT_LT(count, kTidCount);
  }

  // Every entry names a date-time and No count that really give its TID, and
  // the last date-time visited filled the last entries.
  const RNGLib::Parameters params = equal_timer0_params();
  // The walk leaves the date-time it stands at in params. As it stops once the table is full, at
  // least one entry has to name that moment; a walk that went one date-time too far would stand at
  // a moment that filled nothing.
  const DateTime last_visited = list.params.date_time;
  bool last_visited_filled = false;
  for (uint32_t tid = 0; tid < kTidCount; ++tid) {
    ASSERT_TRUE(list.found_both[tid]) << tid;
    ASSERT_EQ(merged[tid], list.result_both[tid]) << tid;
    // parse_line() reads up to byte 36, so the length is settled before the call.
    ASSERT_EQ(merged[tid].size(), kResultLineLength) << tid;
    const ParsedLine parsed = parse_line(merged[tid]);
    // The line is checked by going back from it: its date-time gives the boot state, n generator
    // steps lead on from there, and the state reached must yield the slot's own index.
    ASSERT_EQ(tid_of_state(RNGLib::lcg_advance(
                  boot_state(params, params.timer0_frequent, parsed.when), parsed.n)),
              tid)
        << tid;
    last_visited_filled |= parsed.when == last_visited;
  }
  EXPECT_TRUE(last_visited_filled);
}

// The tables can be filled by hand and merged without a run. Slot 1 has both kinds of entry, slot
// 2 only the fallback, and slots 0 and 65535, the ends of the table, have neither.
TEST(MakeTIDListTest, MergePrefersBothThenFallbackThenFiller) {
  MakeTIDList list;
  list.found_both[1] = 1;
  list.result_both[1] = "both-1";
  list.found_frequent[1] = 1;
  list.result_frequent[1] = "frequent-1";
  list.found_frequent[2] = 1;
  list.result_frequent[2] = "frequent-2";
  const ResultTable merged = list.marge_result();
  ASSERT_EQ(merged.size(), kTidCount);
  EXPECT_EQ(merged[1], "both-1");
  EXPECT_EQ(merged[2], "frequent-2");
  EXPECT_EQ(merged[0], no_entry_line());
  EXPECT_EQ(merged[65535], no_entry_line());
}

// All four tables have their full size before a run, so every 16-bit TID is a valid index at once.
// The merge test above writes to them on that basis.
TEST(MakeTIDListTest, NewBuilderIsEmpty) {
  const MakeTIDList list;
  ASSERT_EQ(list.result_both.size(), kTidCount);
  ASSERT_EQ(list.found_both.size(), kTidCount);
  ASSERT_EQ(list.result_frequent.size(), kTidCount);
  ASSERT_EQ(list.found_frequent.size(), kTidCount);
  EXPECT_EQ(list.found_count, 0u);
  for (uint32_t tid = 0; tid < kTidCount; ++tid) {
    ASSERT_TRUE(list.result_both[tid].empty() && list.result_frequent[tid].empty());
    ASSERT_FALSE(list.found_both[tid] || list.found_frequent[tid]);
  }
}

}  // namespace
}  // namespace tidlist
