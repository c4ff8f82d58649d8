// Names for the temporary files that replace_file() writes beside their
// target; shared by the sources of every system.
#ifndef TIDLIST_PLATFORM_TEMPORARY_NAME_H_
#define TIDLIST_PLATFORM_TEMPORARY_NAME_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace tidlist {

// `path`, a dot and six letters or digits that differ from call to call and,
// through `process_id`, from process to process. Not thread-safe.
std::string temporary_name(const std::string& path, uint64_t process_id);

// Whether `name` (a file name without its directory) is one temporary_name()
// gives for a path whose file name is `file_name`.
bool is_temporary_name(std::string_view name, std::string_view file_name);

}  // namespace tidlist

#endif  // TIDLIST_PLATFORM_TEMPORARY_NAME_H_
