#include "src/platform/temporary_name.h"

#include <chrono>

namespace tidlist {
namespace {

constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t kSuffixLetters = 6;

#ifdef _WIN32
constexpr const char* kSeparators = "\\/:";
#else
constexpr const char* kSeparators = "/";
#endif

}  // namespace

size_t file_name_start(const std::string& path) {
  const size_t separator = path.find_last_of(kSeparators);
  return separator == std::string::npos ? 0 : separator + 1;
}

std::string beside(const std::string& path, std::string_view name) {
  return path.substr(0, file_name_start(path)).append(name);
}

std::string temporary_name(const std::string& path, uint64_t process_id) {
  static uint64_t calls = 0;
  uint64_t bits =
      process_id << 40 ^ ++calls * 0x9E3779B97F4A7C15ULL ^
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  // The finalizer of splitmix64, so that neighbouring inputs give unrelated names.
  bits = (bits ^ (bits >> 30)) * 0xBF58476D1CE4E5B9ULL;
  bits = (bits ^ (bits >> 27)) * 0x94D049BB133111EBULL;
  bits ^= bits >> 31;
  const size_t start = file_name_start(path);
  std::string name = path.substr(0, start);
  name.append(kOwnNamePrefix).append(path, start).append(".");
  for (size_t i = 0; i < kSuffixLetters; ++i, bits /= 62) name += kLetters[bits % 62];
  return name;
}

bool is_temporary_name(std::string_view name, std::string_view file_name) {
  if (name.size() != kOwnNamePrefix.size() + file_name.size() + 1 + kSuffixLetters) return false;
  if (name.substr(0, kOwnNamePrefix.size()) != kOwnNamePrefix) return false;
  name.remove_prefix(kOwnNamePrefix.size());
  if (name.substr(0, file_name.size()) != file_name || name[file_name.size()] != '.') return false;
  const std::string_view letters(kLetters, sizeof kLetters - 1);
  return name.substr(file_name.size() + 1).find_first_not_of(letters) == std::string_view::npos;
}

}  // namespace tidlist
