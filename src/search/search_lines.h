// The tool's Japanese lines (CP932) for a search's entries and for the
// diagnosis of a miss, the same for every front end that shows them.
#ifndef TIDLIST_SEARCH_SEARCH_LINES_H_
#define TIDLIST_SEARCH_SEARCH_LINES_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rnglib/parameters.h"
#include "src/search/diagnosis.h"
#include "src/search/keys.h"
#include "src/search/search.h"

namespace tidlist::search {

// Combinations a diagnosis shows.
inline constexpr size_t kMissShown = 10;

// Before a search: its `messages` boot messages and about how long they take
// at `rate` messages a second.
std::string announce_line(uint64_t messages, double rate);
// The search's progress, `done` of `messages` in `elapsed_seconds` (without
// a line end); until some are done, the time left is the announced one.
std::string progress_line(uint64_t done, uint64_t messages, double elapsed_seconds, double rate);

// "なし", or the keys joined by '+'.
std::string keys_text(KeyMask keys);

// The SID under each Timer0 value `entry` holds under: "c79=64255 c7a=41095".
std::string sids_text(const SearchEntry& entry, const std::vector<uint32_t>& values);

// The entries of `id` that hold under two or more of the search's `values`
// Timer0 values (under the one of a search of one): those at the front.
size_t several_count(const IdEntries& id, size_t values);

// Per ID of `result`: its header, a line per entry, and the line of single
// entries where the query keeps some.
std::string found_lines(const SearchResult& result, const SearchQuery& query);
// The same lines one at a time, each with the entry it shows (null for the
// others).
void each_found_line(
    const SearchResult& result, const SearchQuery& query,
    const std::function<void(const std::string& line, const SearchEntry* entry)>& take);

// How many of the three changes (another second, a Timer0 value config.txt
// lacks, another No count) and another VCount `e` holds.
unsigned changes_of(const Explanation& e, unsigned aimed_no_count);

// Whether the most plausible explanation measures the lead: a miss by the
// second alone.
bool measures_lead(const Explanation& likely, unsigned aimed_no_count);

// The diagnosis of `query` for the console of `params`: the aim, the ID
// obtained, what was tried, the most plausible combinations and the advice
// for the first of them.
std::string miss_lines(const MissQuery& query, const Diagnosis& diagnosis,
                       const RNGLib::Parameters& params);

}  // namespace tidlist::search

#endif  // TIDLIST_SEARCH_SEARCH_LINES_H_
