// The tool's reading of files through the operating system, shaped so that no
// kind of file can stall or flood it: a file is opened without blocking (a
// FIFO or a device named like one of the tool's files cannot hang the open),
// is used only when it is a regular file, and is read within a bound the
// caller gives. Also keeps the standard descriptors from being taken by such
// a file.
#ifndef TIDLIST_PLATFORM_FILE_ACCESS_H_
#define TIDLIST_PLATFORM_FILE_ACCESS_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tidlist {

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, so that
// no file the tool opens later takes the place of the keyboard or the console.
// A closed keyboard then reads as the end of input. Call first thing in main(),
// before anything else opens a file.
void open_closed_standard_descriptors();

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
  // The errno value of a kFailed open, else 0.
  int error() const { return error_; }
  // The size of an open file as it was at the open, else 0.
  uint64_t size() const { return size_; }

  // Reads up to `count` bytes from byte `offset` into `buffer`; returns how
  // many were read, fewer at the end of the file or on a read error.
  size_t read_at(uint64_t offset, char* buffer, size_t count) const;

  // The whole file from its start, or nullopt when it holds more than
  // `limit` bytes or a read fails. Reads at most `limit` + 1 bytes, so a file
  // that grows while it is read, or claims a size it does not have, is still
  // read within the bound.
  std::optional<std::string> read_all(size_t limit) const;

 private:
  int fd_ = -1;
  Status status_ = Status::kFailed;
  int error_ = 0;
  uint64_t size_ = 0;
};

}  // namespace tidlist

#endif  // TIDLIST_PLATFORM_FILE_ACCESS_H_
