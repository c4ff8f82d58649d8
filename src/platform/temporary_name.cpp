#include "src/platform/temporary_name.h"

#include <chrono>

namespace tidlist {

std::string temporary_name(const std::string& path, uint64_t process_id) {
  static uint64_t calls = 0;
  uint64_t bits =
      process_id << 40 ^ ++calls * 0x9E3779B97F4A7C15ULL ^
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  // The finalizer of splitmix64, so that neighbouring inputs give unrelated names.
  bits = (bits ^ (bits >> 30)) * 0xBF58476D1CE4E5B9ULL;
  bits = (bits ^ (bits >> 27)) * 0x94D049BB133111EBULL;
  bits ^= bits >> 31;
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = path + ".";
  for (int i = 0; i < 6; ++i, bits /= 62) name += kLetters[bits % 62];
  return name;
}

}  // namespace tidlist
