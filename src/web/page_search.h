// The page's searches: every entry for chosen IDs, split by days across the
// page's workers, each running the console tool's search on one thread, and
// merged on the page in the search's order (search::comes_before), so that
// the page shows and writes what `tidlist find` does for the same query; and
// the diagnosis of a miss.
//
// A query is a list of 32-bit words: the count of target IDs and the IDs,
// the first day (year 0-99, month, day), the last day, the lower and the
// upper second, the No limit, the keys allowed (a key mask, 0: none), the
// entries kept per ID, the single entries kept per ID (0: none), the count
// of Timer0 values and the values.
// A piece's result is a list of words too: the messages hashed (high word,
// low word), the count of IDs, then per ID its TID, its entries found (high,
// low), its single entries found (high, low) and its count of entries, then
// per entry its date-time (year 0-99, month, day, hour, minute, second), No
// count, keys and Timer0 values held (a bit per value), then its SID under
// each of the query's Timer0 values.
#ifndef TIDLIST_WEB_PAGE_SEARCH_H_
#define TIDLIST_WEB_PAGE_SEARCH_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "src/search/search.h"

namespace tidlist::web {

// The entries a search on the page may keep, its distinct IDs times the
// entries and single entries kept per ID: each worker keeps as many in its
// own memory, a phone's among them.
inline constexpr uint64_t kMaxKeptEntries = 100000;

// The query of `words`; nullopt where it is beyond the search's limits (a
// day the calendar lacks, days or seconds in the wrong order, a No limit
// above search::kMaxSearchNoCount, no ID, no Timer0 value or too many, a
// value twice, keys that are no key) or keeps more than kMaxKeptEntries.
std::optional<search::SearchQuery> query_of(std::span<const uint32_t> words);

// The part of `query` that walks its days `begin` to `end` (of `days`, its
// search::search_days, `end` not included); nullopt for an empty or wrong range.
std::optional<search::SearchQuery> days_of(const search::SearchQuery& query,
                                           const std::vector<RNGLib::DateTime>& days,
                                           uint32_t begin, uint32_t end);

std::vector<uint32_t> result_words(const search::SearchResult& result, size_t values);

// The results of a query's pieces, merged as they come, in any order: the
// same as one search of the days of all of them.
class SearchMerger {
 public:
  explicit SearchMerger(const search::SearchQuery& query);

  // A piece's result words; false (nothing taken) for words that are no
  // result of this query.
  bool add(std::span<const uint32_t> words);

  const search::SearchResult& result() const { return result_; }
  const search::SearchQuery& query() const { return query_; }

 private:
  search::SearchQuery query_;
  search::SearchResult result_;
};

// One line per line of the tool's (search::found_lines), its fields
// separated by tabs: "L" and the line, or for an entry's line "E", its TID,
// its result line, keys, Timer0 values held and SIDs as that line writes
// them, then its year (0-99), month, day, hour, minute, second, No count and
// key mask in decimal.
std::string table_rows(const search::SearchResult& result, const search::SearchQuery& query);

}  // namespace tidlist::web

#endif  // TIDLIST_WEB_PAGE_SEARCH_H_
