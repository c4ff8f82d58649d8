#include "src/platform/file_access.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>

#include "src/platform/interrupt.h"
#include "src/platform/temporary_name.h"
#include "src/platform/windows_support.h"

namespace tidlist {
namespace {

// Names tried for a temporary file before giving up (each clash is another
// process's file of the same name).
constexpr int kTemporaryNameAttempts = 100;
// The most bytes one ReadFile or WriteFile call is given.
constexpr size_t kMaxTransfer = 1 << 30;

HANDLE native(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

int last_errno() { return windows::errno_from(GetLastError()); }

}  // namespace

void open_closed_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (_get_osfhandle(fd) != -1) continue;
    // The lowest free number is `fd` itself, since the lower ones are open by now.
    const int opened = _open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
    if (opened >= 0 && opened != fd) {
      _dup2(opened, fd);
      _close(opened);
    }
  }
}

RegularFile::RegularFile(const std::string& path) {
  // Shared with writers and deleters, as a POSIX open is; a directory opens
  // too (backup semantics), so that it is told apart from a failure.
  const HANDLE handle = CreateFileW(windows::wide_path(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD open_error = GetLastError();
    const bool missing = open_error == ERROR_FILE_NOT_FOUND || open_error == ERROR_PATH_NOT_FOUND;
    status_ = missing ? Status::kMissing : Status::kFailed;
    if (status_ == Status::kFailed) error_ = windows::errno_from(open_error);
    return;
  }
  status_ = Status::kOpen;
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    status_ = Status::kNotRegular;  // a console, a pipe or another device
  } else if (!GetFileInformationByHandle(handle, &info)) {
    status_ = Status::kFailed;
    error_ = last_errno();
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    status_ = Status::kNotRegular;
  }
  if (status_ != Status::kOpen) {
    CloseHandle(handle);
    return;
  }
  size_ = uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow;
  handle_ = reinterpret_cast<std::intptr_t>(handle);
}

RegularFile::~RegularFile() {
  if (handle_ != -1) CloseHandle(native(handle_));
}

int64_t RegularFile::read_some(uint64_t offset, char* buffer, size_t count) const {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  const DWORD asked = static_cast<DWORD>(count < kMaxTransfer ? count : kMaxTransfer);
  if (ReadFile(native(handle_), buffer, asked, &got, &at)) return got;
  // A read from past the end reports the end as an error.
  return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
}

int OutputFile::write(std::string_view bytes) {
  const char* data = bytes.data();
  size_t size = bytes.size();
  while (size > 0) {
    DWORD wrote = 0;
    const DWORD asked = static_cast<DWORD>(size < kMaxTransfer ? size : kMaxTransfer);
    if (!WriteFile(native(handle_), data, asked, &wrote, nullptr)) return last_errno();
    if (wrote == 0) return EIO;
    data += wrote;
    size -= wrote;
  }
  return 0;
}

// The file is written under a temporary name beside `path`, recorded for
// removal before it exists, then moved over `path`. It is open for deletion
// by others, so that an ending on the console's own thread can remove it
// while this thread still writes it.
int replace_file(const std::string& path, const FileContent& write_content) {
  std::wstring temporary;
  HANDLE handle = INVALID_HANDLE_VALUE;
  int error = EEXIST;
  {
    const InterruptsHeld held;
    for (int attempt = 0; attempt < kTemporaryNameAttempts && error == EEXIST; ++attempt) {
      const std::string name = temporary_name(path, GetCurrentProcessId());
      set_pending_file(name.c_str());
      temporary = windows::wide_path(name);
      handle = CreateFileW(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
      error = handle != INVALID_HANDLE_VALUE ? 0 : last_errno();
    }
    if (error != 0) {
      clear_pending_file();
      return error;
    }
  }
  OutputFile file(reinterpret_cast<std::intptr_t>(handle));
  error = write_content(file);
  // The data reaches the disk before the name does.
  if (error == 0 && !FlushFileBuffers(handle)) error = last_errno();
  if (!CloseHandle(handle) && error == 0) error = last_errno();
  // Write-through: the call returns once the new name is on the disk.
  if (error == 0 && !MoveFileExW(temporary.c_str(), windows::wide_path(path).c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = last_errno();
  }
  if (error != 0) DeleteFileW(temporary.c_str());
  clear_pending_file();
  return error;
}

}  // namespace tidlist
