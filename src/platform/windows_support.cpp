/*
 * Gives the Windows sources UTF-16 paths, errno values and a bounded retry for files that another
 * program holds. Failures come back as an empty string, a mapped code or the thread's last error.
 * A caller can run an operation under retry_while_held() and pass the last error it leaves to
 * errno_from().
 */
#include "src/platform/windows_support.h"

#include <cerrno>

namespace tidlist::windows {
namespace {

// How long a file held by another program is waited for, and how often it is
// tried meanwhile.
constexpr ULONGLONG kHeldRetryMilliseconds = 2000;
constexpr DWORD kHeldRetryPauseMilliseconds = 50;

}  // namespace

std::wstring wide_path(const std::string& path) {
  // MultiByteToWideChar takes a length of 0 for an error, so an empty path is answered here.
  if (path.empty()) return {};
  // The first call only measures. A byte sequence invalid in the code page makes it fail, instead
  // of becoming a substitute character that could name a different file.
  const int length = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path.data(),
                                         static_cast<int>(path.size()), nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()),
                      wide.data(), length);
  return wide;
}

int errno_from(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_CURRENT_DIRECTORY:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_INVALID_NAME:
      return EINVAL;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return EPIPE;
    default:
      return EIO;
  }
}

bool retry_while_held(const std::function<bool()>& attempt) {
  const ULONGLONG deadline = GetTickCount64() + kHeldRetryMilliseconds;
  for (;;) {
    if (attempt()) return true;
    // Read at once, before another system call can replace it; `attempt` must leave its own error
    // as the last one.
    const DWORD error = GetLastError();
    const bool held = error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
                      error == ERROR_LOCK_VIOLATION;
    // The deadline is checked only after a failed attempt, so there is at least one. A lasting
    // denial of access has the same code as a held file and uses up the whole wait.
    if (!held || GetTickCount64() >= deadline) {
      SetLastError(error);
      return false;
    }
    Sleep(kHeldRetryPauseMilliseconds);
  }
}

}  // namespace tidlist::windows
