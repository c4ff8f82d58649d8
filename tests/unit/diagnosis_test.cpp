/*
 * Checks how a missed TID is explained, how misses adjust the start timing, and how search results
 * and diagnoses are written out. The diagnosis tests plant a known miss through the reference
 * helpers, hand its TID to diagnose_miss and expect the planted combination back. The calibration
 * tests work through the lead arithmetic and the small text format that stores it. The output
 * tests parse the CSV and JSON again and compare them, entry by entry and in order, with the
 * structures they were made from.
 */
#include "src/search/diagnosis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "src/search/calibration.h"
#include "src/search/search.h"
#include "src/search/search_output.h"
#include "src/text/texts.h"
#include "tests/support/parameters.h"
#include "tests/support/search_reference.h"

namespace tidlist::search {
namespace {

using RNGLib::DateTime;
using test_support::example_parameters;

// One miss to plant: second_offset and no_offset are relative to the aim, while timer0 is the
// value itself.
struct Planted {
  const char* kind;
  int second_offset;
  uint32_t timer0;
  int no_offset;
};

// Misses planted around aims at the ends of a minute, of a day and of a year:
// the diagnosis names the planted one first, and finds every combination the
// slow path finds.
TEST(DiagnosisTest, NamesEachPlantedMissFirst) {
  const RNGLib::Parameters params = example_parameters();  // Timer0 c79 and c7a
  const Planted planted[] = {
      {"later second", +1, 0xC79, 0},    {"earlier second", -2, 0xC7A, 0},
      {"Timer0 not known", 0, 0xC7B, 0}, {"one No too many", 0, 0xC79, +1},
      {"one No too few", 0, 0xC7A, -1},
  };
  // The offsets carry across these boundaries: 13:05:59 plus 1 second is 13:06:00, and 2020-03-01
  // 00:00:01 minus 2 seconds is 23:59:59 on the leap day, 29 February.
  const DateTime aims[] = {{14, 12, 28, 13, 5, 59}, {19, 12, 31, 23, 59, 58}, {20, 3, 1, 0, 0, 1}};
  for (const DateTime& aim : aims) {
    for (const Planted& p : planted) {
      SCOPED_TRACE(p.kind);
      MissQuery query;
      query.aimed = aim;
      query.aimed_no_count = 3;
      const DateTime hit = test_support::reference_add_seconds(aim, p.second_offset);
      // The state comes from the reference path, not from the code under test. The 3 here and in
      // the checks below is the aimed No count and has to change together with it.
      const uint64_t state = test_support::reference_state(
          params, hit, p.timer0, params.vcount, 0x2FFF, static_cast<unsigned>(3 + p.no_offset));
      // With the SID left unset, other combinations may share this 16-bit TID by chance, so the
      // ranking has to put the planted one in front.
      query.obtained_tid = test_support::draw_of(state).tid;
      const Diagnosis diagnosis = diagnose_miss(params, query);
      ASSERT_FALSE(diagnosis.explanations.empty());
      const Explanation& first = diagnosis.explanations.front();
      EXPECT_EQ(first.second_offset, p.second_offset);
      EXPECT_EQ(first.when, hit);
      EXPECT_EQ(first.timer0, p.timer0);
      // 0xC7B is the one planted value that the parameters do not list.
      EXPECT_EQ(first.timer0_known, p.timer0 != 0xC7B);
      EXPECT_EQ(first.vcount_offset, 0);
      EXPECT_EQ(first.no_count, static_cast<unsigned>(3 + p.no_offset));

      // The reference list is sorted with more_plausible, so this compares the set found and its
      // agreement with that order. The checks on the first explanation above do not rely on the
      // comparison function.
      std::vector<Explanation> expected = test_support::reference_explanations(params, query);
      std::sort(expected.begin(), expected.end(),
                [](const Explanation& a, const Explanation& b) { return more_plausible(a, b, 3); });
      ASSERT_EQ(diagnosis.explanations.size(), expected.size());
      for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(diagnosis.explanations[i].when, expected[i].when);
        EXPECT_EQ(diagnosis.explanations[i].timer0, expected[i].timer0);
        EXPECT_EQ(diagnosis.explanations[i].vcount_offset, expected[i].vcount_offset);
        EXPECT_EQ(diagnosis.explanations[i].no_count, expected[i].no_count);
        EXPECT_EQ(diagnosis.explanations[i].sid, expected[i].sid);
      }
      // 11 seconds, 18 Timer0 values (c71-c82), 3 VCounts, 20 No counts.
      EXPECT_EQ(diagnosis.combinations, 11u * 18 * 3 * 20);
    }
  }
}

TEST(DiagnosisTest, SidNarrowsAndAnotherVCountComesLast) {
  const RNGLib::Parameters params = example_parameters();
  MissQuery query;
  query.aimed = {30, 1, 1, 12, 0, 30};
  query.aimed_no_count = 0;
  // The aimed second, a known Timer0 and the aimed No count are kept, so VCount is the one thing
  // that differs from the aim.
  const uint64_t state =
      test_support::reference_state(params, query.aimed, 0xC79, params.vcount + 1, 0x2FFF, 0);
  query.obtained_tid = test_support::draw_of(state).tid;
  query.obtained_sid = test_support::draw_of(state).sid;
  const Diagnosis diagnosis = diagnose_miss(params, query);
  ASSERT_EQ(diagnosis.explanations.size(), 1u);
  EXPECT_EQ(diagnosis.explanations[0].vcount_offset, 1);
  // TID and SID together have 2^32 values, so 11880 combinations would match by chance about
  // 0.000003 times. With the TID alone it would be about 0.18, far above this bound.
  EXPECT_LT(diagnosis.expected_by_chance, 1e-4);
}

// A later boot than aimed means the game started too late: the lead grows.
TEST(CalibrationTest, SignAndAverage) {
  const Calibration reported;
  EXPECT_EQ(reported.lead_ms, kReportedLeadMs);
  // The arguments are the calibration so far, the lead in use at the miss, and the seconds by
  // which the boot was late. The miss measures 1000 + 1 * 1000 = 2000, and this first measurement
  // replaces the reported lead instead of being averaged with it.
  const Calibration later = with_miss(reported, 1000, +1);
  EXPECT_EQ(later, (Calibration{2000, 1}));
  const Calibration earlier = with_miss(reported, 1000, -1);
  EXPECT_EQ(earlier, (Calibration{0, 1}));
  // A second miss measuring 1000 with the lead then in use averages with the first.
  EXPECT_EQ(with_miss(later, 2000, -1), (Calibration{1500, 2}));
  // A boot on the aimed second counts as a measurement too: (2 * 1500 + 1500) / 3 stays 1500 while
  // the count rises to 3.
  EXPECT_EQ(with_miss(Calibration{1500, 2}, 1500, 0), (Calibration{1500, 3}));

  // The wait is the target second less the lead, 5000 - 1000 = 4000. If that is negative, the
  // start moves to the minute before: 0 - 1000 + 60000 = 59000. A negative lead lengthens the
  // wait.
  EXPECT_EQ(start_timing(5, 1000).wait_ms, 4000);
  EXPECT_FALSE(start_timing(5, 1000).minute_before);
  EXPECT_EQ(start_timing(0, 1000).wait_ms, 59000);
  EXPECT_TRUE(start_timing(0, 1000).minute_before);
  EXPECT_EQ(start_timing(3, -500).wait_ms, 3500);
}

TEST(CalibrationTest, FileRoundTripAndDamage) {
  // 60000 is the largest lead accepted; 60001 is refused below.
  for (const Calibration c : {Calibration{}, Calibration{-250, 4}, Calibration{60000, 1}}) {
    EXPECT_EQ(parse_calibration(format_calibration(c)), c);
  }
  // Refused in turn: a missing header line, a lead that is not a number, a lead above the limit,
  // and a missing lead line.
  EXPECT_FALSE(parse_calibration("lead_ms=5\r\nmisses=1\r\n"));
  EXPECT_FALSE(parse_calibration("tidlist-timing 1\r\nlead_ms=abc\r\nmisses=1\r\n"));
  EXPECT_FALSE(parse_calibration("tidlist-timing 1\r\nlead_ms=60001\r\nmisses=1\r\n"));
  EXPECT_FALSE(parse_calibration("tidlist-timing 1\r\nmisses=1\r\n"));
}

// The CSV's and JSON's lines read back as the entries they were made from.
TEST(SearchOutputTest, CsvAndJsonReadBack) {
  SearchQuery q;
  q.first_day = q.last_day = {79, 4, 25, 0, 0, 0};
  q.lower_second = 0;
  q.upper_second = 1;
  q.no_count_limit = 9;
  q.timer0_values = {0xC79, 0xC7A, 0xC7B};
  q.key_sets = {0, 1u << 0 | 1u << 6};
  q.single_cap = 5;
  // The first target is a TID the example console gives inside the queried day, seconds and No
  // counts, so the search has something to find.
  q.tids = {test_support::draw_of(test_support::reference_state(example_parameters(),
                                                                {79, 4, 25, 14, 4, 0}, 0xC7A, 0x60,
                                                                0x2FFF, 3))
                .tid,
            12345};
  const SearchResult result = run_search(example_parameters(), q);
  // Flattened in the order of result.ids, which is the order both outputs are expected to follow.
  std::vector<SearchEntry> entries;
  for (const IdEntries& id : result.ids) {
    entries.insert(entries.end(), id.entries.begin(), id.entries.end());
  }
  ASSERT_GE(entries.size(), 2u);

  std::istringstream csv(search_csv(result, q));
  std::string line;
  std::getline(csv, line);
  EXPECT_EQ(line, "tid,date_time,no_count,keys,timer0_held,sid_c79,sid_c7a,sid_c7b");
  for (const SearchEntry& e : entries) {
    ASSERT_TRUE(std::getline(csv, line));
    std::vector<std::string> cells;
    std::stringstream cut(line);
    for (std::string cell; std::getline(cut, cell, ',');) cells.push_back(cell);
    // getline yields no cell after a final comma, so a blank last SID is added by hand; otherwise
    // such a line would count 7 cells.
    if (line.back() == ',') cells.push_back("");
    ASSERT_EQ(cells.size(), 8u) << line;
    EXPECT_EQ(std::stoul(cells[0]), e.tid);
    const DateTime& w = e.when;
    EXPECT_EQ(cells[1], texts::format_text("20%02u-%02u-%02uT%02u:%02u:%02u", w.year, w.month,
                                           w.day, w.hour, w.minute, w.second));
    EXPECT_EQ(std::stoul(cells[2]), e.no_count);
    EXPECT_EQ(cells[3], e.keys == 0 ? "" : key_names(e.keys));
    std::string held;
    for (size_t j = 0; j < 3; ++j) {
      // Bit j of holds belongs to timer0_values[j], so 0b101 gives "c79;c7b" and leaves the
      // sid_c7a cell blank.
      const bool holds = (e.holds >> j & 1) != 0;
      if (holds)
        held += (held.empty() ? "" : ";") + std::string(j == 0 ? "c79" : j == 1 ? "c7a" : "c7b");
      EXPECT_EQ(cells[5 + j], holds ? std::to_string(e.sids[j]) : "") << line;
    }
    EXPECT_EQ(cells[4], held);
  }
  EXPECT_FALSE(std::getline(csv, line));

  // JSON: one entry object a line, its fields in a fixed order.
  const std::string json = search_json(result, q);
  EXPECT_NE(json.find("\"timer0_values\": [\"c79\", \"c7a\", \"c7b\"]"), std::string::npos);
  std::istringstream lines(json);
  size_t read = 0;
  while (std::getline(lines, line)) {
    if (line.find("{\"tid\"") == std::string::npos) continue;
    ASSERT_LT(read, entries.size());
    const SearchEntry& e = entries[read++];
    unsigned tid = 0, no = 0;
    char when[20] = {};
    // The leading space in the format skips the indentation. %19 fits a date-time such as
    // 2079-04-25T14:04:00 and leaves room for the terminator in when.
    ASSERT_EQ(
        std::sscanf(line.c_str(), " {\"tid\": %u, \"date_time\": \"%19[^\"]\", \"no_count\": %u",
                    &tid, when, &no),
        3)
        << line;
    EXPECT_EQ(tid, e.tid);
    EXPECT_EQ(std::string(when), iso_date_time(e.when));
    EXPECT_EQ(no, e.no_count);
    for (size_t j = 0; j < 3; ++j) {
      const std::string sid =
          "\"" + timer0_hex(q.timer0_values[j]) + "\": " + std::to_string(e.sids[j]);
      EXPECT_EQ(line.find(sid) != std::string::npos, (e.holds >> j & 1) != 0) << line;
    }
    EXPECT_EQ(line.find("\"Up\"") != std::string::npos, (e.keys & (1u << 6)) != 0);
  }
  EXPECT_EQ(read, entries.size());
  // These totals are the counts found, which may exceed the number of entries kept under the caps.
  for (const IdEntries& id : result.ids) {
    EXPECT_NE(json.find(texts::format_text(
                  "{\"id\": %u, \"entries_found\": %llu, \"singles_found\": %llu", id.tid,
                  static_cast<unsigned long long>(id.entries_found),
                  static_cast<unsigned long long>(id.singles_found))),
              std::string::npos);
  }
  // Not counted where none are kept.
  q.single_cap = 0;
  // A cap of 0 must give null rather than 0, which would read as a count of none. This runs a new
  // search; json below still belongs to the first result.
  EXPECT_NE(search_json(run_search(example_parameters(), q), q).find("\"singles_found\": null"),
            std::string::npos);
  EXPECT_NE(json.find(texts::format_text("\"messages_hashed\": %llu",
                                         static_cast<unsigned long long>(result.messages_hashed))),
            std::string::npos);
}

// A diagnosis's CSV and JSON read back as the combinations they were made
// from, in their order.
TEST(SearchOutputTest, MissCsvAndJsonReadBack) {
  const RNGLib::Parameters params = example_parameters();
  MissQuery query;
  query.aimed = {19, 12, 31, 23, 59, 58};
  query.aimed_no_count = 3;
  query.keys = 1u << 0 | 1u << 6;
  query.second_spread = 60;  // wide enough for chance combinations beside the planted one
  // Planted one second after the aim, with Timer0 c7b, No count 4 instead of 3, and the same keys
  // held as in the query.
  query.obtained_tid =
      test_support::draw_of(test_support::reference_state(params, {19, 12, 31, 23, 59, 59}, 0xC7B,
                                                          params.vcount, key_word(query.keys), 4))
          .tid;
  const Diagnosis diagnosis = diagnose_miss(params, query);
  ASSERT_GE(diagnosis.explanations.size(), 2u);

  std::istringstream csv(miss_csv(diagnosis, query, params.vcount));
  std::string line;
  std::getline(csv, line);
  EXPECT_EQ(line,
            "rank,date_time,second_offset,no_count,no_offset,timer0,timer0_known,vcount,"
            "vcount_offset,sid");
  const std::string json = miss_json(diagnosis, query, params.vcount, nullptr);
  std::istringstream json_lines(json);
  size_t rank = 0;
  for (std::string json_line; std::getline(json_lines, json_line);) {
    // rfind with position 0 tests for a prefix. It picks out the explanation lines and passes over
    // the "aimed" line, which holds a date_time as well.
    if (json_line.rfind("    {\"date_time\"", 0) != 0) continue;
    ASSERT_LT(rank, diagnosis.explanations.size());
    const Explanation& e = diagnosis.explanations[rank++];
    ASSERT_TRUE(std::getline(csv, line));
    unsigned csv_rank = 0, no = 0, timer0 = 0, vcount = 0, sid = 0;
    int second_offset = 0, no_offset = 0, vcount_offset = 0;
    char when[20] = {}, known[6] = {};
    ASSERT_EQ(
        std::sscanf(line.c_str(), "%u,%19[^,],%d,%u,%d,%x,%5[^,],%x,%d,%u", &csv_rank, when,
                    &second_offset, &no, &no_offset, &timer0, known, &vcount, &vcount_offset, &sid),
        10)
        << line;
    // rank was already increased above, so the CSV ranks count from 1.
    EXPECT_EQ(csv_rank, rank);
    // Captures by reference, so the same checks run on the values read from the CSV and again
    // after the JSON has overwritten them.
    const auto same_as_made = [&] {
      EXPECT_EQ(std::string(when), iso_date_time(e.when));
      EXPECT_EQ(second_offset, e.second_offset);
      EXPECT_EQ(no, e.no_count);
      EXPECT_EQ(no_offset, static_cast<int>(e.no_count) - 3);
      EXPECT_EQ(timer0, e.timer0);
      EXPECT_EQ(std::string(known), e.timer0_known ? "true" : "false");
      // A negative offset wraps in unsigned arithmetic and still gives the right sum: 0x60 with -1
      // is 0x5F.
      EXPECT_EQ(vcount, params.vcount + static_cast<uint32_t>(e.vcount_offset));
      EXPECT_EQ(vcount_offset, e.vcount_offset);
      EXPECT_EQ(sid, e.sid);
    };
    same_as_made();
    // The count of 9 matters: a field that failed to parse would keep its CSV value, and the
    // second comparison would pass on stale data.
    ASSERT_EQ(std::sscanf(json_line.c_str(),
                          " {\"date_time\": \"%19[^\"]\", \"second_offset\": %d, \"no_count\": %u, "
                          "\"no_offset\": %d, \"timer0\": \"%x\", \"timer0_known\": %5[a-z], "
                          "\"vcount\": \"%x\", \"vcount_offset\": %d, \"sid\": %u}",
                          when, &second_offset, &no, &no_offset, &timer0, known, &vcount,
                          &vcount_offset, &sid),
              9)
        << json_line;
    same_as_made();
  }
  EXPECT_EQ(rank, diagnosis.explanations.size());
  EXPECT_FALSE(std::getline(csv, line));
  // The planted miss first: a second late, Timer0 c7b, one No too many.
  EXPECT_EQ(diagnosis.explanations[0].timer0, 0xC7Bu);
  EXPECT_NE(json.find("\"aimed\": {\"date_time\": \"2019-12-31T23:59:58\", \"no_count\": 3, "
                      "\"keys\": [\"A\", \"Up\"]}"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find(texts::format_text("\"combinations\": %llu,",
                                         static_cast<unsigned long long>(diagnosis.combinations))),
            std::string::npos);
  // The query gave no SID, which is written as null.
  EXPECT_NE(json.find("\"obtained\": {\"tid\": " + std::to_string(query.obtained_tid) +
                      ", \"sid\": null}"),
            std::string::npos);
  EXPECT_NE(json.find("\"calibration\": null\n}\n"), std::string::npos);
  // The old calibration contributes just its lead; the miss count written is the new one.
  const CalibrationChange change{{-500, 0}, {1500, 2}};
  EXPECT_NE(miss_json(diagnosis, query, params.vcount, &change)
                .find("\"calibration\": {\"old_lead_ms\": -500, \"lead_ms\": 1500, \"misses\": 2}"),
            std::string::npos);
}

}  // namespace
}  // namespace tidlist::search
