// The slow path the search and the diagnosis are held to: the scalar boot
// state of each date-time, Timer0 value, VCount, key word and No count,
// straight from src/boot and rnglib, with its own calendar and its own list
// of impossible key sets.
#ifndef TIDLIST_TESTS_SUPPORT_SEARCH_REFERENCE_H_
#define TIDLIST_TESTS_SUPPORT_SEARCH_REFERENCE_H_

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "rnglib/lcg.h"
#include "rnglib/parameters.h"
#include "src/boot/boot_state.h"
#include "src/search/diagnosis.h"
#include "src/search/search.h"

namespace tidlist::test_support {

// The SID and TID a state draws.
struct Draw {
  uint16_t tid;
  uint16_t sid;
};
inline Draw draw_of(uint64_t state) {
  const uint32_t value = static_cast<uint32_t>(((state >> 32) * 0xFFFFFFFFull) >> 32);
  return {static_cast<uint16_t>(value & 0xFFFF), static_cast<uint16_t>(value >> 16)};
}

// The state of the boot at `when` with `timer0`, `vcount` and key word
// `key_word`, advanced `no_count` steps.
inline uint64_t reference_state(RNGLib::Parameters params, const RNGLib::DateTime& when,
                                uint32_t timer0, uint32_t vcount, uint32_t key_word,
                                unsigned no_count) {
  params.vcount = vcount;
  params.key_input = key_word;
  uint64_t state = boot_state(params, timer0, when);
  for (unsigned n = 0; n < no_count; ++n) state = RNGLib::lcg_next(state);
  return state;
}

// The date-time `seconds` after `when` (negative: before), by the standard calendar.
inline RNGLib::DateTime reference_add_seconds(const RNGLib::DateTime& when, int seconds) {
  using namespace std::chrono;
  const sys_days day{year_month_day{year{2000 + static_cast<int>(when.year)}, month{when.month},
                                    std::chrono::day{when.day}}};
  const sys_seconds at = day + hours{when.hour} + minutes{when.minute} +
                         std::chrono::seconds{when.second} + std::chrono::seconds{seconds};
  const sys_days at_day = floor<days>(at);
  const year_month_day ymd{at_day};
  const hh_mm_ss<std::chrono::seconds> t{at - at_day};
  return {static_cast<uint32_t>(static_cast<int>(ymd.year()) - 2000),
          static_cast<unsigned>(ymd.month()),
          static_cast<unsigned>(ymd.day()),
          static_cast<uint32_t>(t.hours().count()),
          static_cast<uint32_t>(t.minutes().count()),
          static_cast<uint32_t>(t.seconds().count())};
}

// Whether a key set (bit 0 A .. bit 11 Y) can be held, written out by name.
inline bool reference_keys_possible(uint16_t keys) {
  const auto held = [keys](int bit) { return (keys >> bit & 1) != 0; };
  const bool up = held(6), down = held(7), left = held(5), right = held(4);
  const bool select = held(2), start = held(3), r = held(8), l = held(9);
  return !(up && down) && !(left && right) && !(l && r && start && select);
}

// Every entry of `query` by the slow path, in the search's order (entries of
// one Timer0 value alone included, none cut off).
inline std::vector<search::SearchEntry> reference_search(const RNGLib::Parameters& params,
                                                         const search::SearchQuery& query) {
  std::vector<search::SearchEntry> entries;
  const size_t values = query.timer0_values.size();
  const RNGLib::DateTime first = query.first_day;
  for (int d = 0;; ++d) {
    const RNGLib::DateTime day = reference_add_seconds(first, d * 86400);
    if (std::tie(day.year, day.month, day.day) >
        std::tie(query.last_day.year, query.last_day.month, query.last_day.day)) {
      break;
    }
    for (uint32_t h = 0; h < 24; ++h) {
      for (uint32_t m = 0; m < 60; ++m) {
        for (uint32_t s = query.lower_second; s <= query.upper_second; ++s) {
          const RNGLib::DateTime when{day.year, day.month, day.day, h, m, s};
          for (const uint16_t keys : query.key_sets) {
            std::vector<uint64_t> states(values);
            for (size_t j = 0; j < values; ++j) {
              states[j] = reference_state(params, when, query.timer0_values[j], params.vcount,
                                          0x2FFFu & ~uint32_t{keys}, 0);
            }
            for (unsigned n = 0; n <= query.no_count_limit; ++n) {
              std::vector<bool> done(values);
              for (size_t j = 0; j < values; ++j) {
                const Draw draw = draw_of(states[j]);
                if (done[j] ||
                    std::find(query.tids.begin(), query.tids.end(), draw.tid) == query.tids.end()) {
                  continue;
                }
                search::SearchEntry entry;
                entry.when = when;
                entry.no_count = n;
                entry.keys = keys;
                entry.tid = draw.tid;
                for (size_t e = j; e < values; ++e) {
                  const Draw other = draw_of(states[e]);
                  if (other.tid != draw.tid) continue;
                  done[e] = true;
                  entry.holds |= 1u << e;
                  entry.sids[e] = other.sid;
                }
                entries.push_back(entry);
              }
              for (uint64_t& state : states) state = RNGLib::lcg_next(state);
            }
          }
        }
      }
    }
  }
  std::sort(entries.begin(), entries.end(), search::comes_before);
  return entries;
}

// Every combination the diagnosis tries that gives the ID (and SID), unordered.
inline std::vector<search::Explanation> reference_explanations(const RNGLib::Parameters& params,
                                                               const search::MissQuery& query) {
  std::vector<search::Explanation> found;
  std::vector<uint32_t> timer0_values;
  for (int t = 0; t <= 0xFFFF; ++t) {
    const auto near = [&](uint32_t known) {
      return std::abs(t - static_cast<int>(known)) <= static_cast<int>(query.timer0_spread);
    };
    if (near(params.timer0_frequent) || near(params.timer0_shifted)) timer0_values.push_back(t);
  }
  const int spread = static_cast<int>(query.second_spread);
  const int vspread = static_cast<int>(query.vcount_spread);
  for (int offset = -spread; offset <= spread; ++offset) {
    const RNGLib::DateTime when = reference_add_seconds(query.aimed, offset);
    for (int voff = -vspread; voff <= vspread; ++voff) {
      const int vcount = static_cast<int>(params.vcount) + voff;
      if (vcount < 0 || vcount > 0xFF) continue;
      for (const uint32_t timer0 : timer0_values) {
        uint64_t state = reference_state(params, when, timer0, static_cast<uint32_t>(vcount),
                                         0x2FFFu & ~uint32_t{query.keys}, 0);
        for (unsigned n = 0; n <= search::kMaxSearchNoCount; ++n) {
          const Draw draw = draw_of(state);
          if (draw.tid == query.obtained_tid &&
              (!query.obtained_sid || *query.obtained_sid == draw.sid)) {
            found.push_back({offset, when, timer0,
                             timer0 == params.timer0_frequent || timer0 == params.timer0_shifted,
                             voff, n, draw.sid});
          }
          state = RNGLib::lcg_next(state);
        }
      }
    }
  }
  return found;
}

}  // namespace tidlist::test_support

#endif  // TIDLIST_TESTS_SUPPORT_SEARCH_REFERENCE_H_
