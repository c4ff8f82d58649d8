/*
 * Turns the page's word lists into search queries and results, and back. query_of() checks a
 * query, days_of() cuts it into pieces by day, and result_words() packs the result of a piece.
 * SearchMerger::add() unpacks those words and merges them into one result, which table_rows()
 * writes as tab-separated lines. result_words() and add() must keep the same word order and the
 * same number of Timer0 values.
 */
#include "src/web/page_search.h"

#include <algorithm>
#include <tuple>

#include "src/results/result_line.h"
#include "src/search/keys.h"
#include "src/search/search_lines.h"
#include "src/search/search_output.h"
#include "src/text/texts.h"
#include "src/walk/fast_walk.h"

namespace tidlist::web {
namespace {

using RNGLib::DateTime;
using search::IdEntries;
using search::SearchEntry;

// Reads words in turn; a read past the end gives 0 and marks the reader.
class WordReader {
 public:
  explicit WordReader(std::span<const uint32_t> words) : words_(words) {}
  uint32_t next() {
    if (at_ >= words_.size()) {
      short_ = true;
      return 0;
    }
    return words_[at_++];
  }
  uint64_t next64() {
    // Read in a statement of its own: within one expression the two next() calls could run in
    // either order and swap the halves.
    const uint64_t high = next();
    return high << 32 | next();
  }
  // Lets callers read everything first and check once at the end: false both when words ran out
  // and when some are left over.
  bool whole() const { return !short_ && at_ == words_.size(); }

 private:
  std::span<const uint32_t> words_;
  size_t at_ = 0;
  bool short_ = false;
};

void put64(std::vector<uint32_t>& words, uint64_t value) {
  words.push_back(static_cast<uint32_t>(value >> 32));
  words.push_back(static_cast<uint32_t>(value));
}

std::optional<DateTime> day_of(WordReader& in) {
  const uint32_t year = in.next(), month = in.next(), day = in.next();
  // The month is tested before the calendar is asked, so calendar_days_in_month() gets only years
  // 0 to 99 and months 1 to 12.
  if (year > 99 || month < 1 || month > 12 || day < 1 ||
      day > search::calendar_days_in_month(year, month)) {
    return std::nullopt;
  }
  return DateTime{year, month, day, 0, 0, 0};
}

bool earlier_day(const DateTime& a, const DateTime& b) {
  return std::tie(a.year, a.month, a.day) < std::tie(b.year, b.month, b.day);
}

// The entries of `more` merged into `kept` (both in order), cut to `cap`.
void merge_into(std::vector<SearchEntry>& kept, const std::vector<SearchEntry>& more, size_t cap) {
  // Both inputs must already be sorted by comes_before, as std::merge requires. With a cap of 3,
  // lists of 2 and 4 entries give the first 3 of the 6. A cut entry has `cap` entries before it
  // and later merges only add more, so it could not have come back.
  std::vector<SearchEntry> merged;
  merged.reserve(kept.size() + more.size());
  std::merge(kept.begin(), kept.end(), more.begin(), more.end(), std::back_inserter(merged),
             search::comes_before);
  if (merged.size() > cap) merged.resize(cap);
  kept = std::move(merged);
}

}  // namespace

std::optional<search::SearchQuery> query_of(std::span<const uint32_t> words) {
  WordReader in(words);
  search::SearchQuery query;
  const uint32_t tids = in.next();
  // Each ID takes a word, so a count above the list's length cannot be true; refusing it here
  // keeps a short list from driving a huge loop.
  if (tids == 0 || tids > words.size()) return std::nullopt;
  for (uint32_t k = 0; k < tids; ++k) {
    const uint32_t tid = in.next();
    if (tid > 65535) return std::nullopt;
    query.tids.push_back(static_cast<uint16_t>(tid));
  }
  const std::optional<DateTime> first = day_of(in);
  const std::optional<DateTime> last = day_of(in);
  // Equal days pass: a search may cover a single day.
  if (!first || !last || earlier_day(*last, *first)) return std::nullopt;
  query.first_day = *first;
  query.last_day = *last;
  query.lower_second = in.next();
  query.upper_second = in.next();
  query.no_count_limit = in.next();
  const uint32_t allowed = in.next();
  const uint32_t entry_cap = in.next();
  const uint32_t single_cap = in.next();
  const uint32_t values = in.next();
  // The entry cap must be at least 1, while a single cap of 0 is allowed and keeps no single
  // entries. The keys are bounded here, before the cast to KeyMask below.
  if (query.upper_second > 59 || query.lower_second > query.upper_second ||
      query.no_count_limit > search::kMaxSearchNoCount || allowed > search::kAllKeys ||
      entry_cap == 0 || entry_cap > search::kMaxKeptPerId || single_cap > search::kMaxKeptPerId ||
      values == 0 || values > search::kMaxTimer0Values) {
    return std::nullopt;
  }
  query.key_sets = search::key_combinations(static_cast<search::KeyMask>(allowed));
  query.entry_cap = entry_cap;
  query.single_cap = single_cap;
  for (uint32_t j = 0; j < values; ++j) {
    const uint32_t timer0 = in.next();
    if (timer0 > RNGLib::kMaxTimer0 ||
        std::find(query.timer0_values.begin(), query.timer0_values.end(), timer0) !=
            query.timer0_values.end()) {
      return std::nullopt;
    }
    query.timer0_values.push_back(timer0);
  }
  if (!in.whole()) return std::nullopt;
  // A copy is sorted because query.tids must keep the order the IDs were given in, which
  // SearchMerger follows.
  std::vector<uint16_t> distinct = query.tids;
  std::sort(distinct.begin(), distinct.end());
  const auto ids =
      static_cast<uint64_t>(std::unique(distinct.begin(), distinct.end()) - distinct.begin());
  // Multiplied in 64 bits so that it cannot wrap. 1000 distinct IDs at 60 + 40 entries make
  // exactly 100000 and pass; one more ID is refused. An ID given twice counts once.
  if (ids * (uint64_t{query.entry_cap} + query.single_cap) > kMaxKeptEntries) return std::nullopt;
  return query;
}

std::optional<search::SearchQuery> days_of(const search::SearchQuery& query,
                                           const std::vector<DateTime>& days, uint32_t begin,
                                           uint32_t end) {
  // `end` is not included but last_day is, hence days[end - 1]: begin 2 and end 5 walk days[2] to
  // days[4].
  if (begin >= end || end > days.size()) return std::nullopt;
  search::SearchQuery piece = query;
  piece.first_day = days[begin];
  piece.last_day = days[end - 1];
  return piece;
}

// `values` must be the query's count of Timer0 values, since add() reads that many SIDs per entry;
// another number would shift every word after the first entry.
std::vector<uint32_t> result_words(const search::SearchResult& result, size_t values) {
  std::vector<uint32_t> words;
  put64(words, result.messages_hashed);
  words.push_back(static_cast<uint32_t>(result.ids.size()));
  for (const IdEntries& id : result.ids) {
    words.push_back(id.tid);
    put64(words, id.entries_found);
    put64(words, id.singles_found);
    words.push_back(static_cast<uint32_t>(id.entries.size()));
    for (const SearchEntry& e : id.entries) {
      const DateTime& w = e.when;
      words.insert(words.end(), {w.year, w.month, w.day, w.hour, w.minute, w.second, e.no_count,
                                 e.keys, e.holds});
      for (size_t j = 0; j < values; ++j) words.push_back(e.sids[j]);
    }
  }
  return words;
}

// Starts with an empty record for each ID, so that pieces can be matched to it by position and an
// ID with no entries still has its place in the result.
SearchMerger::SearchMerger(const search::SearchQuery& query) : query_(query) {
  // One ID once, in the query's order, as the search keeps them; thousands
  // of IDs cost no search among those taken.
  std::vector<bool> seen(65536);
  for (const uint16_t tid : query.tids) {
    if (!seen[tid]) result_.ids.push_back(IdEntries{tid, {}, 0, 0});
    seen[tid] = true;
  }
}

// Works in two stages: the words are read into `piece` and checked, and result_ changes only once
// all of them fit. A false return therefore leaves the merge as it was.
bool SearchMerger::add(std::span<const uint32_t> words) {
  const size_t values = query_.timer0_values.size();
  WordReader in(words);
  const uint64_t hashed = in.next64();
  if (in.next() != result_.ids.size()) return false;
  std::vector<IdEntries> piece(result_.ids.size());
  for (size_t k = 0; k < piece.size(); ++k) {
    IdEntries& id = piece[k];
    id.tid = static_cast<uint16_t>(in.next());
    id.entries_found = in.next64();
    id.singles_found = in.next64();
    const uint32_t count = in.next();
    // The IDs must come in the order the constructor set, and an entry count larger than the whole
    // list is refused before its loop.
    if (id.tid != result_.ids[k].tid || count > words.size()) return false;
    for (uint32_t n = 0; n < count; ++n) {
      SearchEntry e;
      // A braced list is evaluated from left to right, so these reads follow the word order year
      // to second.
      e.when = {in.next(), in.next(), in.next(), in.next(), in.next(), in.next()};
      e.no_count = in.next();
      e.keys = static_cast<search::KeyMask>(in.next());
      e.holds = in.next();
      e.tid = id.tid;
      for (size_t j = 0; j < values; ++j) e.sids[j] = static_cast<uint16_t>(in.next());
      id.entries.push_back(e);
    }
  }
  if (!in.whole()) return false;
  result_.messages_hashed += hashed;
  for (size_t k = 0; k < piece.size(); ++k) {
    IdEntries& kept = result_.ids[k];
    const IdEntries& more = piece[k];
    // The totals count what was found, not what is kept: pieces with 8 and 7 finds under a cap of
    // 10 give a total of 15 and a list of 10.
    kept.entries_found += more.entries_found;
    kept.singles_found += more.singles_found;
    // Most IDs of a search of many have no entry in a piece of a few days.
    if (more.entries.empty()) continue;
    // Each holds its entries of several Timer0 values first, then its single ones.
    const auto split = [&](const std::vector<SearchEntry>& entries) {
      const auto several = static_cast<std::ptrdiff_t>(
          search::several_count(IdEntries{kept.tid, entries, 0, 0}, values));
      return std::pair{std::vector<SearchEntry>(entries.begin(), entries.begin() + several),
                       std::vector<SearchEntry>(entries.begin() + several, entries.end())};
    };
    auto [entries, singles] = split(kept.entries);
    const auto [more_entries, more_singles] = split(more.entries);
    // The two kinds are merged and cut apart, each to its own cap, then joined with the single
    // entries last. The next split() relies on that order.
    merge_into(entries, more_entries, query_.entry_cap);
    merge_into(singles, more_singles, query_.single_cap);
    entries.insert(entries.end(), singles.begin(), singles.end());
    kept.entries = std::move(entries);
  }
  return true;
}

std::string table_rows(const search::SearchResult& result, const search::SearchQuery& query) {
  std::string out;
  search::each_found_line(result, query, [&](const std::string& line, const SearchEntry* e) {
    // Cuts the line ends off the back. For a line of nothing else, find_last_not_of() gives npos,
    // and npos + 1 wraps to 0, which leaves an empty string.
    const std::string shown = line.substr(0, line.find_last_not_of('\n') + 1);
    if (e == nullptr) {
      out += "L\t" + shown + "\n";
      return;
    }
    const DateTime& w = e->when;
    out += texts::format_text(
        "E\t%u\t%s\t%s\t%s\t%s\t%u\t%u\t%u\t%u\t%u\t%u\t%u\t%u\n", e->tid,
        result_line(w, e->no_count).c_str(), search::keys_text(e->keys).c_str(),
        search::held_values(e->holds, query.timer0_values, " ").c_str(),
        search::sids_text(*e, query.timer0_values).c_str(), w.year, w.month, w.day, w.hour,
        w.minute, w.second, e->no_count, static_cast<unsigned>(e->keys));
  });
  return out;
}

}  // namespace tidlist::web
