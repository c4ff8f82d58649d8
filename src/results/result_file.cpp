#include "src/results/result_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "src/platform/console.h"
#include "src/platform/file_access.h"
#include "src/platform/interrupt.h"
#include "src/text/texts.h"

namespace tidlist {
namespace {

// Bytes of lines collected before each write.
constexpr size_t kWriteChunkBytes = 1 << 18;
// Names tried for a temporary file before giving up (each clash is another
// process's file of the same name).
constexpr int kTemporaryNameAttempts = 100;
// Sentinel of the unnamed-file way: this system cannot make or name an unnamed
// file here, so the file is written under a temporary name instead.
constexpr int kUnnamedUnsupported = -1;

int error_or(int fallback) { return errno != 0 ? errno : fallback; }

// Writes all `size` bytes at `data` to `fd`; 0 or the errno of the failure.
int write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t wrote = ::write(fd, data, size);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return errno;
    if (wrote == 0) return EIO;
    data += wrote;
    size -= static_cast<size_t>(wrote);
  }
  return 0;
}

// Writes every line of `table` to `fd`; returns 0 or the errno of the first
// failure. The lines are assembled in one buffer and written in large pieces.
int write_lines(const ResultTable& table, int fd) {
  std::string chunk;
  chunk.reserve(kWriteChunkBytes + 2 * kResultLineBytes);
  for (unsigned tid = 0; tid < kTidCount; ++tid) {
    char number[5];
    for (unsigned value = tid, digit = 5; digit-- > 0; value /= 10) {
      number[digit] = static_cast<char>('0' + value % 10);
    }
    chunk.append(number, sizeof number).append(", ").append(table[tid]).append("\r\n");
    if (chunk.size() >= kWriteChunkBytes || tid + 1 == kTidCount) {
      if (const int error = write_all(fd, chunk.data(), chunk.size()); error != 0) return error;
      chunk.clear();
    }
  }
  return 0;
}

// The lines, then the data forced to the disk, so that the name never points
// at a file whose contents a power cut could still lose.
int write_and_sync(const ResultTable& table, int fd) {
  if (const int error = write_lines(table, fd); error != 0) return error;
  return fdatasync(fd) == 0 ? 0 : error_or(EIO);
}

// Makes the name of a new temporary file beside `path`: `path`, a dot and six
// letters or digits that differ from call to call and from process to
// process.
std::string temporary_name(const std::string& path) {
  static uint64_t calls = 0;
  uint64_t bits =
      static_cast<uint64_t>(getpid()) << 40 ^ ++calls * 0x9E3779B97F4A7C15ULL ^
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  // The finalizer of splitmix64, so that neighbouring inputs give unrelated names.
  bits = (bits ^ (bits >> 30)) * 0xBF58476D1CE4E5B9ULL;
  bits = (bits ^ (bits >> 27)) * 0x94D049BB133111EBULL;
  bits ^= bits >> 31;
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = path + ".";
  for (int i = 0; i < 6; ++i, bits /= 62) name += kLetters[bits % 62];
  return name;
}

// Gives the unnamed file open as `fd` the name `target`; 0 or an errno
// (EEXIST when `target` exists, ENOENT when this process cannot name it).
int link_unnamed(int fd, const char* target) {
  char own_path[32];
  std::snprintf(own_path, sizeof own_path, "/proc/self/fd/%d", fd);
  if (linkat(AT_FDCWD, own_path, AT_FDCWD, target, AT_SYMLINK_FOLLOW) == 0) return 0;
  if (errno != ENOENT) return errno;
  // No /proc: the empty-path form, which older kernels allow only to
  // privileged processes (ENOENT otherwise).
  if (linkat(fd, "", AT_FDCWD, target, AT_EMPTY_PATH) == 0) return 0;
  return errno;
}

// Puts the complete unnamed file `fd` at `path` in place of the file there
// (linkat cannot replace a name): it is linked to a temporary name, recorded
// for removal before it exists, and renamed over `path` at once. The ending
// signals wait meanwhile, so only a kill between the two calls leaves it.
int replace_with_unnamed(int fd, const std::string& path) {
  const InterruptsHeld held;
  int error = EEXIST;
  for (int attempt = 0; attempt < kTemporaryNameAttempts && error == EEXIST; ++attempt) {
    const std::string temporary = temporary_name(path);
    set_pending_file(temporary.c_str());
    error = link_unnamed(fd, temporary.c_str());
    if (error == 0 && std::rename(temporary.c_str(), path.c_str()) != 0) {
      error = errno;
      unlink(temporary.c_str());
    }
  }
  clear_pending_file();
  return error;
}

// The file written without a name in the directory `directory_fd` and linked
// at `path` only once complete, so that a process killed at any moment leaves
// no file behind. 0, an errno, or kUnnamedUnsupported.
int write_unnamed(const ResultTable& table, int directory_fd, const std::string& path) {
  const int fd = openat(directory_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) {
    // Kernels without O_TMPFILE give EISDIR (they see only O_DIRECTORY),
    // file systems without it EOPNOTSUPP.
    const int error = errno;
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL ? kUnnamedUnsupported : error;
  }
  int error = write_and_sync(table, fd);
  if (error == 0) {
    error = link_unnamed(fd, path.c_str());
    if (error == EEXIST) error = replace_with_unnamed(fd, path);
    if (error == ENOENT) error = kUnnamedUnsupported;
  }
  close(fd);
  return error;
}

// The file written under a temporary name beside `path`, recorded for removal
// before it exists, then renamed to `path`.
int write_named(const ResultTable& table, const std::string& path) {
  std::string temporary;
  int fd = -1;
  int error = EEXIST;
  {
    const InterruptsHeld held;
    for (int attempt = 0; attempt < kTemporaryNameAttempts && error == EEXIST; ++attempt) {
      temporary = temporary_name(path);
      set_pending_file(temporary.c_str());
      fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      error = fd >= 0 ? 0 : errno;
    }
    if (error != 0) {
      clear_pending_file();
      return error;
    }
  }
  error = write_and_sync(table, fd);
  if (close(fd) != 0 && error == 0) error = error_or(EIO);
  if (error == 0 && std::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) unlink(temporary.c_str());
  clear_pending_file();
  return error;
}

// The directory that holds `path`.
std::string directory_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

int write_result_file(const ResultTable& table, const std::string& path) {
  if (table.size() != kTidCount) return EINVAL;
  const int directory_fd = open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory_fd < 0) return errno;
  int error = write_unnamed(table, directory_fd, path);
  if (error == kUnnamedUnsupported) error = write_named(table, path);
  // The new name reaches the disk too. A file system that cannot sync a
  // directory says so with EINVAL; the file is in place all the same.
  if (error == 0 && fsync(directory_fd) != 0 && errno != EINVAL) error = error_or(EIO);
  close(directory_fd);
  return error;
}

bool output_result(const ResultTable& table) {
  console::message(texts::kWritingFile);
  const int error = write_result_file(table, kResultFileName);
  if (error == 0) return true;
  console::write(texts::write_failed(std::strerror(error)));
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
