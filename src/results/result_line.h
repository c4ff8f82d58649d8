// The result line: the CP932 text that names one boot date-time and No count,
// "14年12月28日, 13時05分09秒, いいえを3回". The fast walk and the reference walk make
// their entries with it and result.txt stores one per TID, so its width fixes
// the file's layout: 39 bytes for date-time fields below 100 and a No count below 10.
#ifndef TIDLIST_RESULTS_RESULT_LINE_H_
#define TIDLIST_RESULTS_RESULT_LINE_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "rnglib/parameters.h"

namespace tidlist {

// Bytes of a result line whose date-time fields are below 100 and whose No count is below 10.
inline constexpr std::size_t kResultLineLength = 39;

// Room for any result line: seven numbers of up to 10 digits and the 26 bytes of text.
inline constexpr std::size_t kMaxResultLineLength = 128;

// The result line of a date-time and No count: each date-time field zero-filled to at
// least 2 digits, `n` without fill, the CP932 texts between them.
std::string result_line(const RNGLib::DateTime& when, unsigned n);

// Writes result_line(when, n) at `out`, which has room for kMaxResultLineLength
// bytes, without allocating; returns its length.
std::size_t write_result_line(const RNGLib::DateTime& when, unsigned n, char* out);

// The merged-table entry of a TID that no visited date-time gave: "該当なし"
// padded with spaces to kResultLineLength bytes, so that every line of
// result.txt keeps its fixed width.
std::string no_entry_line();

// What a result line names.
struct ResultEntry {
  RNGLib::DateTime when;
  unsigned no_count;
};

// The date-time and No count of a result line of 39 bytes, exactly as
// result_line() writes it; nullopt for any other text (the entry of no
// date-time included).
std::optional<ResultEntry> parse_result_line(std::string_view line);

// Whether `entry` is what result.txt stores for a TID: a result line of two-digit
// date-time fields and a one-digit No count (any digits), or the no-entry line.
bool is_stored_entry(std::string_view entry);

}  // namespace tidlist

#endif  // TIDLIST_RESULTS_RESULT_LINE_H_
