// The per-date-time work of the ID list walk, in several instruction-set
// variants behind one dispatch point.
//
// For each boot date-time the walk needs the TID states of two boot messages
// (one per Timer0 value) and, for No counts 0..limit, whether the two states
// draw the same TID. Every variant gives bit-identical results; the portable
// one runs everywhere, the others only where the CPU supports them.
#ifndef TIDLIST_LIST_ENGINE_BOOT_KERNEL_H_
#define TIDLIST_LIST_ENGINE_BOOT_KERNEL_H_

#include <array>
#include <cstddef>
#include <cstdint>

namespace tidlist::engine {

// Message words of one day for both passes. Word 9 (the time word) is ignored
// and given per date-time.
struct DayMessages {
  std::array<uint32_t, 16> shifted;   // boot message with timer0_shifted
  std::array<uint32_t, 16> frequent;  // boot message with timer0_frequent
  bool same_timer0;                   // both Timer0 values equal: one pass serves both
};

// For i < count: the states after the boot offset (one LCG step after the
// SHA-1 initial seed, then bw1 with both flags false) of the two messages with
// word 9 = time_words[i]. When day.same_timer0, shifted_out[i] ==
// frequent_out[i] and only one pass is computed.
void boot_states(const DayMessages& day, const uint32_t* time_words, size_t count,
                 uint64_t* shifted_out, uint64_t* frequent_out);

// For i < count: bit n (n <= no_count_limit <= 9) of masks[i] is set iff
// tid_of_state(shifted[i] advanced n steps) == tid_of_state(frequent[i]
// advanced n steps). Higher bits are clear.
void match_masks(const uint64_t* shifted, const uint64_t* frequent, size_t count,
                 unsigned no_count_limit, uint16_t* masks);

// boot_states and match_masks in one pass over the date-times: for i < count,
// frequent_out[i] as boot_states gives it and masks[i] as match_masks would
// give it for the two states. Faster than the two calls, since the shifted
// states never leave registers.
void boot_match(const DayMessages& day, const uint32_t* time_words, size_t count,
                unsigned no_count_limit, uint16_t* masks, uint64_t* frequent_out);

// frequent_out[i] as boot_states gives it for i < count, without the shifted
// pass: with shifted_match, a caller can hash the second message of only the
// date-times that still matter.
void frequent_states(const DayMessages& day, const uint32_t* time_words, size_t count,
                     uint64_t* frequent_out);

// For i < count: masks[i] as match_masks gives it for the pair of the shifted
// state of time word time_words[i] (as boot_states gives it) and frequent[i],
// whatever that holds (the walk gives the frequent state of the same word).
// Only the shifted message is hashed.
void shifted_match(const DayMessages& day, const uint32_t* time_words, const uint64_t* frequent,
                   size_t count, unsigned no_count_limit, uint16_t* masks);

// The variants, from the slowest to the fastest on the machines measured;
// best_kernel() takes the last one this CPU supports.
enum class Kernel {
  kPortable,  // plain C++, one date-time at a time
  kAvx2,      // eight messages per SHA-1 run in 256-bit registers
  kShaNi,     // the CPU's SHA-1 round instructions, several messages interleaved
  kAvx512,    // sixteen messages per SHA-1 run, 64-bit vector multiplies
};

inline constexpr std::array<Kernel, 4> kAllKernels = {Kernel::kPortable, Kernel::kAvx2,
                                                      Kernel::kShaNi, Kernel::kAvx512};

// A short lower-case name ("portable", "avx2", "sha-ni", "avx512").
const char* kernel_name(Kernel kernel);

// True when this build contains the variant and this CPU (and OS) can run it.
bool kernel_supported(Kernel kernel);

// The fastest supported variant on this CPU.
Kernel best_kernel();

// Makes the entry points above use `kernel` until the next call (an
// unsupported one means kPortable); before the first call they use
// best_kernel(). Call it before threads that use the kernels start.
void force_kernel(Kernel kernel);

// The variant the entry points use now.
Kernel active_kernel();

}  // namespace tidlist::engine

#endif  // TIDLIST_LIST_ENGINE_BOOT_KERNEL_H_
