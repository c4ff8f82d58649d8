// The page's search: a query's days searched in pieces, each on one thread,
// and the pieces' results merged in any order give the search of all the
// days at once; the query words are read and held to the search's limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "src/search/search.h"
#include "src/search/search_lines.h"
#include "src/search/search_output.h"
#include "src/web/page_search.h"
#include "src/web/page_texts.h"
#include "tests/support/parameters.h"

namespace tidlist {
namespace {

using search::SearchQuery;
using test_support::example_parameters;

// The words of a query: IDs, days, seconds, No limit, keys, caps, Timer0 values.
std::vector<uint32_t> words_of(const std::vector<uint32_t>& tids, RNGLib::DateTime first,
                               RNGLib::DateTime last, uint32_t lower, uint32_t upper,
                               uint32_t limit, uint32_t keys, uint32_t entry_cap,
                               uint32_t single_cap, const std::vector<uint32_t>& timer0) {
  std::vector<uint32_t> words{static_cast<uint32_t>(tids.size())};
  words.insert(words.end(), tids.begin(), tids.end());
  words.insert(words.end(),
               {first.year, first.month, first.day, last.year, last.month, last.day, lower, upper,
                limit, keys, entry_cap, single_cap, static_cast<uint32_t>(timer0.size())});
  words.insert(words.end(), timer0.begin(), timer0.end());
  return words;
}

search::SearchResult one_thread(const SearchQuery& query) {
  search::SearchRun run;
  run.threads = 1;
  return search::run_search(example_parameters(), query, run);
}

// The days of `query` in pieces of `piece_days`, merged from the last piece to the first.
web::SearchMerger in_pieces(const SearchQuery& query, uint32_t piece_days) {
  const std::vector<RNGLib::DateTime> all_days = search::search_days(query);
  const auto days = static_cast<uint32_t>(all_days.size());
  std::vector<std::vector<uint32_t>> pieces;
  for (uint32_t begin = 0; begin < days; begin += piece_days) {
    const std::optional<SearchQuery> piece =
        web::days_of(query, all_days, begin, std::min(days, begin + piece_days));
    EXPECT_TRUE(piece);
    pieces.push_back(web::result_words(one_thread(*piece), query.timer0_values.size()));
  }
  web::SearchMerger merger(query);
  std::reverse(pieces.begin(), pieces.end());
  for (const std::vector<uint32_t>& words : pieces) EXPECT_TRUE(merger.add(words));
  return merger;
}

struct PieceCase {
  const char* name;
  std::vector<uint32_t> words;
  uint32_t piece_days;
};

TEST(WebSearchTest, PiecesMergedInAnyOrderAreTheWholeSearch) {
  const std::vector<PieceCase> cases = {
      // Singles kept and cut to their cap across pieces; keys; four Timer0 values.
      {"singles, keys, c78-c7b",
       words_of({12345, 777}, {0, 1, 1, 0, 0, 0}, {0, 1, 5, 0, 0, 0}, 0, 59, 9, 1, 5, 3,
                {0xc78, 0xc79, 0xc7a, 0xc7b}),
       2},
      // A leap day and a month's end inside pieces of three days; one Timer0 value.
      {"one value over a leap day",
       words_of({0, 65535}, {4, 2, 27, 0, 0, 0}, {4, 3, 2, 0, 0, 0}, 10, 20, 19, 0, 3, 0, {0xc79}),
       3},
      // An ID asked twice, a year's end, the entries of several values kept.
      {"a year's end",
       words_of({4660, 4660, 100}, {99, 12, 29, 0, 0, 0}, {99, 12, 31, 0, 0, 0}, 0, 59, 9, 0, 100,
                2, {0xc79, 0xc7a}),
       1},
  };
  for (const PieceCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<SearchQuery> query = web::query_of(c.words);
    ASSERT_TRUE(query);
    const search::SearchResult whole = one_thread(*query);
    const web::SearchMerger merged = in_pieces(*query, c.piece_days);
    EXPECT_EQ(merged.result().messages_hashed, whole.messages_hashed);
    EXPECT_EQ(search::search_csv(merged.result(), *query), search::search_csv(whole, *query));
    EXPECT_EQ(search::found_lines(merged.result(), *query), search::found_lines(whole, *query));
    bool any = false;
    for (const search::IdEntries& id : whole.ids) any = any || !id.entries.empty();
    EXPECT_TRUE(any) << "a case with entries to merge";
  }
}

TEST(WebSearchTest, TheCenturysMessagesAreCountedWhole) {
  // More than 32 bits: 36525 days, every second, two Timer0 values, no key or A.
  const std::optional<SearchQuery> query = web::query_of(words_of(
      {1}, {0, 1, 1, 0, 0, 0}, {99, 12, 31, 0, 0, 0}, 0, 59, 9, 1, 100, 0, {0xc79, 0xc7a}));
  ASSERT_TRUE(query);
  EXPECT_EQ(search::search_messages(*query), uint64_t{36525} * 86400 * 2 * 2);
}

// The page says before and during a search what the console says on
// standard error.
TEST(WebSearchTest, TheAnnouncementAndProgressAreTheConsoles) {
  const uint64_t century = uint64_t{36525} * 86400 * 2;
  web::page_texts::set_search_announce(century, 1e9);
  EXPECT_EQ(web::page_texts::last_text(), search::announce_line(century, 1e9));
  for (const auto& [done, seconds] :
       {std::pair<uint64_t, double>{0, 0}, {century / 2, 3}, {century, 6}, {century - 1, 6}}) {
    web::page_texts::set_search_progress(done, century, seconds, 1e9);
    EXPECT_EQ(web::page_texts::last_text(), search::progress_line(done, century, seconds, 1e9))
        << done;
  }
}

TEST(WebSearchTest, WordsBeyondTheSearchsLimitsAreRefused) {
  const RNGLib::DateTime first{10, 2, 28, 0, 0, 0}, last{10, 3, 1, 0, 0, 0};
  const std::vector<uint32_t> two{0xc79, 0xc7a};
  EXPECT_TRUE(web::query_of(words_of({5}, first, last, 0, 59, 9, 0, 100, 0, two)));
  // At the bound of entries kept, an ID asked twice counted once.
  EXPECT_TRUE(web::query_of(words_of({5, 6, 5}, first, last, 0, 59, 9, 0, 40000, 10000, two)));
  struct Wrong {
    const char* name;
    std::vector<uint32_t> words;
  };
  std::vector<uint32_t> cut = words_of({5}, first, last, 0, 59, 9, 0, 100, 0, two);
  cut.pop_back();
  const std::vector<Wrong> wrong = {
      {"no ID", words_of({}, first, last, 0, 59, 9, 0, 100, 0, two)},
      {"an ID above 65535", words_of({65536}, first, last, 0, 59, 9, 0, 100, 0, two)},
      {"30 February", words_of({5}, {10, 2, 30, 0, 0, 0}, last, 0, 59, 9, 0, 100, 0, two)},
      {"29 February of 2001", words_of({5}, {1, 2, 29, 0, 0, 0}, last, 0, 59, 9, 0, 100, 0, two)},
      {"the days in the wrong order", words_of({5}, last, first, 0, 59, 9, 0, 100, 0, two)},
      {"the seconds in the wrong order", words_of({5}, first, last, 30, 20, 9, 0, 100, 0, two)},
      {"second 60", words_of({5}, first, last, 0, 60, 9, 0, 100, 0, two)},
      {"No limit 20", words_of({5}, first, last, 0, 59, 20, 0, 100, 0, two)},
      {"a key that is none",
       words_of({5}, first, last, 0, 59, 9, search::kAllKeys + 1, 100, 0, two)},
      {"no entry kept", words_of({5}, first, last, 0, 59, 9, 0, 0, 0, two)},
      {"no Timer0 value", words_of({5}, first, last, 0, 59, 9, 0, 100, 0, {})},
      {"a Timer0 value twice", words_of({5}, first, last, 0, 59, 9, 0, 100, 0, {0xc79, 0xc79})},
      {"a word short", cut},
      {"more entries kept than a page keeps",
       words_of({5, 6}, first, last, 0, 59, 9, 0, 40000, 10001, two)},
  };
  for (const Wrong& w : wrong) EXPECT_FALSE(web::query_of(w.words)) << w.name;
  // A piece's result of another query is not taken.
  const std::optional<SearchQuery> query = web::query_of(
      words_of({1, 2}, {0, 1, 1, 0, 0, 0}, {0, 1, 1, 0, 0, 0}, 0, 0, 9, 0, 5, 0, {0xc79, 0xc7a}));
  ASSERT_TRUE(query);
  SearchQuery other = *query;
  other.tids = {1};
  web::SearchMerger merger(*query);
  EXPECT_FALSE(merger.add(web::result_words(one_thread(other), 2)));
  EXPECT_TRUE(merger.add(web::result_words(one_thread(*query), 2)));
  const std::vector<RNGLib::DateTime> one_day = search::search_days(*query);
  EXPECT_FALSE(web::days_of(*query, one_day, 0, 2));
  EXPECT_FALSE(web::days_of(*query, one_day, 1, 1));
}

}  // namespace
}  // namespace tidlist
