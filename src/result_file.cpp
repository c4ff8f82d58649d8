/*
 * Writes the result table to disk and reads it back, either as a quick check of its state or one
 * line at a time. Writing goes to a temporary file that takes the final name only once it is
 * complete, so a failure leaves an earlier result in place. Reading relies on each line having the
 * same length, which turns a TID into a file offset.
 */
#include "src/result_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "src/console.h"
#include "src/file_access.h"
#include "src/interrupt.h"
#include "src/texts.h"

namespace tidlist {
namespace {

// Writes every line of `table` to `out`; returns 0 or the errno of the first
// failure. Each line is assembled in place and written with one call.
int write_lines(const ResultTable& table, std::FILE* out) {
  std::string line;
  for (unsigned tid = 0; tid < kTidCount; ++tid) {
    const std::string& entry = table[tid];
    line.assign("00000, ");
    // Fills the five digits from the right, over the zeros: TID 123 gives "00123, ".
    for (unsigned value = tid, digit = 5; digit-- > 0; value /= 10) {
      line[digit] = static_cast<char>('0' + value % 10);
    }
    line.append(entry).append("\r\n");
    if (std::fwrite(line.data(), 1, line.size(), out) != line.size()) {
      return errno != 0 ? errno : EIO;
    }
  }
  return 0;
}

// The permissions a newly created file gets (mkstemp alone would give 0600).
mode_t new_file_mode() {
  // umask() can be read only by setting it, so the old mask is put back at once. A mask of 022
  // gives 0644.
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

int write_result_file(const ResultTable& table, const std::string& path) {
  // write_lines() indexes the table up to kTidCount, so any other size is refused before a file is
  // created.
  if (table.size() != kTidCount) return EINVAL;
  // The temporary file is in the folder of the final one, because rename() cannot move a file
  // across file systems.
  std::string temporary = path + ".XXXXXX";
  // An interrupt between creating the temporary file and registering it would
  // leave it behind.
  int fd;
  int create_error;
  {
    const InterruptsHeld held;
    errno = 0;
    fd = mkstemp(temporary.data());
    // Saved here because the end of the block may run calls that change errno.
    create_error = errno;
    if (fd >= 0) set_pending_file(temporary.c_str());
  }
  if (fd < 0) return create_error;

  int error = 0;
  std::FILE* out = fdopen(fd, "wb");
  if (out == nullptr) {
    error = errno;
    // Without a stream nothing else owns the descriptor; otherwise fclose() closes it.
    close(fd);
  } else {
    // The stream uses this buffer until fclose(), so it must live to the end of this block.
    std::vector<char> buffer(1 << 18);
    std::setvbuf(out, buffer.data(), _IOFBF, buffer.size());
    errno = 0;
    if (fchmod(fd, new_file_mode()) != 0) error = errno;
    if (error == 0) error = write_lines(table, out);
    if (error == 0 && std::fflush(out) != 0) error = errno != 0 ? errno : EIO;
    // Closing also reports a delayed write error.
    if (std::fclose(out) != 0 && error == 0) error = errno != 0 ? errno : EIO;
  }
  if (error == 0 && std::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) std::remove(temporary.c_str());
  // Unregistered only after the rename or removal, so the temporary file stays registered for as
  // long as it exists.
  clear_pending_file();
  return error;
}

bool output_result(const ResultTable& table) {
  console::message(texts::kWritingFile);
  const int error = write_result_file(table, kResultFileName);
  if (error == 0) return true;
  console::print(texts::kWriteFailedFormat, std::strerror(error));
  console::flush();
  return false;
}

ResultFileProbe probe_result_file(const std::string& path) {
  using State = ResultFileProbe::State;
  const RegularFile file(path);
  ResultFileProbe probe;
  switch (file.status()) {
    case RegularFile::Status::kOpen:
      // Only the size is compared; the contents are not read.
      probe.state = file.size() == kResultFileBytes ? State::kComplete : State::kWrongSize;
      probe.size = file.size();
      break;
    case RegularFile::Status::kMissing:
      probe.state = State::kMissing;
      break;
    case RegularFile::Status::kNotRegular:
      probe.state = State::kNotRegular;
      break;
    case RegularFile::Status::kFailed:
      probe.state = State::kOpenFailed;
      probe.error = file.error();
      break;
  }
  return probe;
}

std::string read_result_line(const std::string& path, uint64_t tid) {
  if (tid >= kTidCount) return {};
  const RegularFile file(path);
  char line[kResultLineBytes];
  const size_t length = file.read_at(tid * kResultLineBytes, line, sizeof line);
  // Searches only the bytes that were read; a line cut off before its line feed counts as absent.
  const void* line_feed = std::memchr(line, '\n', length);
  if (line_feed == nullptr) return {};
  size_t end = static_cast<const char*>(line_feed) - line;
  if (end > 0 && line[end - 1] == '\r') --end;
  return std::string(line, end);
}

}  // namespace tidlist
