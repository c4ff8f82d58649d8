#include "src/platform/processors.h"

#include <windows.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <thread>

namespace tidlist {

unsigned usable_processor_count() {
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  // The two masks are 0 for a process whose threads run in more than one
  // processor group.
  if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask)) {
    const int count = std::popcount(static_cast<uint64_t>(process_mask));
    if (count > 0) return static_cast<unsigned>(count);
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace tidlist
