#include "src/results/drift_hold.h"

#include <optional>

#include "rnglib/lcg.h"
#include "src/boot/boot_state.h"
#include "src/results/result_line.h"
#include "src/results/result_table.h"
#include "src/text/texts.h"

namespace tidlist {
namespace {

// The file line's TID prefix: five digits and ", ".
constexpr size_t kTidPrefixBytes = 7;

bool has_tid_prefix(std::string_view file_line, uint32_t tid) {
  if (file_line.size() < kTidPrefixBytes || file_line.substr(5, 2) != ", ") return false;
  uint32_t value = 0;
  for (const char c : file_line.substr(0, 5)) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  return value == tid;
}

// The TID drawn at `entry` with Timer0 `timer0` of `params`.
uint32_t tid_at(const RNGLib::Parameters& params, uint32_t timer0, const ResultEntry& entry) {
  return tid_of_state(RNGLib::lcg_advance(boot_state(params, timer0, entry.when), entry.no_count));
}

}  // namespace

DriftHold drift_hold(const ListRecord& record, uint32_t tid, std::string_view file_line) {
  if (tid >= kTidCount || !has_tid_prefix(file_line, tid)) return DriftHold::kUnknown;
  const std::optional<ResultEntry> entry = parse_result_line(file_line.substr(kTidPrefixBytes));
  if (!entry || entry->no_count > record.no_count_limit ||
      entry->when.second < record.lower_second || entry->when.second > record.upper_second) {
    return DriftHold::kUnknown;
  }
  const RNGLib::Parameters params = record.walk_parameters();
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
