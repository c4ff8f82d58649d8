// Everything a boot kernel variant brings: its name, whether this CPU runs it,
// how the walk best uses it, and the entry points through which the dispatch
// calls it. Each variant file defines its entry; dispatch.cpp
// picks one and is the only caller. The functions behave as the entry points
// of the same names in boot_kernel.h.
#ifndef TIDLIST_KERNELS_KERNEL_ENTRY_H_
#define TIDLIST_KERNELS_KERNEL_ENTRY_H_

#include <cstddef>
#include <cstdint>

#include "src/kernels/boot_kernel.h"

namespace tidlist::kernels::internal {

struct KernelEntry {
  const char* name;            // as kernel_name() gives it
  bool (*supported)();         // whether this CPU (and OS) can run it
  DriftHashing drift_hashing;  // as kernel_drift_hashing() gives it
  double split_below;          // as kernel_split_below() gives it
  void (*boot_match)(const DayMessages&, const uint32_t*, size_t, unsigned, uint16_t*, uint64_t*);
  void (*frequent_states)(const DayMessages&, const uint32_t*, size_t, uint64_t*);
  void (*drift_match)(const DayMessages&, const uint32_t*, const uint64_t*, size_t, unsigned,
                      uint16_t*);
  // Null where the caller's own loop a state at a time serves as well.
  size_t (*unsettled_date_times)(const uint64_t*, size_t, unsigned, const uint64_t*, uint32_t*);
  void (*pair_states)(const DayMessages&, const uint32_t*, size_t, uint64_t*, uint64_t*);
  size_t (*date_times_with_tags)(const uint64_t*, size_t, unsigned, const uint16_t*, size_t,
                                 uint32_t*);
};

// The support tests, in the dispatch's own object: a variant's object runs
// nothing before its test has passed.
bool cpu_runs_avx2();
bool cpu_runs_sha_ni();
bool cpu_runs_avx512();

// The entry of `kernel` in this build, or null when the build lacks it.
const KernelEntry* built_entry(Kernel kernel);

extern const KernelEntry kPortableEntry;     // portable.cpp
extern const KernelEntry kAvx2Entry;         // avx2.cpp (x86-64 builds only)
extern const KernelEntry kShaNiEntry;        // sha_ni.cpp (x86-64 builds only)
extern const KernelEntry kAvx512Entry;       // avx512.cpp (x86-64 builds only)
extern const KernelEntry kWasmSimd128Entry;  // wasm_simd128.cpp (web build only)

}  // namespace tidlist::kernels::internal

#endif  // TIDLIST_KERNELS_KERNEL_ENTRY_H_
