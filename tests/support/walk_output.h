// What a walk prints on a pipe: its progress lines and closing lines, in CP932.
#ifndef TIDLIST_TESTS_SUPPORT_WALK_OUTPUT_H_
#define TIDLIST_TESTS_SUPPORT_WALK_OUTPUT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/text.h"

namespace tidlist::test_support {

// The progress line a walk prints on a pipe after a date-time, "進捗 N\r".
inline std::string progress_line(uint32_t found_count) {
  return utf8_to_cp932("進捗 " + std::to_string(found_count) + "\r");
}

// The closing lines of a walk that found `found_count` TIDs under both Timer0 values.
inline std::string closing_lines(uint32_t found_count) {
  return utf8_to_cp932("\n要件を満たした割合 " + std::to_string(found_count) + " / 65536\n\n");
}

// The found counts of the progress lines that make up `text`, in order;
// nullopt when `text` holds anything else.
inline std::optional<std::vector<uint32_t>> progress_counts(std::string_view text) {
  const std::string prefix = utf8_to_cp932("進捗 ");
  std::vector<uint32_t> counts;
  while (!text.empty()) {
    if (text.substr(0, prefix.size()) != prefix) return std::nullopt;
    text.remove_prefix(prefix.size());
    const size_t end = text.find('\r');
    if (end == 0 || end == std::string_view::npos || end > 5) return std::nullopt;
    uint32_t count = 0;
    for (const char digit : text.substr(0, end)) {
      if (digit < '0' || digit > '9') return std::nullopt;
      count = count * 10 + static_cast<uint32_t>(digit - '0');
    }
    counts.push_back(count);
    text.remove_prefix(end + 1);
  }
  return counts;
}

}  // namespace tidlist::test_support

#endif  // TIDLIST_TESTS_SUPPORT_WALK_OUTPUT_H_
