// Whether an entry of result.txt holds when the console boots with its drift
// Timer0, recomputed from the list's record: the entry holds under both Timer0
// values exactly when, at its date-time and No count, the drift and the
// frequent Timer0 give the same TID. Two boot states per lookup, so nothing of
// the walk needs to be kept for it.
#ifndef TIDLIST_RESULTS_DRIFT_HOLD_H_
#define TIDLIST_RESULTS_DRIFT_HOLD_H_

#include <cstdint>
#include <string_view>

#include "src/results/list_record.h"

namespace tidlist {

enum class DriftHold {
  // The line names no date-time that gives its TID with the record's
  // parameters within its seconds and No limit (no entry, a damaged line, or
  // a record of another list): nothing can be said.
  kUnknown,
  kBothTimer0,          // the drift Timer0 gives the same TID
  kFrequentOnly,        // only the frequent Timer0 gives it
  kDriftNotConsidered,  // the list was made without a drift Timer0 of its own
};

// How the entry of `tid` fares, given its line of the result file as the
// lookup reads it ("12345, 14年12月28日, 13時05分09秒, いいえを3回", no line end).
DriftHold drift_hold(const ListRecord& record, uint32_t tid, std::string_view file_line);

// The line a lookup on a terminal shows for `hold` (CP932); empty for kUnknown.
std::string_view drift_marker(DriftHold hold);

}  // namespace tidlist

#endif  // TIDLIST_RESULTS_DRIFT_HOLD_H_
