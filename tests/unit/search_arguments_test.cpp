// The command lines of tidlist find and tidlist miss as they are read.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "src/console/search_commands.h"
#include "src/search/keys.h"

namespace tidlist {
namespace {

using RNGLib::DateTime;

// Checks how argument lists become requests: the find and miss parsers each return a variant
// holding either a request or an error string, and the tests judge a command line by which one is
// held. Accepted values are then compared field by field, while refusals are checked for the bound
// they name. This helper unwraps a find query; on an error it records a failure and hands back a
// default query, so the test carries on instead of std::get throwing. Its failure message reads
// args.back(), so callers must pass at least one argument.
search::SearchQuery find_query(const std::vector<std::string>& args) {
  const auto read = parse_find_arguments(args);
  EXPECT_TRUE(std::holds_alternative<FindRequest>(read)) << args.back();
  return std::holds_alternative<FindRequest>(read) ? std::get<FindRequest>(read).query
                                                   : search::SearchQuery{};
}

TEST(SearchArgumentsTest, FindReadsEveryOption) {
  const search::SearchQuery q = find_query(
      {"7", "65535", "--timer0", "c78-c7b,0xC70,c79", "--dates", "2010-02-03..2030", "--seconds",
       "5-9", "--no-limit", "19", "--keys", "A+Up,start", "--single", "3", "--max", "12"});
  EXPECT_EQ(q.tids, (std::vector<uint16_t>{7, 65535}));
  // Timer0 values are read as hex, with or without 0x, and stay in the order given: c78-c7b
  // unfolds to four values, 0xC70 follows unsorted, and the final c79 adds nothing because the
  // range already holds it.
  EXPECT_EQ(q.timer0_values, (std::vector<uint32_t>{0xC78, 0xC79, 0xC7A, 0xC7B, 0xC70}));
  EXPECT_EQ(q.first_day, (DateTime{10, 2, 3, 0, 0, 0}));
  // A bare year as the end of a range means its last day, so 2030 becomes 31 December; years are
  // stored as offsets from 2000.
  EXPECT_EQ(q.last_day, (DateTime{30, 12, 31, 0, 0, 0}));
  EXPECT_EQ(q.lower_second, 5u);
  EXPECT_EQ(q.upper_second, 9u);
  EXPECT_EQ(q.no_count_limit, 19u);
  // Both + and the comma separate keys, and case is ignored. The three bits are the keys allowed,
  // not one fixed set: the search gets their combinations, from no key up to all three.
  EXPECT_EQ(q.key_sets, search::key_combinations(1u << 0 | 1u << 6 | 1u << 3));
  EXPECT_EQ(q.single_cap, 3u);
  EXPECT_EQ(q.entry_cap, 12u);

  // Defaults: the century, every second, No limit 9, no key, the console's
  // Timer0 values (left empty here).
  const search::SearchQuery d = find_query({"1"});
  EXPECT_EQ(d.first_day, (DateTime{0, 1, 1, 0, 0, 0}));
  EXPECT_EQ(d.last_day, (DateTime{99, 12, 31, 0, 0, 0}));
  EXPECT_EQ(d.upper_second, 59u);
  EXPECT_EQ(d.no_count_limit, 9u);
  // No key held is itself one set to search, so the default is a list with the mask 0 in it, not
  // an empty list.
  EXPECT_EQ(d.key_sets, (std::vector<search::KeyMask>{0}));
  EXPECT_TRUE(d.timer0_values.empty());
  // A single date also serves as the end of the range, and 29 February passes because 2024 is a
  // leap year.
  EXPECT_EQ(find_query({"1", "--dates", "2024-02-29"}).last_day, (DateTime{24, 2, 29, 0, 0, 0}));
  EXPECT_EQ(std::get<FindRequest>(parse_find_arguments({"1", "--csv"})).format, SearchFormat::kCsv);
  EXPECT_EQ(std::get<FindRequest>(parse_find_arguments({"--json", "1"})).format,
            SearchFormat::kJson);

  // Every ID at the default --max is within what one search keeps; an ID
  // given twice counts once.
  std::vector<std::string> every;
  for (uint32_t tid = 0; tid < 65536; ++tid) every.push_back(std::to_string(tid));
  EXPECT_TRUE(std::holds_alternative<FindRequest>(parse_find_arguments(every)));
  // Eight different IDs with this same cap are refused in RangeErrorsNameTheirBound; here the
  // repeats collapse to one ID, which asks for only a million single entries.
  EXPECT_TRUE(std::holds_alternative<FindRequest>(
      parse_find_arguments({"5", "5", "5", "5", "5", "5", "5", "5", "--single", "1000000"})));
}

TEST(SearchArgumentsTest, FindRefusesWhatItCannotTake) {
  // Among these are an empty list, an option without its value, reversed ranges, a Timer0 value
  // one past 16 bits (hex 10000), a year before 2000 and 29 February in a common year.
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"1", "--timer0"},
      {"1", "--timer0", "c7b-c78"},
      {"1", "--timer0", "10000"},
      {"1", "--dates", "1999"},
      {"1", "--dates", "2030..2010"},
      {"1", "--dates", "2023-02-29"},
      {"1", "--seconds", "9-5"},
      {"1", "--max", "0"},
      {"1", "--frobnicate"},
      {"-1"},
      {"1x"},
  };
  for (const auto& args : bad) {
    // The empty case has no last argument to print, and back() on an empty vector is undefined.
    EXPECT_TRUE(std::holds_alternative<std::string>(parse_find_arguments(args)))
        << (args.empty() ? "" : args.back());
  }
}

TEST(SearchArgumentsTest, MissReadsTheAimTheIdAndTheSpreads) {
  const auto read = parse_miss_arguments({"--aimed", "2079-04-25T14:04:00", "--no", "3", "--got",
                                          "40001", "--sid", "7", "--keys", "L+R", "--seconds", "9",
                                          "--timer0-spread", "2", "--no-calibrate"});
  // ASSERT, not EXPECT: the std::get below would throw if an error string were held.
  ASSERT_TRUE(std::holds_alternative<MissRequest>(read));
  const MissRequest& r = std::get<MissRequest>(read);
  EXPECT_EQ(r.query.aimed, (DateTime{79, 4, 25, 14, 4, 0}));
  EXPECT_EQ(r.query.aimed_no_count, 3u);
  EXPECT_EQ(r.query.obtained_tid, 40001);
  EXPECT_EQ(r.query.obtained_sid, 7);
  // R is bit 8 and L is bit 9.
  EXPECT_EQ(r.query.keys, 1u << 8 | 1u << 9);
  EXPECT_EQ(r.query.second_spread, 9u);
  EXPECT_EQ(r.query.timer0_spread, 2u);
  EXPECT_FALSE(r.calibrate);
  const auto by_id = parse_miss_arguments({"--id", "12", "--got", "5"});
  ASSERT_TRUE(std::holds_alternative<MissRequest>(by_id));
  EXPECT_EQ(std::get<MissRequest>(by_id).aimed_id, 12u);
  EXPECT_TRUE(std::get<MissRequest>(by_id).calibrate);
  // The aim twice, or half of it.
  EXPECT_TRUE(std::holds_alternative<std::string>(
      parse_miss_arguments({"--id", "12", "--no", "3", "--got", "5"})));
  EXPECT_TRUE(std::holds_alternative<std::string>(
      parse_miss_arguments({"--aimed", "2079-04-25T14:04:00", "--got", "5"})));
  // A space may stand in for the T between date and time.
  EXPECT_EQ(parse_iso_date_time("2079-04-25 14:04:00"), (DateTime{79, 4, 25, 14, 4, 0}));
  // Date, hours, minutes and seconds are all required, hour 24 and second 60 are refused, and 2100
  // lies past the two-digit years.
  for (const char* text : {"2079-04-25", "2079-04-25T24:00:00", "2079-04-25T14:04:60",
                           "2079T14:04:00", "2100-01-01T00:00:00", "2079-04-25T14:04"}) {
    EXPECT_FALSE(parse_iso_date_time(text)) << text;
  }
}

// An error for a number out of its range names the range's end.
TEST(SearchArgumentsTest, RangeErrorsNameTheirBound) {
  struct Case {
    std::variant<FindRequest, std::string> read;
    std::string bound;
  };
  const Case cases[] = {
      {parse_find_arguments({"1", "--max", "1000001"}), "1000000"},
      {parse_find_arguments({"1", "--single", "1000001"}), "1000000"},
      {parse_find_arguments({"1", "--no-limit", "20"}), "19"},
      // Eight IDs with a million single entries each: more than one search keeps.
      {parse_find_arguments({"1", "2", "3", "4", "5", "6", "7", "8", "--single", "1000000"}),
       "8000000"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(std::holds_alternative<std::string>(c.read)) << c.bound;
    // A message that merely echoed the input would not pass: 1000001 does not contain 1000000, nor
    // does 20 contain 19.
    EXPECT_NE(std::get<std::string>(c.read).find(c.bound), std::string::npos)
        << std::get<std::string>(c.read);
  }
  const auto no =
      parse_miss_arguments({"--aimed", "2079-04-25T14:04:00", "--no", "20", "--got", "5"});
  ASSERT_TRUE(std::holds_alternative<std::string>(no));
  EXPECT_NE(std::get<std::string>(no).find("19"), std::string::npos) << std::get<std::string>(no);
  // IDs past 65535, aimed at or obtained.
  for (const auto& args : {std::vector<std::string>{"--id", "65536", "--got", "5"},
                           std::vector<std::string>{"--id", "5", "--got", "65536"}}) {
    const auto id = parse_miss_arguments(args);
    ASSERT_TRUE(std::holds_alternative<std::string>(id));
    EXPECT_NE(std::get<std::string>(id).find("65535"), std::string::npos)
        << std::get<std::string>(id);
  }
}

// A list's seconds at the lookup prompt: a list of seconds no clock shows
// (60-99) leaves the search every second, not second 59 alone.
TEST(SearchArgumentsTest, PromptSearchTakesTheSecondsAClockShows) {
  struct Case {
    uint32_t lower, upper, searched_lower, searched_upper;
  };
  // The upper end is cut to 59 while the lower end is still a clock second, so 30-99 gives 30-59
  // and 59-60 gives 59-59. Once the lower end is 60 or more, nothing is left to cut and the whole
  // minute, 0-59, is searched.
  for (const Case c : {Case{0, 0, 0, 0}, Case{5, 9, 5, 9}, Case{30, 99, 30, 59},
                       Case{59, 60, 59, 59}, Case{60, 61, 0, 59}, Case{99, 99, 0, 59}}) {
    EXPECT_EQ(settable_seconds(c.lower, c.upper), std::pair(c.searched_lower, c.searched_upper))
        << c.lower << "-" << c.upper;
  }
}

}  // namespace
}  // namespace tidlist
