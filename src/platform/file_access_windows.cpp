#include "src/platform/file_access.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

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

// How long FolderLock waits for another holder, in steps of kLockPollMilliseconds: far
// longer than any tool holds it for, so that only a program that keeps the file
// open for good is given up on.
constexpr int kLockPollMilliseconds = 10;
constexpr int kLockPolls = 6000;

FileIdentity identity_of(const BY_HANDLE_FILE_INFORMATION& info) {
  FileIdentity identity;
  identity.device = info.dwVolumeSerialNumber;
  identity.number = uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow;
  identity.size = uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow;
  identity.modified = static_cast<int64_t>(uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32 |
                                           info.ftLastWriteTime.dwLowDateTime);
  return identity;
}

// Removes the temporary file `path` when no process has it open: a writer
// keeps its handle for the file's whole life, and an open without sharing
// fails while any other handle is open. The open's own handle deletes the
// file as it closes.
void remove_if_unheld(const std::wstring& path) {
  const HANDLE handle =
      CreateFileW(path.c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                  FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
}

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
  identity_ = identity_of(info);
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
// while this thread still writes it, and stays open until it has its name,
// so that remove_stale_temporary_files() in another process leaves it alone.
// The move and the removal of a failed file are retried while another
// program holds a file for a moment.
int replace_file(const std::string& path, const FileContent& write_content, FileIdentity* placed) {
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
  BY_HANDLE_FILE_INFORMATION written{};
  if (error == 0 && placed != nullptr && GetFileInformationByHandle(handle, &written)) {
    *placed = identity_of(written);
  }
  // Write-through: the call returns once the new name is on the disk.
  const std::wstring target = windows::wide_path(path);
  if (error == 0 && !windows::retry_while_held([&] {
        return MoveFileExW(temporary.c_str(), target.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
      })) {
    error = last_errno();
  }
  CloseHandle(handle);
  if (error != 0) windows::retry_while_held([&] { return DeleteFileW(temporary.c_str()) != 0; });
  clear_pending_file();
  return error;
}

int check_replaceable(const std::string& path, uint64_t bytes) {
  const std::wstring target = windows::wide_path(path);
  if (target.empty()) return EINVAL;
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EISDIR;
    // The earlier file must let itself be replaced, which it does not while
    // any other program has it open, even one that shares its deletion: the
    // open without sharing tells.
    HANDLE earlier = INVALID_HANDLE_VALUE;
    if (!windows::retry_while_held([&] {
          earlier = CreateFileW(target.c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
          return earlier != INVALID_HANDLE_VALUE;
        })) {
      return last_errno();
    }
    CloseHandle(earlier);
  }
  // A temporary file as the write makes it, gone again as its handle closes.
  int error = EEXIST;
  {
    const InterruptsHeld held;
    for (int attempt = 0; attempt < kTemporaryNameAttempts && error == EEXIST; ++attempt) {
      const std::string name = temporary_name(path, GetCurrentProcessId());
      set_pending_file(name.c_str());
      const HANDLE handle =
          CreateFileW(windows::wide_path(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
      error = handle != INVALID_HANDLE_VALUE ? 0 : last_errno();
      if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
    clear_pending_file();
  }
  if (error != 0) return error;
  const std::wstring directory = windows::wide_path(path.substr(0, file_name_start(path)));
  ULARGE_INTEGER free_to_user{};
  if (GetDiskFreeSpaceExW(directory.empty() ? nullptr : directory.c_str(), &free_to_user, nullptr,
                          nullptr) &&
      free_to_user.QuadPart < bytes) {
    return ENOSPC;
  }
  return 0;
}

FolderLock::FolderLock(const std::string& path) : name_(beside(path, kFolderLockName)) {
  // Opened without sharing, so that a second holder's open fails until the
  // first one's handle closes, which also deletes the file (as a killed
  // holder's does). A file being deleted refuses opens for a moment too.
  const std::wstring name = windows::wide_path(name_);
  if (name.empty()) {
    error_ = EINVAL;
    return;
  }
  for (int poll = 0;; ++poll) {
    const HANDLE handle = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      handle_ = reinterpret_cast<std::intptr_t>(handle);
      return;
    }
    const DWORD error = GetLastError();
    // Access denied to a file that is there is one being deleted; to none, a
    // folder that may not be written.
    const bool held = error == ERROR_SHARING_VIOLATION ||
                      (error == ERROR_ACCESS_DENIED &&
                       GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES);
    if (!held || poll == kLockPolls) {
      error_ = windows::errno_from(error);
      return;
    }
    Sleep(kLockPollMilliseconds);
  }
}

FolderLock::~FolderLock() {
  if (handle_ != -1) CloseHandle(native(handle_));
}

void remove_stale_temporary_files(const std::string& path) {
  const size_t name_start = file_name_start(path);
  const std::string directory = path.substr(0, name_start);
  const std::string file_name = path.substr(name_start);
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW(
      windows::wide_path(directory + std::string(kOwnNamePrefix) + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  std::vector<std::wstring> stale;
  do {
    if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
      continue;
    }
    // The tool's names are ASCII; any other is not one of them.
    std::string name;
    for (const wchar_t* c = found.cFileName; *c != L'\0' && name.size() <= MAX_PATH; ++c) {
      name += *c < 0x80 ? static_cast<char>(*c) : '\x7f';
    }
    if (is_temporary_name(name, file_name) || name == kFolderLockName) {
      stale.push_back(windows::wide_path(directory + name));
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
  for (const std::wstring& name : stale) remove_if_unheld(name);
}

}  // namespace tidlist
