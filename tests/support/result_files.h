// Result files made up for the lookup: every line in the tool's layout (the
// TID in five digits, ", ", a 39-byte entry, CR LF) with an entry of the test's choice.
#ifndef TIDLIST_TESTS_SUPPORT_RESULT_FILES_H_
#define TIDLIST_TESTS_SUPPORT_RESULT_FILES_H_

#include <cstdio>
#include <string>
#include <string_view>

namespace tidlist::test_support {

// A 39-byte result entry that names `tid`, for made-up result files:
// "entry " and the TID in 33 digits.
inline std::string sample_entry(unsigned tid) {
  char entry[40];
  std::snprintf(entry, sizeof entry, "entry %033u", tid);
  return entry;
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

// A complete result file of sample entries: line t is "t, entry ...t".
inline std::string sample_result_file() { return result_file_of(sample_entry); }

}  // namespace tidlist::test_support

#endif  // TIDLIST_TESTS_SUPPORT_RESULT_FILES_H_
