// The drift line of a lookup: what a line of result.txt and the list's record
// say of the entry, held to boot states computed here, one date-time at a time.
#include "src/results/drift_hold.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rnglib/lcg.h"
#include "src/boot/boot_state.h"
#include "src/results/list_record.h"
#include "src/results/result_line.h"
#include "src/results/result_table.h"
#include "src/text/texts.h"
#include "tests/support/parameters.h"

namespace tidlist {
namespace {

using RNGLib::DateTime;

// What a date-time and No count give under the example console's two Timer0 values.
struct Entry {
  DateTime when;
  unsigned no_count;
  uint32_t frequent_tid;
  uint32_t drift_tid;
};

Entry entry_at(const DateTime& when, unsigned no_count) {
  const RNGLib::Parameters params = test_support::example_parameters();
  const auto tid = [&](uint32_t timer0) {
    return tid_of_state(RNGLib::lcg_advance(boot_state(params, timer0, when), no_count));
  };
  return {when, no_count, tid(params.timer0_frequent), tid(params.timer0_shifted)};
}

// The first entry of 2014-12-28 from 00:00:00 on, in the walk's order (the
// No counts of a date-time before the next date-time), with a No count from
// `least_no_count` to 9 for which `wanted` holds.
template <typename Wanted>
Entry first_entry(unsigned least_no_count, Wanted&& wanted) {
  for (uint32_t hour = 0; hour < 24; ++hour) {
    for (uint32_t minute = 0; minute < 60; ++minute) {
      for (uint32_t second = 0; second < 60; ++second) {
        for (unsigned n = least_no_count; n <= kMaxNoCount; ++n) {
          const Entry entry = entry_at({14, 12, 28, hour, minute, second}, n);
          if (wanted(entry)) return entry;
        }
      }
    }
  }
  ADD_FAILURE() << "no such entry in a day";
  return {};
}

// The line of result.txt for `tid` as the lookup reads it: the TID's five
// digits, ", " and the result line.
std::string file_line(uint32_t tid, const std::string& result) {
  std::string digits = std::to_string(tid);
  return std::string(5 - digits.size(), '0') + digits + ", " + result;
}
std::string file_line(uint32_t tid, const Entry& entry) {
  return file_line(tid, result_line(entry.when, entry.no_count));
}

// The example console's list over seconds 0-59 with up to nine No presses.
ListRecord example_list(bool drift_considered) {
  RNGLib::Parameters params = test_support::example_parameters();
  const uint32_t drift = params.timer0_shifted;
  if (!drift_considered) params.timer0_shifted = params.timer0_frequent;
  return make_list_record(params, drift, 0, 59, 9);
}

class DriftHoldTest : public testing::Test {
 protected:
  // An entry with a No press that gives the same TID under both values, and
  // one with none that gives a TID under the frequent value alone.
  const Entry both_ = first_entry(1, [](const Entry& e) { return e.frequent_tid == e.drift_tid; });
  const Entry frequent_only_ = first_entry(
      0, [](const Entry& e) { return e.no_count == 0 && e.frequent_tid != e.drift_tid; });
};

TEST_F(DriftHoldTest, TellsWhetherTheEntryHoldsUnderTheDriftTimer0) {
  const ListRecord considered = example_list(true);
  const ListRecord not_considered = example_list(false);
  const uint32_t both_tid = both_.frequent_tid;
  const uint32_t frequent_tid = frequent_only_.frequent_tid;
  EXPECT_EQ(drift_hold(considered, both_tid, file_line(both_tid, both_)), DriftHold::kBothTimer0);
  EXPECT_EQ(drift_hold(considered, frequent_tid, file_line(frequent_tid, frequent_only_)),
            DriftHold::kFrequentOnly);
  // A list made without the drift says so of every entry it names truly.
  EXPECT_EQ(drift_hold(not_considered, both_tid, file_line(both_tid, both_)),
            DriftHold::kDriftNotConsidered);
  EXPECT_EQ(drift_hold(not_considered, frequent_tid, file_line(frequent_tid, frequent_only_)),
            DriftHold::kDriftNotConsidered);
}

TEST_F(DriftHoldTest, SaysNothingOfALineThatNamesNoEntryOfTheList) {
  const uint32_t tid = both_.frequent_tid;
  const std::string line = file_line(tid, both_);
  const uint32_t other_tid = (tid + 1) % kTidCount;
  ListRecord fewer_presses = example_list(true);
  fewer_presses.no_count_limit = both_.no_count - 1;
  ListRecord other_seconds = example_list(true);
  if (both_.when.second == 0) {
    other_seconds.lower_second = 1;
  } else {
    other_seconds.upper_second = both_.when.second - 1;
  }
  ListRecord other_console = example_list(true);
  other_console.vcount += 1;
  struct Case {
    const char* name;
    const ListRecord record;
    uint32_t tid;
    std::string line;
  };
  const Case cases[] = {
      {"the_line_of_another_tid", example_list(true), other_tid, line},
      {"a_date_time_that_gives_another_tid", example_list(true), other_tid,
       file_line(other_tid, both_)},
      {"no_count_above_the_no_limit", fewer_presses, tid, line},
      {"second_outside_the_seconds", other_seconds, tid, line},
      {"a_record_of_another_console", other_console, tid, line},
      {"the_no_entry_line", example_list(true), tid, file_line(tid, no_entry_line())},
      {"a_line_cut_short", example_list(true), tid, line.substr(0, line.size() - 1)},
      {"a_line_without_its_tid", example_list(true), tid, line.substr(7)},
      {"an_empty_line", example_list(true), tid, ""},
      {"a_tid_beyond_the_list", example_list(true), kTidCount, file_line(tid, both_)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(drift_hold(c.record, c.tid, c.line), DriftHold::kUnknown) << c.name;
  }
}

TEST(DriftMarkerTest, OneLinePerOutcomeAndNoneWhenNothingIsKnown) {
  EXPECT_EQ(drift_marker(DriftHold::kBothTimer0), texts::kDriftMarkerBoth);
  EXPECT_EQ(drift_marker(DriftHold::kFrequentOnly), texts::kDriftMarkerFrequentOnly);
  EXPECT_EQ(drift_marker(DriftHold::kDriftNotConsidered), texts::kDriftMarkerNotConsidered);
  EXPECT_TRUE(drift_marker(DriftHold::kUnknown).empty());
  EXPECT_NE(texts::kDriftMarkerBoth, texts::kDriftMarkerFrequentOnly);
  EXPECT_NE(texts::kDriftMarkerBoth, texts::kDriftMarkerNotConsidered);
  EXPECT_NE(texts::kDriftMarkerFrequentOnly, texts::kDriftMarkerNotConsidered);
}

}  // namespace
}  // namespace tidlist
