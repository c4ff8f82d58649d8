// A search's entries for scripts: CSV and JSON, both UTF-8 (ASCII in fact).
//
// CSV: a header line, then one line per entry (LF line ends), columns
//   tid          the ID, decimal
//   date_time    ISO 8601 local date-time, 2079-04-25T14:04:00
//   no_count     No answers, decimal
//   keys         the keys held, joined by '+' (A+Up), empty for none
//   timer0_held  the Timer0 values that give the ID, lower-case hex joined by ';'
//   sid_<t>      one column per Timer0 value t of the search (lower-case hex):
//                the SID under t, decimal, empty where t does not give the ID
// JSON: one object with "timer0_values" (hex strings), "messages_hashed",
// "stopped" and "ids", an array with an object per target ID: "id",
// "entries_found", "singles_found" (null unless single entries are kept,
// which counts them) and "entries", an array of objects (one
// a line) with "tid", "date_time", "no_count", "keys" (array of names),
// "timer0_held" (array of hex strings) and "sids" (object from hex string to
// SID), in the search's order. CSV lists the entries of each ID in turn.
#ifndef TIDLIST_SEARCH_SEARCH_OUTPUT_H_
#define TIDLIST_SEARCH_SEARCH_OUTPUT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "rnglib/parameters.h"
#include "src/search/search.h"

namespace tidlist::search {

// "2079-04-25T14:04:00".
std::string iso_date_time(const RNGLib::DateTime& when);

// "c79": a Timer0 value as the outputs and the tool's lines write it.
std::string timer0_hex(uint32_t timer0);

// The Timer0 values of `holds` (bit j for values[j]) joined by `separator`.
std::string held_values(uint32_t holds, const std::vector<uint32_t>& values,
                        const std::string& separator);

std::string search_csv(const SearchResult& result, const SearchQuery& query);
std::string search_json(const SearchResult& result, const SearchQuery& query);

}  // namespace tidlist::search

#endif  // TIDLIST_SEARCH_SEARCH_OUTPUT_H_
