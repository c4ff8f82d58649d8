// Result files made up for the lookup: every line in the tool's layout (the
// TID in five digits, ", ", a 39-byte entry, CR LF) with an entry of the test's choice.
#ifndef TIDLIST_TESTS_SUPPORT_RESULT_FILES_H_
#define TIDLIST_TESTS_SUPPORT_RESULT_FILES_H_

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/text.h"

namespace tidlist::test_support {

// A 39-byte result entry of the tool's shape that names `tid`: the year is
// its last two digits, the second the two before, the No count the first.
inline std::string sample_entry(unsigned tid) {
  static const std::string kYear = utf8_to_cp932("年");
  static const std::string kMonth = utf8_to_cp932("月");
  static const std::string kDay = utf8_to_cp932("日, ");
  static const std::string kHour = utf8_to_cp932("時");
  static const std::string kMinute = utf8_to_cp932("分");
  static const std::string kSecond = utf8_to_cp932("秒");
  static const std::string kNoPresses = utf8_to_cp932(", いいえを");
  static const std::string kTimes = utf8_to_cp932("回");
  const auto two = [](unsigned value) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02u", value % 100);
    return std::string(digits);
  };
  return two(tid) + kYear + two(1 + tid % 12) + kMonth + two(1 + tid % 28) + kDay + two(tid % 24) +
         kHour + two(tid % 60) + kMinute + two(tid / 100) + kSecond + kNoPresses +
         std::to_string(tid / 10000 % 10) + kTimes;
}

// Line `tid` of a result file without its line end: the TID in five digits,
// ", " and `entry`.
inline std::string result_file_line(unsigned tid, std::string_view entry) {
  char number[8];
  std::snprintf(number, sizeof number, "%05u", tid);
  return std::string(number) + ", " + std::string(entry);
}

// The bytes of a result file whose line t holds `entry_of(t)`, each line
// ended by CR LF.
template <typename EntryOf>
std::string result_file_of(EntryOf&& entry_of) {
  std::string file;
  for (unsigned tid = 0; tid < 65536; ++tid) file += result_file_line(tid, entry_of(tid)) + "\r\n";
  return file;
}

// A complete result file of sample entries: line t is "t, " and an entry naming t.
inline std::string sample_result_file() { return result_file_of(sample_entry); }

// The table whose result file is sample_result_file().
inline std::vector<std::string> sample_result_table() {
  std::vector<std::string> table;
  for (unsigned tid = 0; tid < 65536; ++tid) table.push_back(sample_entry(tid));
  return table;
}

}  // namespace tidlist::test_support

#endif  // TIDLIST_TESTS_SUPPORT_RESULT_FILES_H_
