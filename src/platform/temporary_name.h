// Names of the files the tool makes beside its own for a moment: the
// temporary files that replace_file() writes, and the lock of a folder while
// the tool places its files there (FolderLock). Each starts with a dot and
// the tool's name, a shape no player's file takes (a copy such as
// "result.txt.backup" is not one), so that the clean-up at start touches
// nothing else. Shared by the sources of every system.
#ifndef TIDLIST_PLATFORM_TEMPORARY_NAME_H_
#define TIDLIST_PLATFORM_TEMPORARY_NAME_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace tidlist {

// What every such name starts with.
inline constexpr std::string_view kOwnNamePrefix = ".tidlist.";

// The file name of a folder's lock: ".tidlist.lock".
inline constexpr const char* kFolderLockName = ".tidlist.lock";

// A temporary name for `path`: in its directory, kOwnNamePrefix, its file
// name, a dot and six letters or digits that differ from call to call and,
// through `process_id`, from process to process (".tidlist.result.txt.Ab12Cd"
// for "result.txt"). Not thread-safe.
std::string temporary_name(const std::string& path, uint64_t process_id);

// Whether `name` (a file name without its directory) is one temporary_name()
// gives for a path whose file name is `file_name`.
bool is_temporary_name(std::string_view name, std::string_view file_name);

// `path` with its file name replaced by `name` (`name` alone for a bare file name).
std::string beside(const std::string& path, std::string_view name);

// The start of the file name in `path`: after its last separator ('/', and
// on Windows also '\\' and ':').
size_t file_name_start(const std::string& path);

}  // namespace tidlist

#endif  // TIDLIST_PLATFORM_TEMPORARY_NAME_H_
