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
//
// A diagnosis of a miss (tidlist miss), the same way:
// CSV: a header line, then one line per combination that gives the ID
// obtained, most plausible first, columns
//   rank           1 for the most plausible, then 2, 3...
//   date_time      the boot's date-time, ISO 8601 as above
//   second_offset  that date-time minus the aimed one, in seconds (-1: a
//                  second early, 1: a second late)
//   no_count       No answers at that boot, decimal
//   no_offset      that minus the aimed No count (1: one No too many)
//   timer0         the Timer0 value, lower-case hex
//   timer0_known   true when it is one of the console's two values
//                  (config.txt's), else false
//   vcount         the VCount, lower-case hex
//   vcount_offset  that minus the console's VCount
//   sid            the SID that boot gives, decimal
// JSON: one object with "aimed" ("date_time", "no_count", "keys": array of
// names), "obtained" ("tid", "sid": null when not given), "spreads"
// ("seconds", "timer0", "vcount", "no_count_max"), "combinations" (tried),
// "expected_by_chance" (of them, how many give the ID by chance alone, on
// average), "explanations" (an array of objects, one a line, with the CSV's
// columns but the rank, in its order) and "calibration": null, or the lead
// ("old_lead_ms", "lead_ms", signed, and "misses" averaged) when the miss by
// seconds changed timing.txt.
#ifndef TIDLIST_SEARCH_SEARCH_OUTPUT_H_
#define TIDLIST_SEARCH_SEARCH_OUTPUT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "rnglib/parameters.h"
#include "src/search/calibration.h"
#include "src/search/diagnosis.h"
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

// A miss's change to timing.txt.
struct CalibrationChange {
  Calibration before;
  Calibration after;
};

// `diagnosis` of `query` for a console of VCount `vcount`; `change` is null
// when the calibration stayed as it was.
std::string miss_csv(const Diagnosis& diagnosis, const MissQuery& query, uint32_t vcount);
std::string miss_json(const Diagnosis& diagnosis, const MissQuery& query, uint32_t vcount,
                      const CalibrationChange* change);

}  // namespace tidlist::search

#endif  // TIDLIST_SEARCH_SEARCH_OUTPUT_H_
