// The Windows file access against other programs that hold its files: a
// scanner or a sync client that keeps result.txt open for a moment, and one
// that holds it for good; and the stale temporary files that only a handle
// nobody holds any longer lets go. Run under Wine, which keeps the sharing
// rules of Windows between its processes and threads.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <string>
#include <thread>

#include "src/platform/file_access.h"
#include "src/platform/windows_support.h"
#include "src/results/result_file.h"

namespace tidlist {
namespace {

// A fresh folder under the system's temporary folder, removed afterwards
// with what it holds.
class WindowsFolder {
 public:
  WindowsFolder() {
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    path_ = std::wstring(base) + L"tidlist-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(GetTickCount64());
    CreateDirectoryW(path_.c_str(), nullptr);
  }
  ~WindowsFolder() {
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((path_ + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        DeleteFileW((path_ + L"\\" + found.cFileName).c_str());
      } while (FindNextFileW(search, &found));
      FindClose(search);
    }
    RemoveDirectoryW(path_.c_str());
  }
  WindowsFolder(const WindowsFolder&) = delete;
  WindowsFolder& operator=(const WindowsFolder&) = delete;

  std::wstring wide(const char* name) const { return path_ + L"\\" + widen(name); }
  // The tool's paths are in the ANSI code page; the folder's name is ASCII.
  std::string narrow(const char* name) const {
    std::string path(path_.begin(), path_.end());
    return path + "\\" + name;
  }
  bool exists(const char* name) const {
    return GetFileAttributesW(wide(name).c_str()) != INVALID_FILE_ATTRIBUTES;
  }

 private:
  static std::wstring widen(const char* name) {
    return std::wstring(name, name + std::char_traits<char>::length(name));
  }
  std::wstring path_;
};

// Makes the file `path` with a few bytes and opens it with `share`.
HANDLE create_and_hold(const std::wstring& path, DWORD share) {
  const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD wrote = 0;
  if (handle != INVALID_HANDLE_VALUE) WriteFile(handle, "earlier\r\n", 9, &wrote, nullptr);
  return handle;
}

ResultTable table_of_no_entries() { return ResultTable(kTidCount, std::string(39, 'x')); }

TEST(WindowsFileAccessTest, AResultFileHeldForGoodIsReportedByTheCheck) {
  const WindowsFolder folder;
  const HANDLE held = create_and_hold(folder.wide("result.txt"), FILE_SHARE_READ);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(check_replaceable(folder.narrow("result.txt"), kResultFileBytes), EACCES);
  EXPECT_EQ(write_result_file(table_of_no_entries(), folder.narrow("result.txt")), EACCES);
  CloseHandle(held);
  EXPECT_EQ(check_replaceable(folder.narrow("result.txt"), kResultFileBytes), 0);
}

// Any other handle open on the earlier file stops its replacement, even one
// that shares its deletion: the check says so, a write then fails, and the
// same write succeeds once the handle is closed.
TEST(WindowsFileAccessTest, AResultFileOpenElsewhereIsReplacedOnceClosed) {
  const WindowsFolder folder;
  const HANDLE open = create_and_hold(folder.wide("result.txt"),
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  ASSERT_NE(open, INVALID_HANDLE_VALUE);
  const ResultTable table = table_of_no_entries();
  EXPECT_EQ(check_replaceable(folder.narrow("result.txt"), kResultFileBytes), EACCES);
  EXPECT_EQ(write_result_file(table, folder.narrow("result.txt")), EACCES);
  CloseHandle(open);
  EXPECT_EQ(check_replaceable(folder.narrow("result.txt"), kResultFileBytes), 0);
  EXPECT_EQ(write_result_file(table, folder.narrow("result.txt")), 0);
  WIN32_FILE_ATTRIBUTE_DATA written{};
  ASSERT_TRUE(
      GetFileAttributesExW(folder.wide("result.txt").c_str(), GetFileExInfoStandard, &written));
  EXPECT_EQ(written.nFileSizeLow, kResultFileBytes);
}

// An attempt that fails while a file is held is tried again until it
// succeeds; any other failure ends the tries at once.
TEST(WindowsFileAccessTest, OnlyAHeldFileIsTriedAgain) {
  for (const DWORD held : {ERROR_SHARING_VIOLATION, ERROR_ACCESS_DENIED, ERROR_LOCK_VIOLATION}) {
    int calls = 0;
    EXPECT_TRUE(windows::retry_while_held([&] {
      SetLastError(held);
      return ++calls == 3;
    }));
    EXPECT_EQ(calls, 3);
  }
  int calls = 0;
  EXPECT_FALSE(windows::retry_while_held([&] {
    ++calls;
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// A hold that does not end is given up, with its error kept.
TEST(WindowsFileAccessTest, AHoldThatDoesNotEndIsGivenUp) {
  int calls = 0;
  EXPECT_FALSE(windows::retry_while_held([&] {
    ++calls;
    SetLastError(ERROR_SHARING_VIOLATION);
    return false;
  }));
  EXPECT_GT(calls, 1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
}

// The tool's own name pattern only, and only files nobody has open: a
// running tool's temporary file is open (as its writer opens it) for its
// whole life. A player's copies are never touched.
TEST(WindowsFileAccessTest, StaleTemporaryFilesNobodyHoldsAreRemoved) {
  const WindowsFolder folder;
  const char* const stale[] = {".tidlist.result.txt.Ab12Cd", ".tidlist.result.txt.zzzzzz",
                               ".tidlist.lock"};
  const char* const kept[] = {"result.txt.backup",          "result.txt.Ab12Cd",
                              ".tidlist.result.txt.Ab12C",  ".tidlist.result.txt.Ab12Cde",
                              ".tidlist.config.txt.Ab12Cd", "tidlist.result.txt.Ab12Cd"};
  for (const char* name : stale) CloseHandle(create_and_hold(folder.wide(name), 0));
  for (const char* name : kept) CloseHandle(create_and_hold(folder.wide(name), 0));
  const HANDLE being_written =
      CreateFileW(folder.wide(".tidlist.result.txt.Held00").c_str(), GENERIC_WRITE,
                  FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(being_written, INVALID_HANDLE_VALUE);
  remove_stale_temporary_files(folder.narrow("result.txt"));
  for (const char* name : stale) EXPECT_FALSE(folder.exists(name)) << name;
  for (const char* name : kept) EXPECT_TRUE(folder.exists(name)) << name;
  EXPECT_TRUE(folder.exists(".tidlist.result.txt.Held00"));
  CloseHandle(being_written);
  remove_stale_temporary_files(folder.narrow("result.txt"));
  EXPECT_FALSE(folder.exists(".tidlist.result.txt.Held00"));
}

// The folder's lock: a second holder waits until the first lets go, and
// nothing of it stays behind.
TEST(WindowsFileAccessTest, TheFolderLockIsOneHoldersAtATime) {
  const WindowsFolder folder;
  const std::string path = folder.narrow("result.txt");
  auto first = std::make_unique<FolderLock>(path);
  ASSERT_EQ(first->error(), 0);
  EXPECT_TRUE(folder.exists(".tidlist.lock"));
  std::atomic<bool> second_held{false};
  std::thread second([&] {
    const FolderLock lock(path);
    second_held = lock.error() == 0;
  });
  // The second waits while the first holds it.
  Sleep(200);
  EXPECT_FALSE(second_held);
  first.reset();
  second.join();
  EXPECT_TRUE(second_held);
  EXPECT_FALSE(folder.exists(".tidlist.lock"));
}

TEST(WindowsFileAccessTest, TheCheckLeavesNothingBehind) {
  const WindowsFolder folder;
  EXPECT_EQ(check_replaceable(folder.narrow("result.txt"), kResultFileBytes), 0);
  CreateDirectoryW(folder.wide("result.txt").c_str(), nullptr);
  EXPECT_EQ(check_replaceable(folder.narrow("result.txt"), kResultFileBytes), EISDIR);
  RemoveDirectoryW(folder.wide("result.txt").c_str());
  EXPECT_EQ(check_replaceable(folder.narrow("other.txt"), ~uint64_t{0} / 2), ENOSPC);
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW(folder.wide("*.*").c_str(), &found);
  int entries = 0;
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if (found.cFileName[0] != L'.') ++entries;
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  EXPECT_EQ(entries, 0);
}

}  // namespace
}  // namespace tidlist
