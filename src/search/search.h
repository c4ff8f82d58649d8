// Folder src/search: every entry for chosen IDs (this header), the diagnosis
// of a miss (diagnosis.h), the console's timing calibration (calibration.h)
// and their outputs for scripts (search_output.h). Below the front ends; it
// uses walk (the walk core's plan and batches, the chunk plan), kernels,
// boot, platform and text.
//
// A search hashes, for every date-time of its plan, the boot message of every
// Timer0 value and key set it allows, and keeps the (date-time, keys, No
// count) entries that give a target ID under at least two of the Timer0
// values (under the one value when it allows one). Entries that only one of
// several values gives are kept, and counted, only when asked for and up to a
// cap: they outnumber the others by orders of magnitude. Two
// Timer0 values without those entries take the kernels' message pairs and
// their match test, as the ID list does; otherwise the messages are hashed
// two at a time (an odd one alone) and the kernels pick the date-times whose
// states may give a target, which are then checked here. Threads of its own
// take the chunks and keep what they find in one store (collector.h): memory
// is bounded by the caps per ID, whatever the range and the number of threads.
#ifndef TIDLIST_SEARCH_SEARCH_H_
#define TIDLIST_SEARCH_SEARCH_H_

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "rnglib/parameters.h"
#include "src/search/keys.h"
#include "src/walk/walk_options.h"

namespace tidlist::search {

// The most Timer0 values one search compares.
inline constexpr size_t kMaxTimer0Values = 16;
// The highest No count a search tries.
inline constexpr unsigned kMaxSearchNoCount = 19;
// The most entries of either kind a search keeps per ID (--max, --single).
inline constexpr size_t kMaxKeptPerId = 1000000;

// What to search. Days run from `first_day` to `last_day` (their year, month
// and day; year 0-99 for 2000-2099) on the calendar a console's clock keeps,
// 29 February of leap years included; every hour and minute of each day, the
// seconds `lower_second` to `upper_second` (0-59).
struct SearchQuery {
  std::vector<uint16_t> tids;  // the targets, at least one
  RNGLib::DateTime first_day{0, 1, 1, 0, 0, 0};
  RNGLib::DateTime last_day{99, 12, 31, 0, 0, 0};
  uint32_t lower_second = 0;
  uint32_t upper_second = 59;
  unsigned no_count_limit = 9;          // at most kMaxSearchNoCount
  std::vector<uint32_t> timer0_values;  // 1 to kMaxTimer0Values, distinct
  std::vector<KeyMask> key_sets{0};     // possible key sets, no key = 0
  // Entries of one Timer0 value alone kept per ID (the first in the order
  // below); 0 counts them only.
  size_t single_cap = 0;
  // Entries of several Timer0 values kept per ID; more are counted.
  size_t entry_cap = 100000;
};

// One entry: a boot at `when` with `keys` held and `no_count` No answers
// gives `tid` under the Timer0 values of `holds` (bit j for
// timer0_values[j]), with SID sids[j] under each of them.
struct SearchEntry {
  RNGLib::DateTime when{};
  unsigned no_count = 0;
  KeyMask keys = 0;
  uint16_t tid = 0;
  uint32_t holds = 0;
  std::array<uint16_t, kMaxTimer0Values> sids{};

  unsigned hold_count() const;
};

// Whether `query` keeps and counts entries of one Timer0 value alone: asked
// for, and with two or more values (with one, every entry is of that value).
bool keeps_singles(const SearchQuery& query);

// The order entries are shown in: most Timer0 values held first, then fewest
// keys, then fewest No answers, then the earliest date-time.
bool comes_before(const SearchEntry& a, const SearchEntry& b);

// What a search found for one target ID.
struct IdEntries {
  uint16_t tid = 0;
  // In comes_before order: those of several Timer0 values, then single ones.
  std::vector<SearchEntry> entries;
  uint64_t entries_found = 0;  // of several Timer0 values (or of the one value)
  // Of one value alone, kept or not; counted only when the query keeps some
  // (single_cap > 0), else 0.
  uint64_t singles_found = 0;
};

struct SearchResult {
  std::vector<IdEntries> ids;  // one per distinct target, in the query's order
  uint64_t messages_hashed = 0;
  bool stopped = false;  // the stop flag cut the walk short
};

// The calendar days a query walks, in order.
std::vector<RNGLib::DateTime> search_days(const SearchQuery& query);

// Boot messages a query hashes: date-times x Timer0 values x key sets.
uint64_t search_messages(const SearchQuery& query);

// How a search runs: threads (0: every CPU this process may run on), a stop
// flag read between batches (null: none), and progress, called on the calling
// thread now and then and once at the end with the messages hashed so far.
struct SearchRun {
  unsigned threads = 0;
  const std::atomic<bool>* stop = nullptr;
  std::function<void(uint64_t messages_done)> progress;
  // Empty: a plain std::jthread. A thread that cannot be started costs speed
  // only; with none, the calling thread walks and reports at the end.
  walk::ThreadStarter start_thread;
};

// Runs `query` over the console of `params` (its nazo, MAC, VCount, GxStat and
// Frame; its Timer0 values and key word are not read).
SearchResult run_search(const RNGLib::Parameters& params, const SearchQuery& query,
                        const SearchRun& run = {});

// Boot messages `threads` threads hash per second together on this machine
// for `query`, from a short timing of its own work on all of them at once (a
// few milliseconds).
double measured_messages_per_second(const RNGLib::Parameters& params, const SearchQuery& query,
                                    unsigned threads);

// The SID of a TID state: the upper 16 bits of the draw whose lower 16 bits
// are the TID.
uint16_t sid_of_state(uint64_t state);

// Calendar helpers: days in `month` of 2000 + `year`, and the date-time
// `seconds` away from `when` (across minute, day and year ends).
uint32_t calendar_days_in_month(uint32_t year, uint32_t month);
RNGLib::DateTime add_seconds(RNGLib::DateTime when, int seconds);

}  // namespace tidlist::search

#endif  // TIDLIST_SEARCH_SEARCH_H_
