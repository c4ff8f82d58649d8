// The result line: the entry text of one date-time and No count, the entry
// of a TID no date-time gave, reading a line back, and what result.txt may
// store.
#include "src/results/result_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/result_files.h"
#include "tests/support/text.h"

namespace tidlist {
namespace {

using RNGLib::DateTime;

// Result lines are CP932 bytes while the literals in this source are UTF-8, so expected text is
// converted before the bytes are compared.
std::string cp932(const std::string& utf8) { return test_support::utf8_to_cp932(utf8); }

TEST(ResultLineTest, NamesTheDateTimeAndNoCount) {
  struct Case {
    DateTime when;
    unsigned n;
    const char* utf8;
  };
  const Case cases[] = {
      {{0, 1, 1, 0, 0, 0}, 0, "00年01月01日, 00時00分00秒, いいえを0回"},
      {{14, 12, 28, 13, 5, 9}, 3, "14年12月28日, 13時05分09秒, いいえを3回"},
      {{99, 12, 31, 23, 59, 99}, 9, "99年12月31日, 23時59分99秒, いいえを9回"},
      // Wider values take more digits; n is never zero-filled.
      {{14, 12, 28, 13, 5, 9}, 10, "14年12月28日, 13時05分09秒, いいえを10回"},
      {{100, 5, 7, 123, 4, 60}, 12, "100年05月07日, 123時04分60秒, いいえを12回"},
      {{4294967295u, 0, 0, 0, 0, 0},
       4294967295u,
       "4294967295年00月00日, 00時00分00秒, いいえを4294967295回"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(result_line(c.when, c.n), cp932(c.utf8)) << c.utf8;
    // The same bytes written in place, within the room every line has.
    std::string room(kMaxResultLineLength, '\0');
    // write_result_line() returns the length it wrote, and cutting the buffer to that length drops
    // the unused zero bytes, so the comparison also checks the returned length.
    room.resize(write_result_line(c.when, c.n, room.data()));
    EXPECT_EQ(room, cp932(c.utf8)) << c.utf8;
  }
  // With two-digit fields and a one-digit count this is 39 bytes: 13 digits, 11 two-byte
  // characters and two ", " separators.
  EXPECT_EQ(result_line({0, 1, 1, 0, 0, 0}, 0).size(), kResultLineLength);
}

TEST(ResultLineTest, NoEntryLineFillsTheResultWidth) {
  const std::string line = no_entry_line();
  const std::string text = cp932("該当なし");
  // Four characters of two bytes each, which leaves 39 - 8 = 31 spaces of padding.
  ASSERT_EQ(text.size(), 8u);
  EXPECT_EQ(line, text + std::string(kResultLineLength - text.size(), ' '));
}

// The round trip keeps to values of the fixed width: date-time fields below 100 and a count of one
// digit.
TEST(ResultLineParseTest, ReadsBackEveryLineTheWalkWrites) {
  const std::vector<std::pair<RNGLib::DateTime, unsigned>> lines = {
      {{0, 1, 1, 0, 0, 0}, 0},     {{14, 12, 28, 13, 5, 9}, 3}, {{99, 12, 31, 23, 59, 99}, 9},
      {{0, 2, 28, 12, 30, 59}, 1}, {{50, 7, 4, 11, 0, 1}, 8},
  };
  for (const auto& [when, n] : lines) {
    const std::string line = result_line(when, n);
    const std::optional<ResultEntry> entry = parse_result_line(line);
    ASSERT_TRUE(entry.has_value()) << line;
    EXPECT_EQ(entry->when, when);
    EXPECT_EQ(entry->no_count, n);
  }
}

TEST(ResultLineParseTest, RefusesEveryOtherText) {
  const std::string good = result_line({14, 12, 28, 13, 5, 9}, 3);
  // The no-entry line and the all-space line are as long as a real result line, so length alone
  // cannot refuse them; the others are empty, one byte short and one byte long.
  std::vector<std::string> others = {no_entry_line(), "", good.substr(1), good + " ",
                                     std::string(good.size(), ' ')};
  std::string letter = good;
  letter[0] = 'x';
  others.push_back(letter);
  std::string unit = good;
  // Bytes 2 and 3 hold the year's unit; the month's unit is also two bytes, so the length and
  // every digit stay in place and only the unit is wrong.
  unit.replace(2, 2, test_support::utf8_to_cp932("月"));
  others.push_back(unit);
  for (const std::string& text : others) {
    EXPECT_FALSE(parse_result_line(text).has_value()) << text;
  }
}

TEST(StoredEntryTest, IsAResultLineOfTheFilesWidthOrTheNoEntryLine) {
  EXPECT_TRUE(is_stored_entry(no_entry_line()));
  EXPECT_TRUE(is_stored_entry(result_line({0, 1, 1, 0, 0, 0}, 0)));
  EXPECT_TRUE(is_stored_entry(result_line({99, 12, 31, 23, 59, 99}, 9)));
  EXPECT_TRUE(is_stored_entry(test_support::sample_entry(65535)));
  // Any digits stand in the places of the numbers.
  EXPECT_TRUE(is_stored_entry(result_line({99, 99, 99, 99, 99, 99}, 9)));
  EXPECT_FALSE(is_stored_entry(result_line({100, 1, 1, 0, 0, 0}, 0)));
  EXPECT_FALSE(is_stored_entry(result_line({0, 1, 1, 0, 0, 0}, 10)));
  EXPECT_FALSE(is_stored_entry(""));
  EXPECT_FALSE(is_stored_entry(std::string(39, ' ')));
  // Still 39 bytes, but every field sits one byte too far left.
  EXPECT_FALSE(is_stored_entry(result_line({0, 1, 1, 0, 0, 0}, 0).substr(1) + " "));
  std::string sign = result_line({14, 12, 28, 13, 5, 9}, 3);
  // A sign in the first digit's place must fail even though "-4" could be read as a number.
  sign[0] = '-';
  EXPECT_FALSE(is_stored_entry(sign));
}

}  // namespace
}  // namespace tidlist
