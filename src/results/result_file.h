// Folder src/results: the result line (result_line.h), this file format,
// which the walks and the lookup use, the list's record beside it
// (list_record.h) and the lookup's drift line (drift_hold.h). It uses boot,
// platform and text.
//
// result.txt: one line of kResultLineBytes for each of the kTidCount TIDs,
// line t at byte t * kResultLineBytes (the layout below).
#ifndef TIDLIST_RESULTS_RESULT_FILE_H_
#define TIDLIST_RESULTS_RESULT_FILE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "src/platform/file_access.h"
#include "src/results/result_line.h"
#include "src/results/result_table.h"

namespace tidlist {

inline constexpr const char* kResultFileName = "result.txt";

// The layout of line t of result.txt: t in kTidDigits zero-filled digits,
// kTidSeparator, the entry of t (kResultLineLength bytes, result_line.h) and
// kResultLineEnd.
inline constexpr std::size_t kTidDigits = 5;
inline constexpr std::string_view kTidSeparator = ", ";
inline constexpr std::string_view kResultLineEnd = "\r\n";
inline constexpr std::size_t kEntryOffset = kTidDigits + kTidSeparator.size();
inline constexpr unsigned kResultLineBytes = 48;
static_assert(kResultLineBytes == kEntryOffset + kResultLineLength + kResultLineEnd.size(),
              "a line of result.txt is its TID, the separator, the entry and the line end");
static_assert(kTidCount - 1 <= 99999, "every TID fits in kTidDigits digits");
inline constexpr uint64_t kResultFileBytes = uint64_t{kTidCount} * kResultLineBytes;

// A 64-bit checksum of bytes handed in pieces of any size: the same bytes give
// the same value however they are cut. Four lanes of 64-bit words, each word
// mixed in by a rotation and a multiplication, so that the bytes of a list
// cost a small share of one read of them. Not a defence against forgery: it
// tells a file or a record changed by accident or by hand.
class ContentChecksum {
 public:
  void add(std::string_view bytes);
  uint64_t value() const;

 private:
  static constexpr std::size_t kBlockBytes = 32;
  void add_block(const unsigned char* block);

  std::array<uint64_t, 4> lanes_{0x243F6A8885A308D3u, 0x13198A2E03707344u, 0xA4093822299F31D0u,
                                 0x082EFA98EC4E6C89u};
  std::array<unsigned char, kBlockBytes> pending_{};
  std::size_t pending_bytes_ = 0;
  uint64_t length_ = 0;
};

// The ContentChecksum of `bytes`.
uint64_t content_checksum(std::string_view bytes);

// What write_result_file() placed: the checksum of the bytes it wrote, taken
// as they were written, and the identity of the new file.
struct WrittenResultFile {
  uint64_t checksum = 0;
  FileIdentity identity;
};

// Writes `table` (kTidCount entries) as a result file at `path`, atomically,
// through replace_file() (src/platform/file_access.h): the lines go to a new
// file in the directory of `path` that takes the name `path` only once it is
// complete and its data is on the disk, and no interrupted run leaves a
// temporary file but the one a kill may leave, which the next start removes
// (remove_stale_temporary_files). An existing `path` is replaced whole. On any failure no new
// file is left and `path` is as it was, except a failed sync of the directory,
// reported with the new file already in place. Returns 0 on success, else the
// errno value of the first failure (EINVAL for a table of the wrong size).
// Does not touch the process's umask, which applies to the new file. On
// success `written`, when given, says what was placed.
int write_result_file(const ResultTable& table, const std::string& path,
                      WrittenResultFile* written = nullptr);

// Checks that a result file of kResultFileBytes can be written at `path` now,
// before there is anything to write (see check_replaceable in
// src/platform/file_access.h). Returns 0 when it can, else the errno value
// that says why not.
int check_result_file_storable(const std::string& path);

// What is wrong with one line of a result file, as the tool writes it.
enum class LineDamage {
  kNone,
  kNumber,      // it does not start with its TID in five digits and ", "
  kEntry,       // its entry is neither a result line nor the no-entry line
  kLineEnd,     // it does not end in CR LF
  kUnreadable,  // fewer than kResultLineBytes bytes could be read
};

// Checks `line`, the bytes read for line `tid` (kResultLineBytes of them in a
// sound file).
LineDamage check_result_file_line(std::string_view line, unsigned tid);

// What a look at the result file before a pass found.
struct ResultFileProbe {
  enum class State {
    kComplete,    // a regular file of kResultFileBytes: the lookup can use it
    kMissing,     // no such file: the normal first run
    kWrongSize,   // a regular file of another size (empty, cut short, too long)
    kNotRegular,  // a directory, FIFO, device or socket
    kOpenFailed,  // the open failed otherwise (permissions, a symlink loop)
    kDamaged,     // the right size, but a line is not as the tool writes it
  };
  State state = State::kMissing;
  uint64_t size = 0;                      // the size found, for kWrongSize (and the complete size)
  int error = 0;                          // the errno value, for kOpenFailed
  unsigned damaged_tid = 0;               // the first damaged line, for kDamaged
  LineDamage damage = LineDamage::kNone;  // what is wrong with it
  FileIdentity identity;                  // the file found, for kComplete and kDamaged
  // The ContentChecksum of the file, once check_result_file() has read every
  // line of it sound; 0 otherwise.
  uint64_t checksum = 0;

  bool complete() const { return state == State::kComplete; }
};

// Looks at the result file at `path` without blocking on it and without
// reading its lines; nothing stays open.
ResultFileProbe probe_result_file(const std::string& path);

// probe_result_file(), and for a file of the right size every line checked
// with check_result_file_line(): the first damaged one makes it kDamaged;
// a sound file's checksum is taken on the way. Reads the file in pieces of a
// few hundred KiB; nothing stays open.
ResultFileProbe check_result_file(const std::string& path);

// The text of line `tid` of the result file at `path`, without its CR LF.
// Empty when `tid` has no line (65536 or more), the file does not open or is
// not a regular file, or the line is not sound (check_result_file_line), as in
// a file changed since it was checked: no byte of a damaged line is returned.
std::string read_result_line(const std::string& path, uint64_t tid);

// The date-time and No count of a line of the result file as read_result_line
// gives it ("12345, 14年12月28日, 13時05分09秒, いいえを3回"), when it starts with
// `tid`'s own number and holds a result line; else nullopt.
std::optional<ResultEntry> parse_result_file_line(std::string_view file_line, uint32_t tid);

// Why a result.txt that is there cannot be used, as CP932 text with its line
// end (for a damaged file: what is wrong at which ID); empty for a complete or
// a missing file (the normal first run, which needs no word).
std::string unusable_result_file_text(const ResultFileProbe& probe);

}  // namespace tidlist

#endif  // TIDLIST_RESULTS_RESULT_FILE_H_
