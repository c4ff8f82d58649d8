#include "src/platform/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace tidlist {
namespace {

// One pread() of up to `count` bytes at `offset`, retried on interrupts.
// Returns the bytes read (0 at the end of the file) or -1 on an error.
ssize_t read_once(int fd, char* buffer, size_t count, uint64_t offset) {
  for (;;) {
    const ssize_t got = pread(fd, buffer, count, static_cast<off_t>(offset));
    if (got >= 0 || errno != EINTR) return got;
  }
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
  do {
    fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) {
    const int open_error = errno;
    status_ = open_error == ENOENT ? Status::kMissing : Status::kFailed;
    if (status_ == Status::kFailed) error_ = open_error;
    return;
  }
  status_ = Status::kOpen;
  struct stat info {};
  if (fstat(fd_, &info) != 0) {
    status_ = Status::kFailed;
    error_ = errno;
  } else if (!S_ISREG(info.st_mode)) {
    status_ = Status::kNotRegular;
  }
  if (status_ != Status::kOpen) {
    close(fd_);
    fd_ = -1;
    return;
  }
  // Reads of a regular file never wait; the flag is cleared all the same so
  // that they behave as after an ordinary open.
  const int flags = fcntl(fd_, F_GETFL);
  if (flags != -1) fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
  size_ = static_cast<uint64_t>(info.st_size);
}

RegularFile::~RegularFile() {
  if (fd_ >= 0) close(fd_);
}

size_t RegularFile::read_at(uint64_t offset, char* buffer, size_t count) const {
  if (fd_ < 0) return 0;
  size_t done = 0;
  while (done < count) {
    const ssize_t got = read_once(fd_, buffer + done, count - done, offset + done);
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

std::optional<std::string> RegularFile::read_all(size_t limit) const {
  if (fd_ < 0 || size_ > limit) return std::nullopt;
  // The size is only a hint (files in /proc claim 0): the buffer grows as the
  // bytes come, to one byte past the limit, which tells a file over the limit.
  std::string text(static_cast<size_t>(size_) + 1, '\0');
  size_t done = 0;
  for (;;) {
    if (done == text.size()) {
      if (done > limit) return std::nullopt;
      text.resize(std::min(text.size() * 2, limit == SIZE_MAX ? limit : limit + 1));
    }
    const ssize_t got = read_once(fd_, text.data() + done, text.size() - done, done);
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  text.resize(done);
  return text;
}

}  // namespace tidlist
