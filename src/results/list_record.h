// What a result.txt was made for: the list's record, "result_params.txt"
// beside it, written after it and as safely (replace_file). The record holds
// the boot parameters, both Timer0 values, whether the walk took the drift
// into account, the seconds range and the No limit, so that a later start can
// tell a config.txt of another console from the list's own and the lookup can
// recompute whether an entry holds under both Timer0 values. It is also the
// one value a list is made from: put together and checked where the list is
// asked for (the dialogue, the page), it goes whole to the walk and the page's
// engine before it is written.
//
// The file is ASCII, one "key=value" per line (CR LF), after a version line;
// lines that start with '#' are comments. It also holds a checksum of the
// result.txt it describes: a record whose checksum does not fit the result.txt
// there (left from an older list, or the list replaced by hand) describes no
// list and is not used. A record that is missing or damaged is no error; the
// tool then works as it does without one.
#ifndef TIDLIST_RESULTS_LIST_RECORD_H_
#define TIDLIST_RESULTS_LIST_RECORD_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rnglib/parameters.h"

namespace tidlist {

// Not of the form "result.txt.XXXXXX", which names the temporary files of
// result.txt that are removed at start.
inline constexpr const char* kListRecordFileName = "result_params.txt";

// The longest record that is read; a real one is some 300 bytes.
inline constexpr size_t kMaxListRecordBytes = 4096;

struct ListRecord {
  std::array<uint32_t, 5> nazo{};
  std::array<uint32_t, 6> mac{};
  uint32_t vcount = 0;
  uint32_t gxstat = 0;
  uint32_t frame = 0;
  uint32_t timer0_frequent = 0;
  // The drift Timer0 as the creation dialogue had it, also when the walk did
  // not use it.
  uint32_t timer0_drift = 0;
  // The walk's drift message used timer0_drift, and it differs from the frequent
  // one. False after a "N" to the drift question, and for equal values.
  bool drift_considered = false;
  uint32_t lower_second = 0;    // at most upper_second
  uint32_t upper_second = 0;    // at most kMaxSecondBound
  uint32_t no_count_limit = 0;  // at most kMaxNoCount
  // result_file_checksum() of the result.txt this record describes.
  uint64_t result_checksum = 0;

  // The boot parameters the walk used: the drift message's Timer0 is the
  // frequent one unless drift_considered.
  RNGLib::Parameters walk_parameters() const;
  // The date-times the walk visits (list_date_times).
  RNGLib::DateTimeRange date_times() const;
  // Whether the seconds, the No limit and the drift answer are within the
  // tool's limits (boot_message.h), the drift considered only for two
  // different Timer0 values. Checked once where a record is put together from
  // what a user or a file gives; nothing below checks or clamps them again.
  // The boot fields are taken as they come.
  bool within_limits() const;

  friend bool operator==(const ListRecord&, const ListRecord&) = default;
};

// Whether a seconds range from `lower_second` to `upper_second` is within
// the tool's limits (ListRecord::within_limits).
bool seconds_within_limits(uint32_t lower_second, uint32_t upper_second);

// The date-times of a list of seconds `lower_second` to `upper_second`: those
// seconds of every minute from 00-01-01 00:00 to 99-12-31 23:59.
RNGLib::DateTimeRange list_date_times(uint32_t lower_second, uint32_t upper_second);

// The record of a walk over `walk_params` (both Timer0 values as the walk used
// them), with `timer0_drift` as the dialogue had it, seconds `lower_second` to
// `upper_second` and No limit `no_count_limit`. Its checksum is left 0.
ListRecord make_list_record(const RNGLib::Parameters& walk_params, uint32_t timer0_drift,
                            uint32_t lower_second, uint32_t upper_second, uint32_t no_count_limit);

// The record's file text.
std::string format_list_record(const ListRecord& record);

// The record a file text holds; nullopt when the version line is not this
// format's, a key is missing or given twice, or a value is malformed or out of
// range. Keys it does not know are passed over.
std::optional<ListRecord> parse_list_record(std::string_view text);

// A 64-bit FNV-1a hash of the bytes of the result file at `path`, or nullopt
// when it is not a complete result file (kResultFileBytes) or cannot be read.
std::optional<uint64_t> result_file_checksum(const std::string& path);

// Writes `record` to `record_path`, with the checksum of the result file at
// `result_path` as it is now, through replace_file(): atomically, the earlier
// file left as it was on any failure. Returns 0, or the errno of the failure
// (EIO when the result file cannot be read whole).
int write_list_record(ListRecord record, const std::string& record_path,
                      const std::string& result_path);

// The record at `record_path` when it is readable, well formed and describes
// the result file at `result_path` as it is now (its checksum); else nullopt.
std::optional<ListRecord> read_list_record(const std::string& record_path,
                                           const std::string& result_path);

}  // namespace tidlist

#endif  // TIDLIST_RESULTS_LIST_RECORD_H_
