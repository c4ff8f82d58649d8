// Folder src/reference: the plain walk that the tests and benchmarks hold the
// fast walks to (the console tool's threads and the page's workers). The
// program does not link it. It uses walk (the progress sink), boot, results
// and rnglib.
//
// MakeTIDList: the ID list builder, walked plainly in one thread.
//
// For every boot date-time of `range` and No counts 0 to `no_count_limit` (at
// most kMaxNoCount) it derives the TID under both Timer0 values and keeps, per
// TID, the first date-time and No count that gave it under both
// (drift-robust), and as a fallback the first date-time that gave it under
// the frequent Timer0 with no No press. This walk is the reference that
// faster engines must match byte for byte.
#ifndef TIDLIST_REFERENCE_MAKE_TID_LIST_H_
#define TIDLIST_REFERENCE_MAKE_TID_LIST_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "rnglib/calc_offset.h"
#include "rnglib/parameters.h"
#include "src/results/result_table.h"
#include "src/walk/progress_sink.h"

namespace tidlist {

class MakeTIDList {
 public:
  // Empty tables (65536 empty strings, all flags clear) and zeroed settings;
  // the caller fills params, range and no_count_limit.
  MakeTIDList();
  MakeTIDList(const RNGLib::Parameters& params, const RNGLib::DateTimeRange& range,
              uint32_t no_count_limit);

  // Stores the Timer0 value of the next boot message.
  void set_timer0(unsigned value);

  // The state after the boot offset: one LCG step from `initial_seed`, then
  // calc_offset.bw1 with the two flags false. calc_offset keeps the offset.
  uint64_t calc_pseed(uint64_t initial_seed);

  // The boot state of the date-time held in params under Timer0 `timer0`:
  // builds the message in `schedule`, hashes it and runs calc_pseed.
  uint64_t boot_seed(unsigned timer0);

  // Walks `range` (any range: the walk stops at `range.end`, or once the
  // odometer turns over without meeting it), reporting to `progress` after
  // every date-time visited and at the end, and returns the merged table.
  // Each run starts from empty tables and found_count 0.
  ResultTable operator()(ProgressSink& progress);

  // Per TID: result_both if found_both, else result_frequent if
  // found_frequent, else no_entry_line().
  ResultTable marge_result() const;

  // The result line of a date-time and No count: each date-time field zero-filled to at
  // least 2 digits, `n` without fill, CP932 texts between them (39 bytes for fields
  // below 100 and n below 10).
  static std::string convert_result(const RNGLib::DateTime& when, const unsigned& n);

  RNGLib::Parameters params{};
  RNGLib::DateTimeRange range{};
  uint32_t no_count_limit = 0;
  uint32_t schedule[80] = {};
  RNGLib::CalcOffset calc_offset;
  ResultTable result_both;
  std::vector<uint8_t> found_both;
  ResultTable result_frequent;
  std::vector<uint8_t> found_frequent;
  uint32_t found_count = 0;

 private:
  void clear_tables();
  // The match loop of one date-time, from the drift and frequent boot states.
  void match(uint64_t drift_state, uint64_t frequent_state);
};

}  // namespace tidlist

#endif  // TIDLIST_REFERENCE_MAKE_TID_LIST_H_
