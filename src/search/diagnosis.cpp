/*
 * Finds which boots near an aimed one would have given the ID obtained. diagnose_miss() varies
 * VCount, Timer0 and the second around their known values, hashes a day's date-times in one kernel
 * call, and steps each resulting state through the No counts. A state that gives the TID, and the
 * SID if known, becomes an Explanation. more_plausible() then orders the list.
 */
#include "src/search/diagnosis.h"

#include <algorithm>
#include <cstdlib>
#include <tuple>

#include "rnglib/lcg.h"
#include "src/boot/boot_state.h"
#include "src/kernels/boot_kernel.h"
#include "src/search/one_message.h"
#include "src/search/search.h"

namespace tidlist::search {
namespace {

using RNGLib::DateTime;

bool same_day(const DateTime& a, const DateTime& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day;
}

unsigned distance(uint32_t a, uint32_t b) { return a > b ? a - b : b - a; }

// The Timer0 values within `spread` of either known value, each once.
std::vector<uint32_t> timer0_candidates(const RNGLib::Parameters& params, unsigned spread) {
  std::vector<uint32_t> values;
  for (const uint32_t known : {params.timer0_frequent, params.timer0_shifted}) {
    const uint32_t low = known > spread ? known - spread : 0;
    const uint32_t high = std::min<uint32_t>(RNGLib::kMaxTimer0, known + spread);
    for (uint32_t t = low; t <= high; ++t) values.push_back(t);
  }
  // Known values 100 and 101 with a spread of 8 give 92 to 108 and 93 to 109, merged into the 18
  // values 92 to 109. A value left in twice would be hashed, listed and counted twice.
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  return values;
}

}  // namespace

bool more_plausible(const Explanation& a, const Explanation& b, unsigned aimed_no_count) {
  // Tuples compare left to right and false sorts before true, so the known VCount with three
  // changes still precedes another VCount with none. Offsets of -1 and +1 second tie on distance;
  // if nothing else differs, the signed offset puts -1 first.
  const auto rank = [aimed_no_count](const Explanation& e) {
    const unsigned no_off = distance(e.no_count, aimed_no_count);
    const unsigned changes =
        (e.second_offset != 0) + (!e.timer0_known ? 1u : 0u) + (no_off != 0 ? 1u : 0u);
    return std::make_tuple(e.vcount_offset != 0, changes, !e.timer0_known,
                           std::abs(e.second_offset), std::abs(e.vcount_offset), no_off, e.timer0,
                           e.second_offset, e.no_count);
  };
  return rank(a) < rank(b);
}

Diagnosis diagnose_miss(const RNGLib::Parameters& params, const MissQuery& query) {
  Diagnosis diagnosis;
  const std::vector<uint32_t> timer0_values = timer0_candidates(params, query.timer0_spread);
  // The date-times tried, grouped by day: the spread may cross a day's end.
  struct DayRun {
    DateTime day;
    std::vector<int> offsets;
    std::vector<uint32_t> words;
  };
  // Aimed at 23:59:58 with a spread of 5, offsets -5 to 1 form one run and 2 to 5 the next, since
  // a kernel call takes the message of a single day.
  std::vector<DayRun> runs;
  const int spread = static_cast<int>(query.second_spread);
  for (int offset = -spread; offset <= spread; ++offset) {
    const DateTime when = add_seconds(query.aimed, offset);
    if (when.year > 99) continue;  // outside the console's century
    if (runs.empty() || !same_day(runs.back().day, when)) runs.push_back({when, {}, {}});
    runs.back().offsets.push_back(offset);
    runs.back().words.push_back(time_word(when.hour, when.minute, when.second));
  }
  std::vector<uint64_t> states;
  uint64_t date_times = 0;
  const int vspread = static_cast<int>(query.vcount_spread);
  for (int voff = -vspread; voff <= vspread; ++voff) {
    // Signed, so that VCount 0 with offset -1 becomes -1 and is skipped instead of wrapping.
    const int64_t vcount = static_cast<int64_t>(params.vcount) + voff;
    if (vcount < 0 || vcount > RNGLib::kMaxVCount) continue;
    RNGLib::Parameters variant = params;
    variant.vcount = static_cast<uint32_t>(vcount);
    for (const uint32_t timer0 : timer0_values) {
      const bool known = timer0 == params.timer0_frequent || timer0 == params.timer0_shifted;
      for (const DayRun& run : runs) {
        states.resize(run.words.size());
        kernels::frequent_states(one_message(variant, run.day, timer0, query.keys),
                                 run.words.data(), run.words.size(), states.data());
        date_times += run.words.size();
        for (size_t i = 0; i < states.size(); ++i) {
          uint64_t state = states[i];
          // The state advances in the loop header, so a continue still moves it to the next No
          // count; n = 0 tests the hashed state itself.
          for (unsigned n = 0; n <= kMaxSearchNoCount; ++n, state = RNGLib::lcg_next(state)) {
            if (tid_of_state(state) != query.obtained_tid) continue;
            const uint16_t sid = sid_of_state(state);
            if (query.obtained_sid && *query.obtained_sid != sid) continue;
            diagnosis.explanations.push_back({run.offsets[i],
                                              add_seconds(query.aimed, run.offsets[i]), timer0,
                                              known, voff, n, sid});
          }
        }
      }
    }
  }
  diagnosis.combinations = date_times * (kMaxSearchNoCount + 1);
  // Each combination is taken to hit the TID once in 65536, or TID and SID together once in 2^32:
  // 131072 combinations without a SID give 2.0.
  diagnosis.expected_by_chance =
      static_cast<double>(diagnosis.combinations) / (query.obtained_sid ? 4294967296.0 : 65536.0);
  std::sort(diagnosis.explanations.begin(), diagnosis.explanations.end(),
            [&](const Explanation& a, const Explanation& b) {
              return more_plausible(a, b, query.aimed_no_count);
            });
  return diagnosis;
}

}  // namespace tidlist::search
