// The one dispatch point: which variant runs, timed on this CPU at start-up
// or pinned by force_kernel.
#include <atomic>
#include <chrono>
#include <optional>
#include <string_view>
#include <vector>

#include "src/boot/boot_message.h"
#include "src/kernels/boot_kernel.h"
#include "src/kernels/kernel_entry.h"

#if defined(TIDLIST_X86_KERNELS)
#include <cpuid.h>
#endif

namespace tidlist::kernels {
namespace {

using internal::KernelEntry;

#if defined(TIDLIST_X86_KERNELS)
// Instruction-set features of this CPU that the OS also saves on context switch.
struct CpuFeatures {
  bool avx2 = false;
  bool sha = false;
  bool avx512 = false;  // F, DQ, BW and VL
};

uint64_t read_xcr0() {
  uint32_t eax, edx;
  __asm__ volatile("xgetbv" : "=a"(eax), "=d"(edx) : "c"(0));
  return (static_cast<uint64_t>(edx) << 32) | eax;
}

CpuFeatures detect_features() {
  CpuFeatures features;
  unsigned eax, ebx, ecx, edx;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return features;
  const bool sse41 = (ecx >> 19) & 1;
  const bool ssse3 = (ecx >> 9) & 1;
  const bool osxsave = (ecx >> 27) & 1;
  const bool avx = (ecx >> 28) & 1;
  if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return features;
  const bool leaf7_avx2 = (ebx >> 5) & 1;
  const bool bmi2 = (ebx >> 8) & 1;
  const bool sha = (ebx >> 29) & 1;
  const bool avx512f = (ebx >> 16) & 1;
  const bool avx512dq = (ebx >> 17) & 1;
  const bool avx512bw = (ebx >> 30) & 1;
  const bool avx512vl = (ebx >> 31) & 1;
  const uint64_t xcr0 = osxsave ? read_xcr0() : 0;
  const bool os_ymm = (xcr0 & 0x6) == 0x6;    // SSE and AVX state
  const bool os_zmm = (xcr0 & 0xE6) == 0xE6;  // plus opmask and both ZMM halves
  features.avx2 = avx && leaf7_avx2 && bmi2 && os_ymm;
  features.sha = sha && sse41 && ssse3;
  features.avx512 = avx512f && avx512dq && avx512bw && avx512vl && os_zmm && features.avx2;
  return features;
}

const CpuFeatures& cpu_features() {
  static const CpuFeatures features = detect_features();
  return features;
}
#endif

}  // namespace

#if defined(TIDLIST_X86_KERNELS)
namespace internal {

bool cpu_runs_avx2() { return cpu_features().avx2; }
bool cpu_runs_sha_ni() { return cpu_features().sha; }
bool cpu_runs_avx512() { return cpu_features().avx512; }

}  // namespace internal
#endif

const KernelEntry* internal::built_entry(Kernel kernel) {
  switch (kernel) {
    case Kernel::kPortable:
      return &internal::kPortableEntry;
#if defined(TIDLIST_X86_KERNELS)
    case Kernel::kAvx2:
      return &internal::kAvx2Entry;
    case Kernel::kShaNi:
      return &internal::kShaNiEntry;
    case Kernel::kAvx512:
      return &internal::kAvx512Entry;
#endif
#if defined(TIDLIST_WASM_SIMD128_KERNEL)
    case Kernel::kWasmSimd128:
      return &internal::kWasmSimd128Entry;
#endif
    default:
      return nullptr;
  }
}

namespace {

using internal::built_entry;

// The entry of `kernel`; the portable one's when this build lacks it.
const KernelEntry& entry_of(Kernel kernel) {
  const KernelEntry* entry = built_entry(kernel);
  return entry ? *entry : internal::kPortableEntry;
}

// The pinned variant; kUnset until force_kernel or the first call.
constexpr int kUnset = -1;
std::atomic<int> chosen_kernel{kUnset};

Kernel current() {
  int kernel = chosen_kernel.load(std::memory_order_relaxed);
  if (kernel == kUnset) {
    kernel = static_cast<int>(best_kernel());
    chosen_kernel.store(kernel, std::memory_order_relaxed);
  }
  return static_cast<Kernel>(kernel);
}

}  // namespace

const char* kernel_name(Kernel kernel) {
  const KernelEntry* entry = built_entry(kernel);
  return entry ? entry->name : "not built";
}

std::optional<Kernel> kernel_named(std::string_view name) {
  for (Kernel kernel : kAllKernels) {
    const KernelEntry* entry = built_entry(kernel);
    if (entry && name == entry->name) return kernel;
  }
  return std::nullopt;
}

bool kernel_supported(Kernel kernel) {
  const KernelEntry* entry = built_entry(kernel);
  return entry && entry->supported();
}

DriftHashing kernel_drift_hashing(Kernel kernel) { return entry_of(kernel).drift_hashing; }

double kernel_split_below(Kernel kernel) { return entry_of(kernel).split_below; }

Kernel preferred_kernel() {
  for (auto kernel = kAllKernels.rbegin(); kernel != kAllKernels.rend(); ++kernel) {
    if (kernel_supported(*kernel)) return *kernel;
  }
  return Kernel::kPortable;
}

namespace {

// What the first call of best_kernel() found.
struct Timing {
  Kernel fastest;
  double seconds;  // spent finding it
};

// Times the supported vector variants on the walk's own work: one day's
// date-times hashed with both messages and matched up to the largest No
// count, as a long walk's two-message batches are. A few hundred date-times
// a round take tens of microseconds on a vector variant, long enough for the
// clock and short enough that seven rounds of each cost well under a
// millisecond; the first round of each also warms its code and the vector
// units, and the best round counts.
Timing time_kernels() {
  const auto start = std::chrono::steady_clock::now();
  std::vector<Kernel> candidates;
  for (Kernel kernel : kAllKernels) {
    if (kernel != Kernel::kPortable && kernel_supported(kernel)) candidates.push_back(kernel);
  }
  if (candidates.size() < 2) return {preferred_kernel(), 0};
  constexpr size_t kDateTimes = 512;
  constexpr unsigned kLimit = kMaxNoCount;
  constexpr unsigned kRounds = 7;
  DayMessages day{};
  for (uint32_t w = 0; w < kBootMessageWords; ++w) {
    day.frequent[w] = day.drift[w] = 0x9E3779B9u * (w + 1);
  }
  day.drift[kTimer0Word] ^= 1;
  day.same_timer0 = false;
  std::vector<uint32_t> time_words(kDateTimes);
  for (size_t i = 0; i < kDateTimes; ++i) time_words[i] = static_cast<uint32_t>(i * 0x01010101u);
  std::vector<uint16_t> masks(kDateTimes);
  std::vector<uint64_t> frequent(kDateTimes);
  const Kernel fastest = fastest_kernel(candidates, kRounds, [&](Kernel kernel) {
    const auto round_start = std::chrono::steady_clock::now();
    entry_of(kernel).boot_match(day, time_words.data(), kDateTimes, kLimit, masks.data(),
                                frequent.data());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - round_start).count();
  });
  return {fastest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()};
}

const Timing& timing() {
  static const Timing measured = time_kernels();
  return measured;
}

}  // namespace

Kernel best_kernel() { return timing().fastest; }

double kernel_timing_seconds() { return timing().seconds; }

bool force_kernel(Kernel kernel) {
  if (!kernel_supported(kernel)) return false;
  chosen_kernel.store(static_cast<int>(kernel), std::memory_order_relaxed);
  return true;
}

Kernel active_kernel() { return current(); }

void boot_match(const DayMessages& day, const uint32_t* time_words, size_t count,
                unsigned no_count_limit, uint16_t* masks, uint64_t* frequent_out) {
  entry_of(current()).boot_match(day, time_words, count, no_count_limit, masks, frequent_out);
}

void frequent_states(const DayMessages& day, const uint32_t* time_words, size_t count,
                     uint64_t* frequent_out) {
  entry_of(current()).frequent_states(day, time_words, count, frequent_out);
}

void pair_states(const DayMessages& day, const uint32_t* time_words, size_t count,
                 uint64_t* frequent_out, uint64_t* drift_out) {
  entry_of(current()).pair_states(day, time_words, count, frequent_out, drift_out);
}

void drift_match(const DayMessages& day, const uint32_t* time_words, const uint64_t* frequent,
                 size_t count, unsigned no_count_limit, uint16_t* masks) {
  entry_of(current()).drift_match(day, time_words, frequent, count, no_count_limit, masks);
}

size_t unsettled_date_times(const uint64_t* frequent, size_t count, unsigned no_count_limit,
                            const uint64_t* settled, uint32_t* picked) {
  const auto pick = entry_of(current()).unsettled_date_times;
  if (pick != nullptr) return pick(frequent, count, no_count_limit, settled, picked);
  // Every date-time may: hashing a drift message more changes nothing.
  for (size_t i = 0; i < count; ++i) picked[i] = static_cast<uint32_t>(i);
  return count;
}

size_t date_times_with_tags(const uint64_t* states, size_t count, unsigned no_count_limit,
                            const uint16_t* tags, size_t tag_count, uint32_t* picked) {
  return entry_of(current()).date_times_with_tags(states, count, no_count_limit, tags, tag_count,
                                                  picked);
}

bool kernel_picks_unsettled(Kernel kernel) {
  return entry_of(kernel).unsettled_date_times != nullptr;
}

}  // namespace tidlist::kernels
