/*
 * Lays out the century as a list of days and a list of times of day, which at() combines by
 * division and remainder.
 */
#include "src/web/walk_positions.h"

#include <algorithm>

#include "src/boot/date_time_walk.h"

namespace tidlist::web {

WalkPositions::WalkPositions(uint32_t lower_second, uint32_t upper_second) {
  // Keeps times_ from being empty, since at() divides by its size.
  upper_second = std::max(lower_second, upper_second);
  for (uint32_t hour = 0; hour < 24; ++hour) {
    for (uint32_t minute = 0; minute < 60; ++minute) {
      for (uint32_t second = lower_second; second <= upper_second; ++second) {
        times_.push_back({0, 0, 0, hour, minute, second});
      }
    }
  }
  days_.reserve(100 * 365);
  for (uint32_t year = 0; year < 100; ++year) {
    for (uint32_t month = 1; month <= 12; ++month) {
      for (uint32_t day = 1; day <= days_in_month(month); ++day) {
        days_.push_back({year, month, day, 0, 0, 0});
      }
    }
  }
}

// With all 60 seconds, position 86461 is day 1, time 61: January 2 of year 0, 00:01:01.
RNGLib::DateTime WalkPositions::at(uint64_t position) const {
  const RNGLib::DateTime& day = days_[position / times_.size()];
  const RNGLib::DateTime& time = times_[position % times_.size()];
  return {day.year, day.month, day.day, time.hour, time.minute, time.second};
}

}  // namespace tidlist::web
