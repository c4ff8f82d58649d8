// What a result.txt was made for: the list's record, "result_params.txt"
// beside it, written after it and as safely (replace_file). The record holds
// the boot parameters, both Timer0 values, whether the walk took the drift
// into account, the seconds range and the No limit, so that a later start can
// tell a config.txt of another console from the list's own and the lookup can
// recompute whether an entry holds under both Timer0 values.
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
  uint32_t lower_second = 0;  // 0-99, at most upper_second
  uint32_t upper_second = 0;
  uint32_t no_count_limit = 0;  // 0-9
  // result_file_checksum() of the result.txt this record describes.
  uint64_t result_checksum = 0;

  // The boot parameters the walk used: the drift message's Timer0 is the
  // frequent one unless drift_considered.
  RNGLib::Parameters walk_parameters() const;

  friend bool operator==(const ListRecord&, const ListRecord&) = default;
};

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
