/*
 * Recomputes a stored entry's TID from the list's record to tell whether it depends on the Timer0
 * value. drift_hold first parses the line and checks it against the record's limits, then draws
 * the TID under the frequent Timer0 and, where the record allows it, under the shifted one.
 * drift_marker turns the answer into display text.
 */
#include "src/results/drift_hold.h"

#include <optional>

#include "rnglib/lcg.h"
#include "src/boot/boot_state.h"
#include "src/results/result_file.h"
#include "src/results/result_line.h"
#include "src/results/result_table.h"
#include "src/text/texts.h"

namespace tidlist {
namespace {

// The TID drawn at `entry` with Timer0 `timer0` of `params`.
uint32_t tid_at(const RNGLib::Parameters& params, uint32_t timer0, const ResultEntry& entry) {
  // Advancing by the No count lands on the state that the walk's loop reaches after that many
  // single steps.
  return tid_of_state(RNGLib::lcg_advance(boot_state(params, timer0, entry.when), entry.no_count));
}

}  // namespace

DriftHold drift_hold(const ListRecord& record, uint32_t tid, std::string_view file_line) {
  if (tid >= kTidCount) return DriftHold::kUnknown;
  const std::optional<ResultEntry> entry = parse_result_file_line(file_line, tid);
  if (!entry || entry->no_count > record.no_count_limit ||
      entry->when.second < record.lower_second || entry->when.second > record.upper_second) {
    return DriftHold::kUnknown;
  }
  const RNGLib::Parameters params = record.walk_parameters();
  // This test precedes the drift one because a line whose TID the frequent Timer0 does not
  // reproduce cannot belong to this record.
  if (tid_at(params, params.timer0_frequent, *entry) != tid) return DriftHold::kUnknown;
  if (!record.drift_considered) return DriftHold::kDriftNotConsidered;
  return tid_at(params, params.timer0_shifted, *entry) == tid ? DriftHold::kBothTimer0
                                                              : DriftHold::kFrequentOnly;
}

std::string_view drift_marker(DriftHold hold) {
  switch (hold) {
    case DriftHold::kBothTimer0:
      return texts::kDriftMarkerBoth;
    case DriftHold::kFrequentOnly:
      return texts::kDriftMarkerFrequentOnly;
    case DriftHold::kDriftNotConsidered:
      return texts::kDriftMarkerNotConsidered;
    case DriftHold::kUnknown:
      break;
  }
  return {};
}

}  // namespace tidlist
