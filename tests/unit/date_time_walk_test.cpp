#include "src/boot/date_time_walk.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tidlist {
namespace {

using RNGLib::DateTime;
using RNGLib::DateTimeRange;

// The date-times a walk of `range` visits: from begin, up to (not including)
// the stop mark, or until the odometer turns over.
std::vector<DateTime> visited(const DateTimeRange& range, std::size_t cap = 100000) {
  std::vector<DateTime> out;
  DateTime current = range.begin;
  while (!(current == range.end) && out.size() < cap) {
    out.push_back(current);
    if (!advance_date_time(current, range)) break;
  }
  return out;
}

TEST(DateTimeWalkTest, DaysInMonthTable) {
  EXPECT_EQ(kDaysInMonth[2], 28u);
  uint32_t total = 0;
  for (uint32_t month = 1; month <= 12; ++month) total += days_in_month(month);
  EXPECT_EQ(total, 365u);
  EXPECT_EQ(days_in_month(0), 0u);
  EXPECT_EQ(days_in_month(13), 0u);
  EXPECT_EQ(days_in_month(0xFFFFFFFFu), 0u);
}

// Each field runs from its begin value up to its end value, the second
// fastest; the day up to the smaller of the month's length and end.day; the
// stop mark itself is never visited.
TEST(DateTimeWalkTest, VisitsTheRangeInOdometerOrderUpToTheStopMark) {
  struct Case {
    const char* name;
    DateTimeRange range;
    std::vector<DateTime> visits;
  };
  const Case cases[] = {
      {"the stop mark is never visited",
       {{14, 12, 28, 13, 5, 0}, {14, 12, 28, 13, 5, 3}},
       {{14, 12, 28, 13, 5, 0}, {14, 12, 28, 13, 5, 1}, {14, 12, 28, 13, 5, 2}}},
      {"begin equal to end visits nothing", {{14, 12, 28, 13, 5, 9}, {14, 12, 28, 13, 5, 9}}, {}},
      // Seconds 0..0: the last minute of the range is the stop mark.
      {"one second a minute ends before the last minute",
       {{99, 12, 31, 23, 50, 0}, {99, 12, 31, 23, 59, 0}},
       {{99, 12, 31, 23, 50, 0},
        {99, 12, 31, 23, 51, 0},
        {99, 12, 31, 23, 52, 0},
        {99, 12, 31, 23, 53, 0},
        {99, 12, 31, 23, 54, 0},
        {99, 12, 31, 23, 55, 0},
        {99, 12, 31, 23, 56, 0},
        {99, 12, 31, 23, 57, 0},
        {99, 12, 31, 23, 58, 0}}},
      // Seconds 0..2: every minute gives 0, 1, 2; the last minute stops at 2.
      {"the seconds turn fastest",
       {{99, 12, 31, 23, 58, 0}, {99, 12, 31, 23, 59, 2}},
       {{99, 12, 31, 23, 58, 0},
        {99, 12, 31, 23, 58, 1},
        {99, 12, 31, 23, 58, 2},
        {99, 12, 31, 23, 59, 0},
        {99, 12, 31, 23, 59, 1}}},
      {"February has no 29th even in leap years",
       {{4, 2, 27, 0, 0, 0}, {4, 3, 31, 0, 0, 0}},
       {{4, 2, 27, 0, 0, 0},
        {4, 2, 28, 0, 0, 0},
        {4, 3, 27, 0, 0, 0},
        {4, 3, 28, 0, 0, 0},
        {4, 3, 29, 0, 0, 0},
        {4, 3, 30, 0, 0, 0}}},
      // February's bound is 28, below begin.day: its only day is begin.day itself.
      {"the day bound is the smaller of the month's length and end.day",
       {{0, 1, 29, 0, 0, 0}, {0, 4, 30, 0, 0, 0}},
       {{0, 1, 29, 0, 0, 0},
        {0, 1, 30, 0, 0, 0},
        {0, 2, 29, 0, 0, 0},
        {0, 3, 29, 0, 0, 0},
        {0, 3, 30, 0, 0, 0},
        {0, 4, 29, 0, 0, 0}}},
      {"the year advances after December",
       {{0, 12, 31, 23, 59, 0}, {2, 12, 31, 23, 59, 1}},
       {{0, 12, 31, 23, 59, 0},
        {0, 12, 31, 23, 59, 1},
        {1, 12, 31, 23, 59, 0},
        {1, 12, 31, 23, 59, 1},
        {2, 12, 31, 23, 59, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(visited(c.range), c.visits);
  }
}

TEST(DateTimeWalkTest, WholeYearCount) {
  // One second value per minute over a full year, stopping at 23:59 of 31 December.
  const DateTimeRange range{{24, 1, 1, 0, 0, 0}, {24, 12, 31, 23, 59, 0}};
  DateTime current = range.begin;
  uint64_t count = 0;
  bool saw_february_29 = false;
  while (!(current == range.end)) {
    ++count;
    saw_february_29 |= current.month == 2 && current.day == 29;
    ASSERT_TRUE(advance_date_time(current, range));
  }
  EXPECT_EQ(count, 365u * 24 * 60 - 1);
  EXPECT_FALSE(saw_february_29);
}

// Ranges whose stop mark the odometer can never reach end at the turn-over,
// after each reachable date-time was visited once.
TEST(DateTimeWalkTest, UnreachableStopMarkEndsAtTurnOver) {
  struct Case {
    const char* name;
    DateTimeRange range;
    std::size_t visits;
  };
  const Case cases[] = {
      // Lower second above the upper: only the lower second is walked.
      {"seconds reversed", {{99, 12, 31, 23, 57, 5}, {99, 12, 31, 23, 59, 2}}, 3},
      // end.day beyond the month's length.
      {"day 29 of February", {{4, 2, 27, 0, 0, 0}, {4, 2, 29, 0, 0, 0}}, 2},
      // Begin year after end year.
      {"years reversed", {{5, 1, 1, 0, 0, 0}, {3, 1, 3, 0, 0, 0}}, 3},
      // Months outside 1-12 have no days to advance.
      {"month 13", {{0, 12, 30, 0, 0, 0}, {0, 13, 31, 0, 0, 0}}, 3},
  };
  for (const Case& c : cases) {
    const std::vector<DateTime> walk = visited(c.range);
    EXPECT_EQ(walk.size(), c.visits) << c.name;
    DateTime current = walk.back();
    EXPECT_FALSE(advance_date_time(current, c.range)) << c.name;
    EXPECT_EQ(current, c.range.begin) << c.name << ": turns over to the start of its last year";
  }
}

}  // namespace
}  // namespace tidlist
