// What a boot that missed its entry hit instead.
//
// Given the entry aimed at (date-time, No count, keys) and the ID obtained,
// the diagnosis hashes the seconds around the aimed one, the Timer0 values
// around the console's known ones, VCount one either side and No counts 0 to
// kMaxSearchNoCount, and lists every combination that gives the ID (and the
// SID, when given), the most plausible first.
#ifndef TIDLIST_SEARCH_DIAGNOSIS_H_
#define TIDLIST_SEARCH_DIAGNOSIS_H_

#include <cstdint>
#include <optional>
#include <vector>

#include "rnglib/parameters.h"
#include "src/search/keys.h"

namespace tidlist::search {

struct MissQuery {
  RNGLib::DateTime aimed{};  // year 0-99, seconds 0-59
  unsigned aimed_no_count = 0;
  KeyMask keys = 0;
  uint16_t obtained_tid = 0;
  std::optional<uint16_t> obtained_sid;
  unsigned second_spread = 5;  // seconds tried either side of the aimed one
  unsigned timer0_spread = 8;  // Timer0 values tried either side of each known one
  unsigned vcount_spread = 1;
};

// One combination that gives the ID obtained.
struct Explanation {
  int second_offset = 0;  // the date-time hit minus the aimed one, in seconds
  RNGLib::DateTime when{};
  uint32_t timer0 = 0;
  bool timer0_known = false;  // one of the console's two values
  int vcount_offset = 0;
  unsigned no_count = 0;
  uint16_t sid = 0;
};

struct Diagnosis {
  std::vector<Explanation> explanations;  // most plausible first
  uint64_t combinations = 0;              // combinations tried
  // Combinations expected to give the ID (and SID) by chance alone.
  double expected_by_chance = 0;
};

// Most plausible first: the known VCount before another, then fewer of the
// three changes (another second, a Timer0 value the console is not known to
// take, another No count), then a known Timer0 before another, the nearest
// second, the nearest Timer0 value, the nearest No count.
bool more_plausible(const Explanation& a, const Explanation& b, unsigned aimed_no_count);

// Diagnoses `query` for the console of `params` (its two Timer0 values are
// the known ones).
Diagnosis diagnose_miss(const RNGLib::Parameters& params, const MissQuery& query);

}  // namespace tidlist::search

#endif  // TIDLIST_SEARCH_DIAGNOSIS_H_
