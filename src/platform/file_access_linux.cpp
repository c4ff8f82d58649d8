#include "src/platform/file_access.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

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
// The same from open_unnamed(), whose -1 is a failure with errno set.
constexpr int kNoUnnamedFile = -2;

int error_or(int fallback) { return errno != 0 ? errno : fallback; }

// The content, then the data forced to the disk, so that the name never
// points at a file whose contents a power cut could still lose.
int write_and_sync(const FileContent& write_content, int fd) {
  OutputFile file(fd);
  if (const int error = write_content(file); error != 0) return error;
  return fdatasync(fd) == 0 ? 0 : error_or(EIO);
}

FileIdentity identity_of(const struct stat& info) {
  FileIdentity identity;
  identity.device = static_cast<uint64_t>(info.st_dev);
  identity.number = static_cast<uint64_t>(info.st_ino);
  identity.size = static_cast<uint64_t>(info.st_size);
  identity.modified = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  return identity;
}

// The identity of the file open as `fd` into `placed`, when asked for.
void note_identity(int fd, FileIdentity* placed) {
  struct stat info {};
  if (placed != nullptr && fstat(fd, &info) == 0) *placed = identity_of(info);
}

std::string temporary_name_here(const std::string& path) {
  return temporary_name(path, static_cast<uint64_t>(getpid()));
}

// Whether `a` and `b` describe the same file.
bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Marks the temporary file open as `fd` as written by this process for as
// long as it is open, so that remove_stale_temporary_files() in another
// process leaves it alone. False when the lock is taken already: another
// process's clean-up holds it for a moment, and removes the file. A file
// system without locks gives none, and no clean-up can take one there either.
bool lock_as_written(int fd) {
  int result;
  do {
    result = flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  return result == 0 || errno != EWOULDBLOCK;
}

// Opens a new file named `name` for writing, locked as written (see
// lock_as_written); -1 with errno EEXIST when the name is taken, or when a
// clean-up removed the file before the lock was held, so that another name
// is tried.
int create_locked(const char* name) {
  const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  struct stat opened {};
  struct stat named {};
  if (lock_as_written(fd) && fstat(fd, &opened) == 0 && stat(name, &named) == 0 &&
      same_file(opened, named)) {
    return fd;
  }
  close(fd);
  errno = EEXIST;
  return -1;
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
// signals wait meanwhile, so only a kill between the two calls leaves it,
// and the next start removes it then.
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

// A new file without a name in `directory`, open for writing: the
// descriptor, -1 with errno set, or kNoUnnamedFile.
int open_unnamed(const std::string& directory) {
  const int fd = open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd >= 0) return fd;
  // Kernels without O_TMPFILE give EISDIR (they see only O_DIRECTORY),
  // file systems without it EOPNOTSUPP.
  return errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL ? kNoUnnamedFile : -1;
}

// The file written without a name in `directory` and linked at `path` only
// once complete, so that a process killed at any moment leaves no file
// behind. It is locked as written from the start, for the moment it has a
// temporary name (replace_with_unnamed). 0, an errno, or kUnnamedUnsupported.
int write_unnamed(const FileContent& write_content, const std::string& directory,
                  const std::string& path, FileIdentity* placed) {
  const int fd = open_unnamed(directory);
  if (fd == kNoUnnamedFile) return kUnnamedUnsupported;
  if (fd < 0) return errno;
  lock_as_written(fd);  // nobody else knows the file yet
  int error = write_and_sync(write_content, fd);
  if (error == 0) {
    error = link_unnamed(fd, path.c_str());
    if (error == EEXIST) error = replace_with_unnamed(fd, path);
    if (error == ENOENT) error = kUnnamedUnsupported;
  }
  if (error == 0) note_identity(fd, placed);
  close(fd);
  return error;
}

// The file written under a temporary name beside `path`, recorded for removal
// before it exists and locked as written while it lives, then renamed to
// `path`.
int write_named(const FileContent& write_content, const std::string& path, FileIdentity* placed) {
  std::string temporary;
  int fd = -1;
  int error = EEXIST;
  {
    const InterruptsHeld held;
    for (int attempt = 0; attempt < kTemporaryNameAttempts && error == EEXIST; ++attempt) {
      temporary = temporary_name_here(path);
      set_pending_file(temporary.c_str());
      fd = create_locked(temporary.c_str());
      error = fd >= 0 ? 0 : errno;
    }
    if (error != 0) {
      clear_pending_file();
      return error;
    }
  }
  error = write_and_sync(write_content, fd);
  // Renamed while still open, so that the lock covers the temporary name's
  // whole life.
  if (error == 0 && std::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) unlink(temporary.c_str());
  clear_pending_file();
  if (error == 0) note_identity(fd, placed);
  // The data is on the disk by now, and the name in place or gone.
  close(fd);
  return error;
}

// The directory that holds `path`.
std::string directory_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The new name reaches the disk too. A directory that may be written but
// not read (mode 0300) cannot be opened for its sync, and a file system that
// cannot sync a directory says so with EINVAL: the file is in place all the
// same, and neither is a failure.
int sync_directory(const std::string& directory) {
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  const int error = fsync(fd) == 0 || errno == EINVAL ? 0 : error_or(EIO);
  close(fd);
  return error;
}

// Makes the kind of file replace_file() writes in `directory` and lets it
// go: 0 or the errno value of the failure. Where the system cannot make an
// unnamed file there, the directory's permissions and file system are asked
// instead (a read-only one gives EROFS), so that no named file is made only
// to be removed.
int try_temporary_file(const std::string& directory) {
  const int fd = open_unnamed(directory);
  if (fd >= 0) {
    close(fd);
    return 0;
  }
  if (fd == -1) return errno;
  return faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

// Whether the name `name` still gives the file open as `fd`, and that file
// still has a name: a file removed or replaced since the open is no longer
// the one found there.
bool still_named(int fd, const char* name) {
  struct stat opened {};
  struct stat named {};
  return fstat(fd, &opened) == 0 && opened.st_nlink > 0 && lstat(name, &named) == 0 &&
         same_file(opened, named);
}

// Removes the file `name` when it is a regular file the running user owns
// and its lock can be taken, that is, when no running process holds it.
void remove_if_unlocked(const std::string& name) {
  const int fd = open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat opened {};
  // The name must still be the file locked: a file another process put there
  // since the open is not this one's to remove.
  if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == geteuid() &&
      flock(fd, LOCK_EX | LOCK_NB) == 0 && still_named(fd, name.c_str())) {
    unlink(name.c_str());
  }
  close(fd);
}

// Takes the lock of the file open as `fd`, waiting for its holder.
int lock_waiting(int fd) {
  int result;
  do {
    result = flock(fd, LOCK_EX);
  } while (result != 0 && errno == EINTR);
  return result == 0 ? 0 : errno;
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
  identity_ = identity_of(info);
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

int replace_file(const std::string& path, const FileContent& write_content, FileIdentity* placed) {
  const std::string directory = directory_of(path);
  int error = write_unnamed(write_content, directory, path, placed);
  if (error == kUnnamedUnsupported) error = write_named(write_content, path, placed);
  if (error == 0) error = sync_directory(directory);
  return error;
}

int check_replaceable(const std::string& path, uint64_t bytes) {
  struct stat target {};
  if (stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) return EISDIR;
  const std::string directory = directory_of(path);
  if (const int error = try_temporary_file(directory); error != 0) return error;
  // File systems that keep no count (some network and virtual ones) say 0 blocks in all.
  struct statvfs counts {};
  if (statvfs(directory.c_str(), &counts) != 0) return 0;
  return has_room(free_blocks_of(counts), geteuid() == 0, bytes) ? 0 : ENOSPC;
}

FreeBlocks free_blocks_of(const struct statvfs& counts) {
  FreeBlocks room;
  room.for_superuser = counts.f_bfree;
  room.for_others = counts.f_bavail;
  room.block_bytes = counts.f_frsize;
  room.total = counts.f_blocks;
  return room;
}

FolderLock::FolderLock(const std::string& path) {
  // The folder itself holds the lock where it may be opened, so that no file
  // appears in it.
  const int folder = open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    if (lock_waiting(folder) == 0) {
      handle_ = folder;
      return;
    }
    close(folder);
  }
  // A folder that may be written but not read (mode 0300), or a file system
  // that locks only files opened for writing: a lock file of the tool's own.
  // One removed by its last holder (or a clean-up) between this open and the
  // lock is no lock: it is opened again.
  name_ = beside(path, kFolderLockName);
  for (;;) {
    int fd;
    do {
      fd = open(name_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      error_ = errno;
      return;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      // Not a file of the tool's (a FIFO of that name).
      error_ = EEXIST;
      close(fd);
      return;
    }
    if (const int error = lock_waiting(fd); error != 0) {
      unlink(name_.c_str());
      close(fd);
      // A file system without locks: there is nothing to take turns with.
      if (error != ENOLCK && error != EOPNOTSUPP && error != EBADF) error_ = error;
      return;
    }
    if (still_named(fd, name_.c_str())) {
      handle_ = fd;
      return;
    }
    close(fd);
  }
}

FolderLock::~FolderLock() {
  if (handle_ < 0) return;
  // A lock file is removed while held, so that a waiter that gets the lock
  // next finds its file gone and makes a new one. A folder that does not let
  // it go (another user's lock file in a shared folder) keeps it, to no harm.
  if (!name_.empty()) unlink(name_.c_str());
  close(static_cast<int>(handle_));
}

void remove_stale_temporary_files(const std::string& path) {
  const std::string directory = directory_of(path);
  const std::string file_name = path.substr(file_name_start(path));
  // A directory that may not be listed (mode 0300) has nothing to find.
  DIR* listing = opendir(directory.c_str());
  if (listing == nullptr) return;
  std::vector<std::string> stale;
  while (const dirent* entry = readdir(listing)) {
    if (is_temporary_name(entry->d_name, file_name) ||
        std::string_view(entry->d_name) == kFolderLockName) {
      stale.emplace_back(entry->d_name);
    }
  }
  closedir(listing);
  for (const std::string& name : stale) {
    remove_if_unlocked(directory == "." ? name : directory + "/" + name);
  }
}

}  // namespace tidlist
