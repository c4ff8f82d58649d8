// The order in which the console tool walks the date-times of its range
// (2000-01-01 00:00:L up to the stop mark 2099-12-31 23:59:U, seconds L to U
// of every minute), as positions 0 to size() - 1: position p is time of day
// p % times_per_day() of day p / times_per_day(). The multi-core walk's own
// plan holds the same order, but sits beside the threads that WebAssembly
// builds without, so the page's walk has this one.
#ifndef TIDLIST_WEB_WALK_POSITIONS_H_
#define TIDLIST_WEB_WALK_POSITIONS_H_

#include <cstdint>
#include <vector>

#include "rnglib/parameters.h"

namespace tidlist::web {

class WalkPositions {
 public:
  // Seconds `lower_second` to `upper_second` (lower at most upper).
  WalkPositions(uint32_t lower_second, uint32_t upper_second);

  uint64_t size() const { return days_.size() * times_.size() - 1; }
  uint64_t times_per_day() const { return times_.size(); }
  const std::vector<RNGLib::DateTime>& days() const { return days_; }    // hour..second 0
  const std::vector<RNGLib::DateTime>& times() const { return times_; }  // year..day 0
  RNGLib::DateTime at(uint64_t position) const;

 private:
  std::vector<RNGLib::DateTime> days_;
  std::vector<RNGLib::DateTime> times_;
};

}  // namespace tidlist::web

#endif  // TIDLIST_WEB_WALK_POSITIONS_H_
