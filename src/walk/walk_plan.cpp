#include "src/walk/walk_plan.h"

#include <algorithm>
#include <utility>

#include "src/boot/boot_state.h"
#include "src/boot/date_time_walk.h"

namespace tidlist::walk {

using RNGLib::DateTime;
using RNGLib::DateTimeRange;

WalkPlan::WalkPlan(const DateTimeRange& range) {
  const DateTime& b = range.begin;
  const DateTime& e = range.end;
  // Times of one day: hour, minute and second each run from their begin value
  // up to their end value (a single value when begin is above end).
  auto values = [](uint32_t first, uint32_t last) { return first <= last ? last - first + 1 : 1; };
  for (uint32_t h = 0; h < values(b.hour, e.hour); ++h) {
    for (uint32_t m = 0; m < values(b.minute, e.minute); ++m) {
      for (uint32_t s = 0; s < values(b.second, e.second); ++s) {
        times_.push_back({0, 0, 0, b.hour + h, b.minute + m, b.second + s});
      }
    }
  }
  time_words_.reserve(times_.size());
  for (const DateTime& t : times_) time_words_.push_back(time_word(t.hour, t.minute, t.second));
  // Days: the walk's own odometer with the time fields held at single values,
  // so that every step moves to the next day exactly as a wrap of the times does.
  DateTimeRange day_range = range;
  day_range.begin.hour = day_range.end.hour = 0;
  day_range.begin.minute = day_range.end.minute = 0;
  day_range.begin.second = day_range.end.second = 0;
  DateTime day = b;
  day.hour = day.minute = day.second = 0;
  auto same_day = [](const DateTime& x, const DateTime& y) {
    return x.year == y.year && x.month == y.month && x.day == y.day;
  };
  // The stop mark falls inside the end's day, before the end's time of day.
  const auto stop = std::find_if(times_.begin(), times_.end(), [&](const DateTime& t) {
    return t.hour == e.hour && t.minute == e.minute && t.second == e.second;
  });
  const bool stops_in_day = stop != times_.end();
  // Counted first, so that the list is allocated once.
  auto walk_days = [&](auto&& visit) {
    for (DateTime current = day;;) {
      visit(current);
      if (stops_in_day && same_day(current, e)) break;
      // A walk that never meets its end stops where the odometer turns over.
      if (!advance_date_time(current, day_range)) break;
    }
  };
  size_t day_count = 0;
  walk_days([&](const DateTime&) { ++day_count; });
  days_.reserve(day_count);
  walk_days([&](const DateTime& current) { days_.push_back(current); });
  size_ = static_cast<uint64_t>(days_.size()) * times_.size();
  if (stops_in_day && same_day(days_.back(), e)) {
    size_ -= times_.size() - static_cast<uint64_t>(stop - times_.begin());
  }
}

WalkPlan::WalkPlan(std::vector<DateTime> days, std::vector<DateTime> times)
    : days_(std::move(days)), times_(std::move(times)) {
  time_words_.reserve(times_.size());
  for (const DateTime& t : times_) time_words_.push_back(time_word(t.hour, t.minute, t.second));
  size_ = static_cast<uint64_t>(days_.size()) * times_.size();
}

DateTime WalkPlan::at(uint64_t index) const {
  const DateTime& day = days_[index / times_.size()];
  const DateTime& time = times_[index % times_.size()];
  return {day.year, day.month, day.day, time.hour, time.minute, time.second};
}

}  // namespace tidlist::walk
