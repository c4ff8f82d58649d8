#include "src/search/search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

#include "src/boot/boot_state.h"
#include "src/kernels/boot_kernel.h"
#include "src/results/result_line.h"
#include "src/search/keys.h"
#include "src/search/search_lines.h"
#include "src/search/search_output.h"
#include "src/text/texts.h"
#include "src/walk/fast_walk.h"
#include "tests/support/kernel_guard.h"
#include "tests/support/parameters.h"
#include "tests/support/search_reference.h"
#include "tests/support/text.h"

namespace tidlist::search {
namespace {

using RNGLib::DateTime;
using test_support::example_parameters;

// What a search says before and while it runs: the boot messages grouped
// by thousands, the time they take at the measured rate, then the share done
// and the time left, from the announced rate until some are done.
TEST(SearchLinesTest, AnnouncementAndProgress) {
  using test_support::utf8_to_cp932;
  const uint64_t century = uint64_t{36525} * 86400 * 2;
  EXPECT_EQ(search::announce_line(century, 1e9),
            utf8_to_cp932("起動メッセージ6,311,520,000件を計算します(この環境で約6秒)\n"));
  const struct {
    uint64_t done;
    double seconds;
    const char* line;
  } steps[] = {
      {0, 0, "検索中   0.0%  残り 6秒"},
      {century / 2, 3, "検索中  50.0%  残り 3秒"},
      {century, 6, "検索中 100.0%  残り 0秒"},
  };
  for (const auto& step : steps) {
    EXPECT_EQ(search::progress_line(step.done, century, step.seconds, 1e9),
              utf8_to_cp932(step.line))
        << step.done;
  }
  for (const auto& [value, grouped] : {std::pair<unsigned long long, const char*>{0, "0"},
                                       {999, "999"},
                                       {1000, "1,000"},
                                       {123456789, "123,456,789"},
                                       {18446744073709551615ull, "18,446,744,073,709,551,615"}}) {
    EXPECT_EQ(texts::grouped_digits(value), grouped);
  }
}

// The key word written out by hand: 0x2FFF, one bit cleared per key from bit 0
// (A) up to bit 11 (Y), bits 12, 14 and 15 clear and bit 13 set.
TEST(KeyWordTest, BitOrderByHand) {
  struct Case {
    const char* names;
    uint32_t word;
  };
  const Case cases[] = {
      {"", 0x2FFF},      {"A", 0x2FFE},    {"B", 0x2FFD},  {"Select", 0x2FFB},  {"Start", 0x2FF7},
      {"Right", 0x2FEF}, {"Left", 0x2FDF}, {"Up", 0x2FBF}, {"Down", 0x2F7F},    {"R", 0x2EFF},
      {"L", 0x2DFF},     {"X", 0x2BFF},    {"Y", 0x27FF},  {"A+Start", 0x2FF6},
  };
  for (const Case& c : cases) {
    KeyMask keys = 0;
    std::string names = c.names;
    for (size_t at = 0; !names.empty();) {
      const size_t plus = names.find('+', at);
      const std::string name = names.substr(at, plus - at);
      const std::optional<KeyMask> key = key_named(name);
      ASSERT_TRUE(key) << name;
      keys |= *key;
      if (plus == std::string::npos) break;
      at = plus + 1;
    }
    EXPECT_EQ(key_word(keys), c.word) << c.names;
    EXPECT_EQ(key_names(keys), names.empty() ? "-" : names);
  }
}

// Word 12 of the worked example's message with A and Start held: 0x2FF6 swapped.
TEST(KeyWordTest, EntersTheMessageSwapped) {
  RNGLib::Parameters params = example_parameters();
  params.key_input = key_word(*key_named("A") | *key_named("start"));
  uint32_t words[16];
  write_boot_message(params, 0xC79, {14, 12, 28, 13, 5, 9}, words);
  EXPECT_EQ(words[12], 0xF62F0000u);
  // Every other word as with no key held.
  const std::array<uint32_t, 16> expected = {0x105F2102u, 0x0C602102u, 0x0C602102u, 0x58602102u,
                                             0x58602102u, 0x790C6000u, 0x00004E5Fu, 0x041B2C3Du,
                                             0x14122800u, 0x53050900u, 0x00000000u, 0x00000000u,
                                             0xF62F0000u, 0x80000000u, 0x00000000u, 0x000001A0u};
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), words));
}

TEST(KeyWordTest, CombinationsLeaveOutTheImpossible) {
  const std::vector<KeyMask> all = key_combinations(kAllKeys);
  // 4096 sets; 1792 hold Up+Down or Left+Right; of the other 2304, one in 16
  // holds L+R+Start+Select.
  EXPECT_EQ(all.size(), 2160u);
  EXPECT_EQ(all.front(), 0);
  for (unsigned keys = 0; keys <= kAllKeys; ++keys) {
    const bool listed = std::count(all.begin(), all.end(), keys) == 1;
    EXPECT_EQ(listed, test_support::reference_keys_possible(static_cast<KeyMask>(keys))) << keys;
  }
  for (size_t i = 1; i < all.size(); ++i) {
    EXPECT_LE(__builtin_popcount(all[i - 1]), __builtin_popcount(all[i]));
  }
  const KeyMask up_down = *key_named("Up") | *key_named("Down");
  EXPECT_EQ(key_combinations(up_down),
            (std::vector<KeyMask>{0, *key_named("Up"), *key_named("Down")}));
}

TEST(CalendarTest, AddSecondsAcrossEnds) {
  const DateTime cases[] = {{12, 2, 28, 23, 59, 57},  {13, 2, 28, 23, 59, 58},
                            {99, 12, 31, 23, 59, 55}, {0, 1, 1, 0, 0, 3},
                            {20, 6, 30, 23, 59, 59},  {24, 2, 29, 0, 0, 0}};
  for (const DateTime& when : cases) {
    for (int s = -90000; s <= 90000; s += 997) {
      const DateTime expected = test_support::reference_add_seconds(when, s);
      if (expected.year > 99) continue;
      EXPECT_EQ(add_seconds(when, s), expected) << s;
    }
    for (int s = -6; s <= 6; ++s) {
      EXPECT_EQ(add_seconds(when, s), test_support::reference_add_seconds(when, s)) << s;
    }
  }
}

TEST(CalendarTest, SearchDaysRunDayByDay) {
  SearchQuery century;
  const std::vector<DateTime> all = search_days(century);
  ASSERT_EQ(all.size(), 36525u);
  EXPECT_EQ(all.front(), (DateTime{0, 1, 1, 0, 0, 0}));
  EXPECT_EQ(all.back(), (DateTime{99, 12, 31, 0, 0, 0}));
  for (size_t i = 1; i < all.size(); ++i) {
    ASSERT_EQ(all[i], test_support::reference_add_seconds(all[i - 1], 24 * 60 * 60)) << i;
  }
  SearchQuery leap;
  leap.first_day = {24, 2, 28, 0, 0, 0};
  leap.last_day = {24, 3, 1, 0, 0, 0};
  EXPECT_EQ(
      search_days(leap),
      (std::vector<DateTime>{{24, 2, 28, 0, 0, 0}, {24, 2, 29, 0, 0, 0}, {24, 3, 1, 0, 0, 0}}));
}

// A TID under Timer0 `timer0`, keys `keys` at `when` after `n` No answers.
uint16_t tid_at(const DateTime& when, uint32_t timer0, KeyMask keys, unsigned n) {
  const RNGLib::Parameters params = example_parameters();
  return test_support::draw_of(
             test_support::reference_state(params, when, timer0, params.vcount, key_word(keys), n))
      .tid;
}

// The first TID from `when` on that two Timer0 values give alike: a target
// with an entry under both.
uint16_t tid_held_under_both(DateTime when, uint32_t a, uint32_t b, unsigned limit) {
  for (;; when = test_support::reference_add_seconds(when, 1)) {
    for (unsigned n = 0; n <= limit; ++n) {
      if (tid_at(when, a, 0, n) == tid_at(when, b, 0, n)) return tid_at(when, a, 0, n);
    }
  }
}

struct SearchCase {
  const char* name;
  SearchQuery query;
};

std::vector<SearchCase> search_cases() {
  std::vector<SearchCase> cases;
  const uint16_t both = tid_held_under_both({12, 2, 28, 0, 0, 58}, 0xC79, 0xC7A, 9);
  {
    SearchQuery q;  // a leap day between two days, at each minute's end and start
    q.first_day = {12, 2, 28, 0, 0, 0};
    q.last_day = {12, 3, 1, 0, 0, 0};
    q.lower_second = 58;
    q.upper_second = 59;
    q.timer0_values = {0xC79, 0xC7A};
    q.tids = {both, tid_at({12, 2, 29, 23, 59, 59}, 0xC7A, 0, 4), 7};
    cases.push_back({"leap_day_and_minute_ends", q});
  }
  {
    SearchQuery q;  // the year's end, a Timer0 range
    q.first_day = {13, 12, 31, 0, 0, 0};
    q.last_day = {14, 1, 1, 0, 0, 0};
    q.lower_second = 59;
    q.upper_second = 59;
    q.no_count_limit = 3;
    q.timer0_values = {0xC78, 0xC79, 0xC7A, 0xC7B};
    q.tids = {tid_at({14, 1, 1, 0, 0, 59}, 0xC7B, 0, 2),
              tid_at({13, 12, 31, 23, 59, 59}, 0xC78, 0, 0), both};
    cases.push_back({"year_end_timer0_range", q});
  }
  {
    SearchQuery q;  // equal Timer0 values: the one value holds alone
    q.first_day = q.last_day = {30, 7, 15, 0, 0, 0};
    q.lower_second = 10;
    q.upper_second = 11;
    q.no_count_limit = 12;
    q.timer0_values = {0xC79};
    // The TIDs at the ends too: a high half of 0 draws TID 0, as one of 0x10000 draws 65535.
    q.tids = {tid_at({30, 7, 15, 12, 0, 10}, 0xC79, 0, 12), 40000, 0, 65535};
    cases.push_back({"one_timer0_value", q});
  }
  {
    SearchQuery q;  // an odd number of Timer0 values: two hashed as a pair, one alone
    q.first_day = q.last_day = {45, 6, 30, 0, 0, 0};
    q.lower_second = 7;
    q.upper_second = 7;
    q.timer0_values = {0xC78, 0xC79, 0xC7A};
    q.tids = {tid_at({45, 6, 30, 9, 41, 7}, 0xC7A, 0, 9), both, 0, 65535};
    cases.push_back({"three_timer0_values", q});
  }
  {
    SearchQuery q;  // one Timer0 value within the kernels' No counts
    q.first_day = q.last_day = {30, 7, 15, 0, 0, 0};
    q.lower_second = 10;
    q.upper_second = 10;
    q.timer0_values = {0xC7A};
    q.tids = {tid_at({30, 7, 15, 3, 0, 10}, 0xC7A, 0, 9),
              tid_at({30, 7, 15, 23, 59, 10}, 0xC7A, 0, 0)};
    cases.push_back({"one_timer0_value_up_to_9", q});
  }
  {
    // More targets than the kernels compare key by key: their keys as a table.
    SearchQuery q;
    q.first_day = q.last_day = {77, 11, 2, 0, 0, 0};
    q.lower_second = 20;
    q.upper_second = 20;
    q.no_count_limit = 5;
    q.timer0_values = {0xC78, 0xC79, 0xC7A, 0xC7B};
    for (uint32_t m = 0; m < 20; ++m)
      q.tids.push_back(tid_at({77, 11, 2, 12, m, 20}, 0xC78 + m % 4, 0, m % 6));
    q.tids.push_back(0);
    cases.push_back({"many_targets", q});
  }
  {
    SearchQuery q;  // keys with the impossible sets among those allowed
    q.first_day = q.last_day = {21, 3, 1, 0, 0, 0};
    q.lower_second = 30;
    q.upper_second = 30;
    q.no_count_limit = 2;
    q.timer0_values = {0xC79, 0xC7A};
    const KeyMask allowed = *key_named("Up") | *key_named("Down") | *key_named("L") |
                            *key_named("R") | *key_named("Start") | *key_named("Select");
    q.key_sets = key_combinations(allowed);
    const KeyMask up_l = *key_named("Up") | *key_named("L");
    q.tids = {tid_at({21, 3, 1, 5, 6, 30}, 0xC7A, up_l, 1),
              tid_at({21, 3, 1, 7, 0, 30}, 0xC79, 0, 0)};
    cases.push_back({"keys", q});
  }
  {
    SearchQuery q;  // a target no date-time of the range gives
    q.first_day = q.last_day = {50, 1, 1, 0, 0, 0};
    q.lower_second = 0;
    q.upper_second = 0;
    q.no_count_limit = 0;
    q.timer0_values = {0xC79, 0xC7A};
    std::vector<bool> given(65536);
    for (uint32_t h = 0; h < 24; ++h) {
      for (uint32_t m = 0; m < 60; ++m) {
        given[tid_at({50, 1, 1, h, m, 0}, 0xC79, 0, 0)] = true;
        given[tid_at({50, 1, 1, h, m, 0}, 0xC7A, 0, 0)] = true;
      }
    }
    q.tids = {static_cast<uint16_t>(std::find(given.begin(), given.end(), false) - given.begin())};
    cases.push_back({"no_entry", q});
  }
  return cases;
}

// On every kernel this CPU runs: each has its own message pairs and its own
// test of the targets' keys.
TEST(SearchTest, HeldToTheSlowPath) {
  test_support::KernelGuard guard;
  for (SearchCase& c : search_cases()) {
    SCOPED_TRACE(c.name);
    const std::vector<SearchEntry> all =
        test_support::reference_search(example_parameters(), c.query);
    EXPECT_EQ(all.empty(), std::string_view(c.name) == "no_entry");
    const unsigned min_holds = c.query.timer0_values.size() >= 2 ? 2 : 1;
    // With single entries kept, and without (two Timer0 values then take the
    // kernels' message pairs).
    for (const kernels::Kernel kernel : kernels::kAllKernels) {
      if (!kernels::force_kernel(kernel)) continue;
      SCOPED_TRACE(kernels::kernel_name(kernel));
      for (const auto& [single_cap, threads] : {std::pair{size_t{1000000}, 1u},
                                                {size_t{1000000}, 3u},
                                                {size_t{0}, 1u},
                                                {size_t{0}, 3u}}) {
        c.query.single_cap = single_cap;
        std::vector<SearchEntry> expected = all;
        if (single_cap == 0) {
          std::erase_if(expected, [&](const SearchEntry& e) { return e.hold_count() < min_holds; });
        }
        SearchRun run;
        run.threads = threads;
        const SearchResult found = run_search(example_parameters(), c.query, run);
        ASSERT_EQ(found.ids.size(), c.query.tids.size());
        std::vector<SearchEntry> entries;
        uint64_t entries_found = 0, singles_found = 0;
        for (size_t t = 0; t < found.ids.size(); ++t) {
          EXPECT_EQ(found.ids[t].tid, c.query.tids[t]);
          entries.insert(entries.end(), found.ids[t].entries.begin(), found.ids[t].entries.end());
          entries_found += found.ids[t].entries_found;
          singles_found += found.ids[t].singles_found;
        }
        std::sort(entries.begin(), entries.end(), comes_before);
        struct {
          std::vector<SearchEntry>& entries;
        } result{entries};
        ASSERT_EQ(result.entries.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
          const SearchEntry& a = result.entries[i];
          const SearchEntry& b = expected[i];
          EXPECT_EQ(a.when, b.when) << i;
          EXPECT_EQ(a.no_count, b.no_count) << i;
          EXPECT_EQ(a.keys, b.keys) << i;
          EXPECT_EQ(a.tid, b.tid) << i;
          EXPECT_EQ(a.holds, b.holds) << i;
          EXPECT_EQ(a.sids, b.sids) << i;
        }
        const auto several = static_cast<uint64_t>(
            std::count_if(expected.begin(), expected.end(),
                          [&](const SearchEntry& e) { return e.hold_count() >= min_holds; }));
        EXPECT_EQ(entries_found, several);
        EXPECT_EQ(singles_found, single_cap == 0 ? 0 : expected.size() - several);
        EXPECT_EQ(found.messages_hashed, search_messages(c.query));
        EXPECT_FALSE(found.stopped);
      }
    }
  }
}

// Kept entries are the first ones of each ID in the search's order; the rest
// are counted.
TEST(SearchTest, CapsKeepTheFirstAndCountTheRest) {
  SearchQuery q = search_cases()[0].query;
  q.single_cap = 2;
  const std::vector<SearchEntry> all = test_support::reference_search(example_parameters(), q);
  const SearchResult found = run_search(example_parameters(), q);
  size_t capped = 0;
  for (const IdEntries& id : found.ids) {
    std::vector<SearchEntry> several, singles;
    for (const SearchEntry& e : all) {
      if (e.tid == id.tid) (e.hold_count() >= 2 ? several : singles).push_back(e);
    }
    EXPECT_EQ(id.entries_found, several.size());
    EXPECT_EQ(id.singles_found, singles.size());
    capped += singles.size() > 2;
    singles.resize(std::min<size_t>(singles.size(), 2));
    several.insert(several.end(), singles.begin(), singles.end());
    ASSERT_EQ(id.entries.size(), several.size());
    for (size_t i = 0; i < several.size(); ++i) {
      EXPECT_EQ(id.entries[i].when, several[i].when) << i;
      EXPECT_EQ(id.entries[i].no_count, several[i].no_count) << i;
      EXPECT_EQ(id.entries[i].holds, several[i].holds) << i;
    }
  }
  EXPECT_GE(capped, 1u);
}

// With one Timer0 value every entry is of that value: no line and no count
// of single entries, whatever --single asks, where two values have both.
TEST(SearchTest, OneTimer0ValueHasNoSingleEntries) {
  SearchQuery q = search_cases()[0].query;
  q.single_cap = 2;
  // The line's words before its counts.
  const std::string singles_line = texts::find_singles_line(0, 0);
  const std::string singles_words = singles_line.substr(0, singles_line.rfind(" 0"));
  const SearchResult two = run_search(example_parameters(), q);
  EXPECT_NE(found_lines(two, q).find(singles_words), std::string::npos);
  EXPECT_EQ(search_json(two, q).find("\"singles_found\": null"), std::string::npos);
  q.timer0_values.resize(1);
  const SearchResult one = run_search(example_parameters(), q);
  for (const IdEntries& id : one.ids) EXPECT_EQ(id.singles_found, 0u);
  const std::string lines = found_lines(one, q);
  EXPECT_NE(lines.find(texts::find_id_header(one.ids[0].tid, 1, one.ids[0].entries_found,
                                             one.ids[0].entries.size())),
            std::string::npos)
      << lines;
  EXPECT_EQ(lines.find(singles_words), std::string::npos) << lines;
  EXPECT_NE(search_json(one, q).find("\"singles_found\": null"), std::string::npos);
}

// Threads that cannot be started cost speed only: the same entries.
TEST(SearchTest, ThreadsThatCannotStartLeaveTheResultAlone) {
  SearchQuery q = search_cases()[1].query;
  SearchRun plain;
  plain.threads = 4;
  q.single_cap = 100;
  const SearchResult expected = run_search(example_parameters(), q, plain);
  ASSERT_TRUE(std::any_of(expected.ids.begin(), expected.ids.end(),
                          [](const IdEntries& id) { return !id.entries.empty(); }));
  for (const unsigned started : {0u, 1u}) {
    SearchRun run = plain;
    unsigned count = 0;
    run.start_thread = [&](std::function<void()> body) -> std::jthread {
      if (count++ >= started)
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      return std::jthread(std::move(body));
    };
    const SearchResult result = run_search(example_parameters(), q, run);
    ASSERT_EQ(result.ids.size(), expected.ids.size());
    EXPECT_EQ(result.messages_hashed, expected.messages_hashed) << started;
    EXPECT_FALSE(result.stopped);
    for (size_t t = 0; t < result.ids.size(); ++t) {
      EXPECT_EQ(result.ids[t].entries_found, expected.ids[t].entries_found) << started;
      ASSERT_EQ(result.ids[t].entries.size(), expected.ids[t].entries.size());
      for (size_t i = 0; i < result.ids[t].entries.size(); ++i) {
        EXPECT_EQ(result.ids[t].entries[i].when, expected.ids[t].entries[i].when);
      }
    }
  }
}

TEST(SearchTest, StopFlagCutsTheWalkShort) {
  SearchQuery q = search_cases()[0].query;
  const std::atomic<bool> stop{true};
  SearchRun run;
  run.stop = &stop;
  const SearchResult result = run_search(example_parameters(), q, run);
  EXPECT_TRUE(result.stopped);
  EXPECT_EQ(result.messages_hashed, 0u);
  for (const IdEntries& id : result.ids) EXPECT_TRUE(id.entries.empty());
}

// The list's line of an ID held under both Timer0 values is the search's first
// entry for it: both walk the same date-times in the same order.
TEST(SearchTest, FirstEntryIsTheListsLine) {
  const RNGLib::Parameters params = example_parameters();
  // With no No answer, a month holds a few dozen IDs that both values give.
  const RNGLib::DateTimeRange range{{25, 6, 1, 0, 0, 0}, {25, 6, 30, 23, 59, 59}};
  struct Quiet {
    void after_date_times(uint64_t, uint32_t) {}
    void finish(uint32_t) {}
  } quiet;
  ProgressSink progress(quiet);
  walk::WalkOptions options;
  options.no_count_limit = 0;
  const walk::WalkResult list = walk::fast_walk(params, range, options, progress);
  SearchQuery q;
  q.first_day = {25, 6, 1, 0, 0, 0};
  q.last_day = {25, 6, 30, 0, 0, 0};
  q.no_count_limit = 0;
  q.timer0_values = {params.timer0_frequent, params.timer0_shifted};
  unsigned checked = 0;
  for (uint32_t tid = 0; tid < 65536 && checked < 3; ++tid) {
    const std::optional<ResultEntry> line = parse_result_line(list.table[tid]);
    if (!line) continue;
    // Held under both: the drift message gives the same TID there.
    if (tid_at(line->when, params.timer0_shifted, 0, 0) != tid) continue;
    q.tids = {static_cast<uint16_t>(tid)};
    const SearchResult found = run_search(params, q);
    const IdEntries& result = found.ids.at(0);
    ASSERT_FALSE(result.entries.empty());
    EXPECT_EQ(result.entries[0].when, line->when) << tid;
    EXPECT_EQ(result.entries[0].no_count, line->no_count) << tid;
    EXPECT_EQ(result.entries[0].hold_count(), 2u) << tid;
    ++checked;
  }
  EXPECT_EQ(checked, 3u);
}

}  // namespace
}  // namespace tidlist::search
