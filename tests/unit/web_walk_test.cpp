// The page's walk: chunks walked by several walkers, in any order, and merged
// in walk order give the plain walk's table byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "src/boot/date_time_walk.h"
#include "src/reference/make_tid_list.h"
#include "src/results/result_line.h"
#include "src/walk/progress_sink.h"
#include "src/walk/walk_plan.h"
#include "src/web/chunk_walk.h"
#include "tests/support/kernel_guard.h"
#include "tests/support/parameters.h"
#include "tests/support/result_files.h"

namespace tidlist {
namespace {

using test_support::example_parameters;
using test_support::example_parameters_with_equal_timer0;

struct Report {
  uint64_t chunk;
  std::vector<uint32_t> words;
};

// Walks positions [0, end) in chunks of `chunk_size`, chunk k by walker k % walkers, and
// merges the reports in walk order, though they are made in another order (the walkers
// take turns from the last one). As the page does, each walker is handed the entries
// merged since its last chunk with its next one, and the walk stops once the merger has
// finished.
web::ListMerger walk_in_pieces(const RNGLib::Parameters& params, uint32_t lower, uint32_t upper,
                               unsigned limit, uint64_t end, uint64_t chunk_size,
                               unsigned walkers) {
  const ListRecord record = make_list_record(params, params.timer0_shifted, lower, upper, limit);
  std::vector<web::ChunkWalker> walking;
  for (unsigned w = 0; w < walkers; ++w) walking.emplace_back(record);
  std::vector<size_t> settled(walkers);
  web::ListMerger merger(lower, upper);
  const uint64_t chunks = (end + chunk_size - 1) / chunk_size;
  for (uint64_t round = 0; round * walkers < chunks && !merger.finished(); ++round) {
    std::vector<Report> reports;
    for (unsigned w = walkers; w-- > 0;) {
      const uint64_t chunk = round * walkers + w;
      if (chunk >= chunks) continue;
      walking[w].settle(merger.found().subspan(settled[w]));
      settled[w] = merger.found().size();
      const std::span<const uint32_t> report =
          walking[w].walk(chunk * chunk_size, std::min(end, (chunk + 1) * chunk_size));
      reports.push_back({chunk, {report.begin(), report.end()}});
    }
    std::sort(reports.begin(), reports.end(),
              [](const Report& a, const Report& b) { return a.chunk < b.chunk; });
    for (const Report& report : reports) merger.add(report.words);
  }
  return merger;
}

// Progress that goes nowhere.
struct Unshown {
  void after_date_times(uint64_t, uint32_t) {}
  void finish(uint32_t) {}
};

ResultTable reference_table(const RNGLib::Parameters& params, const RNGLib::DateTimeRange& range,
                            unsigned limit, uint32_t* found_count) {
  MakeTIDList list(params, range, limit);
  Unshown unshown;
  ProgressSink progress(unshown);
  ResultTable table = list(progress);
  *found_count = list.found_count;
  return table;
}

// The page walks the walk's own plan of the console tool's range.
TEST(WebWalkTest, WalksThePlanOfTheConsoleRange) {
  const uint32_t seconds[][2] = {{0, 0}, {10, 12}, {0, 59}};
  for (const auto& [lower, upper] : seconds) {
    const walk::WalkPlan plan({{0, 1, 1, 0, 0, lower}, {99, 12, 31, 23, 59, upper}});
    const ListRecord record = make_list_record(example_parameters(), 0xC7A, lower, upper, 9);
    EXPECT_EQ(web::ChunkWalker(record).size(), plan.size());
    EXPECT_EQ(web::ListMerger(lower, upper).size(), plan.size());
  }
}

struct PieceCase {
  const char* name;
  bool equal_timer0;
  uint32_t lower;
  uint32_t upper;
  unsigned limit;
  uint32_t days;  // the century's first days; 0: the whole century
  uint64_t chunk_size;
  unsigned walkers;
  // The portable kernel, whose drift policy hashes the drift message only where it may
  // still matter; else the dispatch's choice.
  bool portable_kernel = false;
};

class WebWalkTest : public testing::TestWithParam<PieceCase> {};

TEST_P(WebWalkTest, MergedChunksGiveThePlainWalksTable) {
  const PieceCase& c = GetParam();
  const test_support::KernelGuard guard;
  if (c.portable_kernel) {
    ASSERT_TRUE(kernels::force_kernel(kernels::Kernel::kPortable));
  }
  const RNGLib::Parameters params =
      c.equal_timer0 ? example_parameters_with_equal_timer0() : example_parameters();
  // A walk of the century's first days is the whole walk's first positions.
  RNGLib::DateTimeRange range{{0, 1, 1, 0, 0, c.lower}, {99, 12, 31, 23, 59, c.upper}};
  if (c.days != 0) {
    const RNGLib::DateTime last_day = walk::WalkPlan(range).days()[c.days - 1];
    range.end = {last_day.year, last_day.month, last_day.day, 23, 59, c.upper};
  }
  const walk::WalkPlan plan(range);
  const uint64_t end = plan.size();
  uint32_t found_count = 0;
  const ResultTable expected = reference_table(params, range, c.limit, &found_count);
  const web::ListMerger merger =
      walk_in_pieces(params, c.lower, c.upper, c.limit, end, c.chunk_size, c.walkers);
  EXPECT_EQ(merger.found_count(), found_count);
  EXPECT_EQ(merger.finished(), found_count == kTidCount);
  const ResultTable table = merger.table();
  ASSERT_EQ(table.size(), expected.size());
  for (uint32_t tid = 0; tid < kTidCount; ++tid) ASSERT_EQ(table[tid], expected[tid]) << tid;
  EXPECT_EQ(merger.file_bytes(),
            test_support::result_file_of([&](unsigned tid) { return expected[tid]; }));
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, WebWalkTest,
    testing::Values(
        // Equal Timer0 values: the early finish within the century's first months.
        PieceCase{"EqualTimer0FourWalkers", true, 0, 0, 9, 0, 20'000, 4},
        PieceCase{"EqualTimer0NoLimit0OneWalker", true, 5, 7, 0, 0, 65'536, 1},
        // Two Timer0 values: both-Timer0 entries, fallback entries and TIDs of no entry,
        // chunks that cross days and chunks of one position.
        PieceCase{"TwoTimer0ThreeWalkers", false, 0, 0, 9, 3, 500, 3},
        PieceCase{"TwoTimer0SecondsRange", false, 10, 12, 3, 2, 1'777, 2},
        PieceCase{"TwoTimer0TinyChunks", false, 0, 0, 9, 1, 1, 5},
        // A year: most date-times come to need no drift message.
        PieceCase{"TwoTimer0YearPortable", false, 0, 0, 9, 365, 40'000, 3, true},
        PieceCase{"TwoTimer0YearLimit2", false, 0, 1, 2, 365, 100'000, 2}),
    [](const testing::TestParamInfo<PieceCase>& info) { return info.param.name; });

TEST(WebWalkTest, ReportsOfAnotherShapeAreLeftOut) {
  web::ListMerger merger(0, 0);
  const std::vector<uint32_t> cut_short = {1, 0, 7, 0};
  const std::vector<uint32_t> beyond_the_walk = {1, 0, 7, 0xFFFFFFFF, 0, 0};
  merger.add(cut_short);
  merger.add(beyond_the_walk);
  EXPECT_EQ(merger.found_count(), 0u);
  EXPECT_EQ(merger.table()[7], no_entry_line());
}

}  // namespace
}  // namespace tidlist
