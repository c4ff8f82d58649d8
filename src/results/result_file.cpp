#include "src/results/result_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "src/platform/console.h"
#include "src/platform/file_access.h"
#include "src/text/texts.h"

namespace tidlist {
namespace {

// Bytes of lines collected before each write.
constexpr size_t kWriteChunkBytes = 1 << 18;

// Writes every line of `table` to `file`; returns 0 or the errno of the first
// failure. The lines are assembled in one buffer and written in large pieces.
int write_lines(const ResultTable& table, OutputFile& file) {
  std::string chunk;
  chunk.reserve(kWriteChunkBytes + 2 * kResultLineBytes);
  for (unsigned tid = 0; tid < kTidCount; ++tid) {
    char number[5];
    for (unsigned value = tid, digit = 5; digit-- > 0; value /= 10) {
      number[digit] = static_cast<char>('0' + value % 10);
    }
    chunk.append(number, sizeof number).append(", ").append(table[tid]).append("\r\n");
    if (chunk.size() >= kWriteChunkBytes || tid + 1 == kTidCount) {
      if (const int error = file.write(chunk); error != 0) return error;
      chunk.clear();
    }
  }
  return 0;
}

}  // namespace

int write_result_file(const ResultTable& table, const std::string& path) {
  if (table.size() != kTidCount) return EINVAL;
  return replace_file(path, [&](OutputFile& file) { return write_lines(table, file); });
}

bool output_result(const ResultTable& table) {
  console::message(texts::kWritingFile);
  const int error = write_result_file(table, kResultFileName);
  if (error == 0) return true;
  console::write(texts::write_failed(std::strerror(error)));
  console::flush();
  return false;
}

bool result_file_storable() {
  const int error = check_replaceable(kResultFileName, kResultFileBytes);
  if (error == 0) return true;
  console::write(texts::cannot_store(std::strerror(error)));
  console::flush();
  return false;
}

ResultFileProbe probe_result_file(const std::string& path) {
  using State = ResultFileProbe::State;
  const RegularFile file(path);
  ResultFileProbe probe;
  switch (file.status()) {
    case RegularFile::Status::kOpen:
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
  const void* line_feed = std::memchr(line, '\n', length);
  if (line_feed == nullptr) return {};
  size_t end = static_cast<const char*>(line_feed) - line;
  if (end > 0 && line[end - 1] == '\r') --end;
  return std::string(line, end);
}

}  // namespace tidlist
