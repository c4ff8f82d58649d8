// The odometer that steps a boot date-time through a DateTimeRange.
//
// The range is six independent field ranges, `second` turning fastest; the day
// runs up to the smaller of the month's length and `end.day`. February always
// has 28 days, so the day is never counted up to a 29 February (a range whose
// begin.day is above a month's length visits begin.day itself in that month).
#ifndef TIDLIST_BOOT_DATE_TIME_WALK_H_
#define TIDLIST_BOOT_DATE_TIME_WALK_H_

#include <algorithm>
#include <array>
#include <cstdint>

#include "rnglib/parameters.h"

namespace tidlist {

// Days per month, indexed by month 1-12 (entry 0 unused).
inline constexpr std::array<uint32_t, 13> kDaysInMonth = {0,  31, 28, 31, 30, 31, 30,
                                                          31, 31, 30, 31, 30, 31};

// Length of `month`; a month outside 1-12 has 0 days, so its day never advances
// and the odometer moves straight on to the next month.
constexpr uint32_t days_in_month(uint32_t month) {
  return month >= 1 && month <= 12 ? kDaysInMonth[month] : 0;
}

// Steps `current` one date-time further through `range` (unsigned comparisons):
// a field below its end is incremented; otherwise it returns to its begin value
// and the next slower field is looked at. Returns false when every field
// returned to its begin value and the year could not advance: the odometer has
// turned over in its last year and from then on would only repeat date-times
// already visited, so a walk that has not met `range.end` by now never will.
constexpr bool advance_date_time(RNGLib::DateTime& current, const RNGLib::DateTimeRange& range) {
  const RNGLib::DateTime& begin = range.begin;
  const RNGLib::DateTime& end = range.end;
  if (current.second < end.second) {
    ++current.second;
    return true;
  }
  current.second = begin.second;
  if (current.minute < end.minute) {
    ++current.minute;
    return true;
  }
  current.minute = begin.minute;
  if (current.hour < end.hour) {
    ++current.hour;
    return true;
  }
  current.hour = begin.hour;
  if (current.day < std::min(days_in_month(current.month), end.day)) {
    ++current.day;
    return true;
  }
  current.day = begin.day;
  if (current.month < end.month) {
    ++current.month;
    return true;
  }
  current.month = begin.month;
  if (current.year < end.year) {
    ++current.year;
    return true;
  }
  return false;
}

}  // namespace tidlist

#endif  // TIDLIST_BOOT_DATE_TIME_WALK_H_
