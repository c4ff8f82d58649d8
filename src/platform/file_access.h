// The tool's files through the operating system.
//
// Reading is shaped so that no kind of file can stall or flood the tool: a
// file is opened without blocking (a FIFO or a device named like one of the
// tool's files cannot hang the open), is used only when it is a regular file,
// and is read within a bound the caller gives. The standard descriptors are
// kept from being taken by such a file.
//
// Writing replaces a file whole and atomically (replace_file): readers see the
// earlier file or the complete new one, never a part, even after a crash or a
// power cut. Files placed together are placed under the folder's lock
// (FolderLock), so that two tools writing in one folder take turns.
//
// The only other names the tool makes are those of temporary_name.h (a dot
// and the tool's name first), and the clean-up at start removes nothing else.
#ifndef TIDLIST_PLATFORM_FILE_ACCESS_H_
#define TIDLIST_PLATFORM_FILE_ACCESS_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#ifndef _WIN32
struct statvfs;
#endif

namespace tidlist {

// Opens /dev/null (NUL on Windows) on each of the descriptors 0, 1 and 2 that
// is closed, so that no file the tool opens later takes the place of the
// keyboard or the console. A closed keyboard then reads as the end of input.
// Call first thing in main(), before anything else opens a file.
void open_closed_standard_descriptors();

// Which file a name gave at some moment: a file replaced since gives another
// identity, the same file changed in place keeps its device and number but
// not its size and time of change.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t number = 0;  // the inode, or the file index on Windows
  uint64_t size = 0;
  int64_t modified = 0;  // the time of the last change, in the system's units

  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// A regular file opened for reading, closed when the object goes away.
class RegularFile {
 public:
  enum class Status {
    kOpen,        // a regular file, open for reading
    kMissing,     // no file of that name (ENOENT)
    kNotRegular,  // a directory, FIFO, device or socket
    kFailed,      // the open failed otherwise; error() tells why
  };

  // Opens `path` without blocking and checks what it names. On any status but
  // kOpen nothing stays open.
  explicit RegularFile(const std::string& path);
  ~RegularFile();
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;

  Status status() const { return status_; }
  bool is_open() const { return status_ == Status::kOpen; }
  // The errno value of a kFailed open (on Windows, the nearest one to the
  // system's error), else 0.
  int error() const { return error_; }
  // The size of an open file as it was at the open, else 0.
  uint64_t size() const { return size_; }
  // The identity of an open file as it was at the open.
  const FileIdentity& identity() const { return identity_; }

  // Reads up to `count` bytes from byte `offset` into `buffer`; returns how
  // many were read, fewer at the end of the file or on a read error.
  size_t read_at(uint64_t offset, char* buffer, size_t count) const;

  // The whole file from its start, or nullopt when it holds more than
  // `limit` bytes or a read fails. Reads at most `limit` + 1 bytes, so a file
  // that grows while it is read, or claims a size it does not have, is still
  // read within the bound.
  std::optional<std::string> read_all(size_t limit) const;

 private:
  // One read of up to `count` bytes at `offset`, retried on interrupts: the
  // bytes read, 0 at the end of the file, or -1 on an error.
  int64_t read_some(uint64_t offset, char* buffer, size_t count) const;

  std::intptr_t handle_ = -1;  // the descriptor (a HANDLE on Windows), -1 when none
  Status status_ = Status::kFailed;
  int error_ = 0;
  uint64_t size_ = 0;
  FileIdentity identity_;
};

// A new file that replace_file() has opened for its caller to fill. It does
// not own the handle: replace_file() closes it.
class OutputFile {
 public:
  // The system's handle of the open file: a descriptor, or a HANDLE on Windows.
  explicit OutputFile(std::intptr_t handle) : handle_(handle) {}
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Writes all of `bytes` after what was written before; 0 or the errno
  // value of the failure.
  int write(std::string_view bytes);

 private:
  std::intptr_t handle_;
};

// Fills a file through OutputFile::write(); 0 once all is written, else the
// errno value of the failure, which replace_file() then returns.
using FileContent = std::function<int(OutputFile&)>;

// Writes a new file with the bytes `write_content` gives and puts it at
// `path` in place of any file there, atomically: the new file is made in the
// directory of `path` and takes the name only once complete and its data is
// on the disk; the change of name reaches the disk too. A process ending
// during the call, by a signal or a console event handled by interrupt.h,
// leaves `path` as it was and no temporary file behind. `write_content` may
// be called more than once, each time on a fresh empty file, when the system
// has to fall back to another way of making it.
//
// On POSIX systems the file has no name while it is written (O_TMPFILE), so
// even a killed process leaves none, but for the moment it takes a temporary
// name to replace an earlier file; where the file system cannot do that, it
// is written under a temporary name recorded with set_pending_file(). On
// Windows it is always written under such a name. A temporary file is held
// (see remove_stale_temporary_files) for as long as it has its name, so a
// kill that leaves one leaves it to the next start to remove. The directory's
// sync is left out where the directory cannot be opened for it (one that may
// be written but not read): the file is in place all the same.
//
// Returns 0 on success, else the errno value of the first failure; on any
// failure no new file is left and `path` is as it was, except a failed sync
// of the directory, reported with the new file already in place. Does not
// touch the process's umask, which applies to the new file. On success
// `placed`, when given, receives the identity of the new file.
int replace_file(const std::string& path, const FileContent& write_content,
                 FileIdentity* placed = nullptr);

// The exclusive lock of the folder that holds `path`, taken for the object's
// life, so that files placed together (a list and its record) are one run's:
// a second tool that places files there waits until the first is through.
// On Linux the folder itself is locked (flock); where it cannot be opened
// (a folder that may be written but not read) or locked, and on Windows, the
// lock is a file of the tool's own in that folder, kFolderLockName
// (temporary_name.h), removed again as the lock is let go. A killed holder
// lets go at once (a lock the system drops, a handle the system closes and
// deletes) and may leave the empty lock file on Linux, which the next start
// removes. Where the system has no locks at all, nothing is locked.
class FolderLock {
 public:
  explicit FolderLock(const std::string& path);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // 0 while the lock is held (or none can be had), else the errno value of
  // why it could not be taken (a lock file cannot be made, or on Windows
  // another holds it past the time waited).
  int error() const { return error_; }

 private:
  std::string name_;           // the lock file, when the lock is one
  std::intptr_t handle_ = -1;  // a descriptor, or a HANDLE on Windows; -1 when none
  int error_ = 0;
};

// The free room of a file system in blocks: for the superuser (which includes
// the blocks kept back for it) and for everyone else, and the block size.
struct FreeBlocks {
  uint64_t for_superuser = 0;
  uint64_t for_others = 0;
  uint64_t block_bytes = 0;
  uint64_t total = 0;  // the file system's size in blocks; 0 when it keeps no count
};

// Whether a file of `bytes` bytes fits in `room` for a process that is the
// superuser (`privileged`) or not. A file system that keeps no count fits
// anything, as far as can be told.
bool has_room(const FreeBlocks& room, bool privileged, uint64_t bytes);

#ifndef _WIN32
// The counts of a statvfs() answer: f_bfree for the superuser, f_bavail for
// everyone else, in blocks of f_frsize, of f_blocks in all.
FreeBlocks free_blocks_of(const struct statvfs& counts);
#endif

// Whether replace_file() can put a file of `bytes` bytes at `path` as things
// stand, tried before the content exists: a temporary file is made beside
// `path` and let go (on POSIX systems without unnamed files there, the
// folder's permissions are asked instead), `path` must not be a directory,
// and the file system must have room for `bytes` where it tells (a full disk
// gives ENOSPC).
// Returns 0, or the errno value of what stands in the way.
int check_replaceable(const std::string& path, uint64_t bytes);

// Removes the temporary files that replace_file() left beside `path` when a
// process ended during a write without cleaning up (a kill, a power cut),
// and a folder lock's file that a killed holder left: the regular files whose
// names temporary_name() gives for `path` or are kFolderLockName, and of
// those only the ones the running user owns (on POSIX systems) and no running
// process holds. replace_file() holds a lock on its temporary file for the
// file's whole life (an advisory lock on POSIX systems, a handle open on
// Windows), FolderLock its own, and a file is removed only once that lock is
// taken. Anything else, and any failure, is left alone: a player's
// "result.txt.backup" or another user's file is never touched.
void remove_stale_temporary_files(const std::string& path);

}  // namespace tidlist

#endif  // TIDLIST_PLATFORM_FILE_ACCESS_H_
