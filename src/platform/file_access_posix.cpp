#include "src/platform/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "src/platform/interrupt.h"
#include "src/platform/temporary_name.h"

namespace tidlist {
namespace {

// Names tried for a temporary file before giving up (each clash is another
// process's file of the same name).
constexpr int kTemporaryNameAttempts = 100;
// Sentinel of the unnamed-file way: this system cannot make or name an unnamed
// file here, so the file is written under a temporary name instead.
constexpr int kUnnamedUnsupported = -1;

int error_or(int fallback) { return errno != 0 ? errno : fallback; }

// The content, then the data forced to the disk, so that the name never
// points at a file whose contents a power cut could still lose.
int write_and_sync(const FileContent& write_content, int fd) {
  OutputFile file(fd);
  if (const int error = write_content(file); error != 0) return error;
  return fdatasync(fd) == 0 ? 0 : error_or(EIO);
}

std::string temporary_name_here(const std::string& path) {
  return temporary_name(path, static_cast<uint64_t>(getpid()));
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
    const std::string temporary = temporary_name_here(path);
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
int write_unnamed(const FileContent& write_content, int directory_fd, const std::string& path) {
  const int fd = openat(directory_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) {
    // Kernels without O_TMPFILE give EISDIR (they see only O_DIRECTORY),
    // file systems without it EOPNOTSUPP.
    const int error = errno;
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL ? kUnnamedUnsupported : error;
  }
  int error = write_and_sync(write_content, fd);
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
int write_named(const FileContent& write_content, const std::string& path) {
  std::string temporary;
  int fd = -1;
  int error = EEXIST;
  {
    const InterruptsHeld held;
    for (int attempt = 0; attempt < kTemporaryNameAttempts && error == EEXIST; ++attempt) {
      temporary = temporary_name_here(path);
      set_pending_file(temporary.c_str());
      fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      error = fd >= 0 ? 0 : errno;
    }
    if (error != 0) {
      clear_pending_file();
      return error;
    }
  }
  error = write_and_sync(write_content, fd);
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

void open_closed_standard_descriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is `fd` itself, since the lower ones are open by now.
    const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

RegularFile::RegularFile(const std::string& path) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer
  // (and some devices wait for a line to come up).
  int fd;
  do {
    fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int open_error = errno;
    status_ = open_error == ENOENT ? Status::kMissing : Status::kFailed;
    if (status_ == Status::kFailed) error_ = open_error;
    return;
  }
  status_ = Status::kOpen;
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    status_ = Status::kFailed;
    error_ = errno;
  } else if (!S_ISREG(info.st_mode)) {
    status_ = Status::kNotRegular;
  }
  if (status_ != Status::kOpen) {
    close(fd);
    return;
  }
  // Reads of a regular file never wait; the flag is cleared all the same so
  // that they behave as after an ordinary open.
  const int flags = fcntl(fd, F_GETFL);
  if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  size_ = static_cast<uint64_t>(info.st_size);
  handle_ = fd;
}

RegularFile::~RegularFile() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
}

int64_t RegularFile::read_some(uint64_t offset, char* buffer, size_t count) const {
  for (;;) {
    const ssize_t got = pread(static_cast<int>(handle_), buffer, count, static_cast<off_t>(offset));
    if (got >= 0 || errno != EINTR) return got;
  }
}

int OutputFile::write(std::string_view bytes) {
  const int fd = static_cast<int>(handle_);
  const char* data = bytes.data();
  size_t size = bytes.size();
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

int replace_file(const std::string& path, const FileContent& write_content) {
  const int directory_fd = open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory_fd < 0) return errno;
  int error = write_unnamed(write_content, directory_fd, path);
  if (error == kUnnamedUnsupported) error = write_named(write_content, path);
  // The new name reaches the disk too. A file system that cannot sync a
  // directory says so with EINVAL; the file is in place all the same.
  if (error == 0 && fsync(directory_fd) != 0 && errno != EINVAL) error = error_or(EIO);
  close(directory_fd);
  return error;
}

}  // namespace tidlist
