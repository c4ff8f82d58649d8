// The table of entry points through which the dispatch calls a boot kernel
// variant. Each variant file defines its entry; boot_kernel_dispatch.cpp
// picks one and is the only caller. The functions behave as the entry points
// of the same names in boot_kernel.h.
#ifndef TIDLIST_KERNELS_BOOT_KERNEL_ENTRY_H_
#define TIDLIST_KERNELS_BOOT_KERNEL_ENTRY_H_

#include <cstddef>
#include <cstdint>

#include "src/kernels/boot_kernel.h"

namespace tidlist::engine::internal {

struct KernelEntry {
  void (*boot_states)(const DayMessages&, const uint32_t*, size_t, uint64_t*, uint64_t*);
  void (*match_masks)(const uint64_t*, const uint64_t*, size_t, unsigned, uint16_t*);
  void (*boot_match)(const DayMessages&, const uint32_t*, size_t, unsigned, uint16_t*, uint64_t*);
  void (*frequent_states)(const DayMessages&, const uint32_t*, size_t, uint64_t*);
  void (*shifted_match)(const DayMessages&, const uint32_t*, const uint64_t*, size_t, unsigned,
                        uint16_t*);
};

extern const KernelEntry kPortableEntry;  // boot_kernel_portable.cpp
extern const KernelEntry kAvx2Entry;      // boot_kernel_avx2.cpp (x86-64 builds only)
extern const KernelEntry kShaNiEntry;     // boot_kernel_shani.cpp (x86-64 builds only)
extern const KernelEntry kAvx512Entry;    // boot_kernel_avx512.cpp (x86-64 builds only)

}  // namespace tidlist::engine::internal

#endif  // TIDLIST_KERNELS_BOOT_KERNEL_ENTRY_H_
