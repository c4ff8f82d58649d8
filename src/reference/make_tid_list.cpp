/*
 * Walks the date-times of a range one by one and notes which TIDs two boot states give at each.
 * The call operator puts the date-time into params, boot_seed turns it into a state for either
 * Timer0 value, and match steps the two states side by side and fills the tables. Once the walk
 * ends, marge_result picks one line per TID. The steps share params, schedule and calc_offset as
 * working storage, so an object can run one walk at a time.
 */
#include "src/reference/make_tid_list.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <string_view>

#include "rnglib/lcg.h"
#include "src/boot/boot_state.h"
#include "src/boot/date_time_walk.h"
#include "src/boot/sha1.h"
#include "src/results/result_line.h"
#include "src/walk/progress_sink.h"

namespace tidlist {

MakeTIDList::MakeTIDList()
    : result_both(kTidCount),
      found_both(kTidCount, 0),
      result_frequent(kTidCount),
      found_frequent(kTidCount, 0) {}

MakeTIDList::MakeTIDList(const RNGLib::Parameters& params, const RNGLib::DateTimeRange& range,
                         uint32_t no_count_limit)
    : MakeTIDList() {
  this->params = params;
  this->range = range;
  this->no_count_limit = no_count_limit;
}

void MakeTIDList::set_timer0(unsigned value) { params.timer0 = value; }

uint64_t MakeTIDList::calc_pseed(uint64_t initial_seed) {
  calc_offset.bw1(RNGLib::lcg_next(initial_seed), false, false);
  return calc_offset.get_seed();
}

uint64_t MakeTIDList::boot_seed(unsigned timer0) {
  set_timer0(timer0);
  write_boot_message(params, params.timer0, params.date_time, schedule);
  sha1::extend_schedule(schedule);
  const std::array<uint32_t, 5> digest = sha1::compress(schedule);
  return calc_pseed(initial_seed(digest[0], digest[1]));
}

void MakeTIDList::clear_tables() {
  std::fill(result_both.begin(), result_both.end(), std::string());
  std::fill(found_both.begin(), found_both.end(), 0);
  std::fill(result_frequent.begin(), result_frequent.end(), std::string());
  std::fill(found_frequent.begin(), found_frequent.end(), 0);
  found_count = 0;
}

void MakeTIDList::match(uint64_t drift_state, uint64_t frequent_state) {
  for (uint32_t n = 0; n <= no_count_limit; ++n) {
    const uint16_t drift_tid = tid_of_state(drift_state);
    const uint16_t frequent_tid = tid_of_state(frequent_state);
    // Both states must give the TID at the same n; equal TIDs at different n do not count. The
    // flag keeps the first find, so a later date-time never replaces an earlier one.
    if (drift_tid == frequent_tid && !found_both[frequent_tid]) {
      ++found_count;
      found_both[frequent_tid] = 1;
      result_both[frequent_tid] = convert_result(params.date_time, n);
    }
    // Only the undisturbed first draw feeds the fallback table, whatever the drift state gave
    // there.
    if (n == 0 && !found_frequent[frequent_tid]) {
      found_frequent[frequent_tid] = 1;
      result_frequent[frequent_tid] = convert_result(params.date_time, 0);
    }
    drift_state = RNGLib::lcg_next(drift_state);
    frequent_state = RNGLib::lcg_next(frequent_state);
  }
}

ResultTable MakeTIDList::operator()(ProgressSink& progress) {
  clear_tables();
  RNGLib::DateTime current = range.begin;
  // The end is compared before the visit, so range.end itself is not walked, and equal ends give
  // an empty walk.
  while (!(current == range.end)) {
    params.date_time = current;
    const uint64_t drift_state = boot_seed(params.timer0_shifted);
    const uint64_t frequent_state = boot_seed(params.timer0_frequent);
    match(drift_state, frequent_state);
    // Leaving before the report keeps the count passed to after_date_time below kTidCount; only
    // finish sees the full count.
    if (found_count == kTidCount) break;
    progress.after_date_time(found_count);
    if (!advance_date_time(current, range)) break;
  }
  progress.finish(found_count);
  return marge_result();
}

ResultTable MakeTIDList::marge_result() const {
  ResultTable merged(kTidCount);
  const std::string no_entry = no_entry_line();
  for (uint32_t tid = 0; tid < kTidCount; ++tid) {
    if (found_both[tid]) {
      merged[tid] = result_both[tid];
    } else if (found_frequent[tid]) {
      merged[tid] = result_frequent[tid];
    } else {
      merged[tid] = no_entry;
    }
  }
  return merged;
}

std::string MakeTIDList::convert_result(const RNGLib::DateTime& when, const unsigned& n) {
  return result_line(when, n);
}

}  // namespace tidlist
