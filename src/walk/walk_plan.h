// The order in which a walk visits the date-times of its range: the walk
// positions 0 to size() - 1. It needs no threads, so the page's workers walk
// the same plan as the multi-core walk.
#ifndef TIDLIST_WALK_WALK_PLAN_H_
#define TIDLIST_WALK_WALK_PLAN_H_

#include <cstdint>
#include <vector>

#include "rnglib/parameters.h"

namespace tidlist::walk {

// The order in which the walk visits date-times, laid out as the same list of
// times of day for every day of a list of days.
class WalkPlan {
 public:
  explicit WalkPlan(const RNGLib::DateTimeRange& range);
  // Every time of `times` (hour..second) on each day of `days` (year..day),
  // in that order: a plan of days a range's odometer does not lay out, such
  // as a calendar's run of dates.
  WalkPlan(std::vector<RNGLib::DateTime> days, std::vector<RNGLib::DateTime> times);

  uint64_t size() const { return size_; }
  uint64_t times_per_day() const { return times_.size(); }
  const std::vector<RNGLib::DateTime>& days() const { return days_; }    // hour..second unused
  const std::vector<RNGLib::DateTime>& times() const { return times_; }  // year..day unused
  // The boot message's time word (time_word()) of each of times().
  const std::vector<uint32_t>& time_words() const { return time_words_; }
  RNGLib::DateTime at(uint64_t index) const;

 private:
  std::vector<RNGLib::DateTime> days_;
  std::vector<RNGLib::DateTime> times_;
  std::vector<uint32_t> time_words_;
  uint64_t size_ = 0;
};

}  // namespace tidlist::walk

#endif  // TIDLIST_WALK_WALK_PLAN_H_
