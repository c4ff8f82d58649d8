// The per-date-time work of the ID list walk, in several instruction-set
// variants behind one dispatch point.
//
// For each boot date-time the walk needs the TID states of two boot messages
// (one per Timer0 value) and, for No counts 0..limit, whether the two states
// draw the same TID. Every variant gives bit-identical results; the portable
// one runs everywhere, the others only where the CPU supports them.
#ifndef TIDLIST_KERNELS_BOOT_KERNEL_H_
#define TIDLIST_KERNELS_BOOT_KERNEL_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tidlist::kernels {

// The two boot messages of one day. Word 9 (the time word) is ignored and
// given per date-time.
struct DayMessages {
  std::array<uint32_t, 16> drift;     // boot message with timer0_shifted
  std::array<uint32_t, 16> frequent;  // boot message with timer0_frequent
  bool same_timer0;                   // both Timer0 values equal: the frequent message serves both
};

// A date-time's boot state of a message is the state after the boot offset
// (one LCG step after the SHA-1 initial seed, then bw1 with both flags false)
// of that message with word 9 = its time word. The match mask of two states
// has bit n (n <= no_count_limit <= 9) set iff tid_of_state(first advanced n
// steps) == tid_of_state(second advanced n steps); higher bits are clear.

// For i < count: frequent_out[i], the boot state of the frequent message of
// time word time_words[i], and masks[i], the match mask of its drift and
// frequent states (every No count when day.same_timer0), with the two
// messages hashed side by side: the drift states never leave registers.
void boot_match(const DayMessages& day, const uint32_t* time_words, size_t count,
                unsigned no_count_limit, uint16_t* masks, uint64_t* frequent_out);

// frequent_out[i] as boot_match gives it for i < count, without the drift
// message: with drift_match, a caller can hash the second message of only the
// date-times that still matter.
void frequent_states(const DayMessages& day, const uint32_t* time_words, size_t count,
                     uint64_t* frequent_out);

// For i < count: masks[i], the match mask of the drift state of time word
// time_words[i] and frequent[i], whatever that holds (the walk gives the
// frequent state of the same word). Only the drift message is hashed.
void drift_match(const DayMessages& day, const uint32_t* time_words, const uint64_t* frequent,
                 size_t count, unsigned no_count_limit, uint16_t* masks);

// For i < count: frequent_out[i] as boot_match gives it and drift_out[i], the
// boot state of the drift message of time word time_words[i], the two
// messages hashed side by side as boot_match hashes them (whatever
// day.same_timer0 says): a search over several Timer0 values takes them two
// at a time.
void pair_states(const DayMessages& day, const uint32_t* time_words, size_t count,
                 uint64_t* frequent_out, uint64_t* drift_out);

// The variants, from the slowest to the fastest on the machines measured:
// the order of preference when timings cannot tell them apart.
enum class Kernel {
  kPortable,     // plain C++, one date-time at a time
  kWasmSimd128,  // four messages per block in WebAssembly's 128-bit vectors (web build only)
  kAvx2,         // eight messages per block in 256-bit registers
  kShaNi,        // the CPU's SHA-1 round instructions, several messages interleaved
  kAvx512,       // sixteen messages per vector, 64-bit vector multiplies
};

inline constexpr std::array<Kernel, 5> kAllKernels = {
    Kernel::kPortable, Kernel::kWasmSimd128, Kernel::kAvx2, Kernel::kShaNi, Kernel::kAvx512};

// A short lower-case name ("portable", "wasm-simd128", "avx2", "sha-ni", "avx512").
const char* kernel_name(Kernel kernel);

// The variant of that name, if any.
std::optional<Kernel> kernel_named(std::string_view name);
// Where the count date-times of frequent states `frequent` may still give a
// TID its first both-Timer0 entry: writes, in order, each i < count for which
// some No count n <= no_count_limit has the TID that frequent[i] draws after n
// further steps unmarked in `settled`, and returns how many. `settled` holds
// one bit per value k of the low 16 bits of a state's high half (bit k % 64 of
// word k / 64), as the walk keeps its settled TIDs. `picked` has room for
// count + kPickSlack indices: the kernels store whole vectors. Meant for a
// kernel of kernel_picks_unsettled(); another one picks every date-time.
size_t unsettled_date_times(const uint64_t* frequent, size_t count, unsigned no_count_limit,
                            const uint64_t* settled, uint32_t* picked);

// Whether `kernel` has unsettled_date_times of its own, faster than a caller's
// loop a state at a time.
bool kernel_picks_unsettled(Kernel kernel);

inline constexpr size_t kPickSlack = 16;

// The most tags date_times_with_tags takes.
inline constexpr size_t kMaxTestedTags = 16;

// Where the count states `states` draw one of a few tags: writes, in order,
// each i < count for which some No count n <= no_count_limit (at most
// kMaxNoCount) has the low 16 bits of the high half of states[i] advanced n
// steps among tags[0 .. tag_count - 1] (tag_count <= kMaxTestedTags), and
// returns how many. A tag is a value of those bits, as `settled` above
// indexes them: TID t has tag t + 1 (mod 2^16), and tag 0 stands for TID 0
// too (a high half of 0). Each tag is compared directly, cheaper for a few
// tags than the table of unsettled_date_times, which picks the same
// date-times when every other tag is marked. `picked` has room for
// count + kPickSlack indices.
size_t date_times_with_tags(const uint64_t* states, size_t count, unsigned no_count_limit,
                            const uint16_t* tags, size_t tag_count, uint32_t* picked);

// Which date-times' drift message (the one with timer0_shifted) the walk
// hashes. A date-time whose frequent message gives, for every No count up to
// the limit, a TID that already has a both-Timer0 entry from an earlier
// date-time can add nothing, and on a long walk most of them come to be so.
// The result is the same whichever is chosen.
enum class DriftHashing {
  // Only those that may still add a both-Timer0 entry, once the batch before
  // showed them to be few; while most are needed, every one with the frequent
  // message, which costs less per date-time. The fastest where a
  // kernel hashes one message much more cheaply than two.
  kAdaptive,
  kEveryDateTime,  // every one, as the plain walk does
  // Only those that may still add an entry, from the start on (every one of a
  // batch where nearly all of the batch before could: checking would cost more).
  kOnlyWhereNeeded,
};

// How the walk hashes drift messages with `kernel` unless told otherwise: the
// policy that gave that kernel the shortest long job (whole_run_bench --drift).
DriftHashing kernel_drift_hashing(Kernel kernel);

// Where kAdaptive hashes the drift message of only some date-times with
// `kernel`: when the share of a batch that may still add a both-Timer0 entry
// was below this in the batch before. It is the kernel's break-even (message
// pair - frequent - check) / drift, per date-time (boot_kernel_bench); 1 or
// more splits every batch.
double kernel_split_below(Kernel kernel);

// True when this build contains the variant and this CPU (and OS) can run it.
bool kernel_supported(Kernel kernel);

// The last supported variant of kAllKernels.
Kernel preferred_kernel();

// The fastest supported variant on this CPU: which one wins differs between
// CPUs of the same features (how fast their SHA-1 round instructions or
// 512-bit vectors are), so the first call times each vector variant over a
// few hundred date-times (well under a millisecond on the machines measured)
// and every later call gives the same answer. The portable variant runs only
// where no other can.
Kernel best_kernel();

// The seconds the first call of best_kernel() spent timing the variants.
double kernel_timing_seconds();

// Of `candidates` (in kAllKernels order, not empty), the one whose best of
// `rounds` timings is the smallest; a later candidate wins a tie.
// seconds(kernel) times one round of one kernel; rounds take turns, so that
// a slow moment of the host falls on one round of one kernel, not on all of
// its rounds.
template <typename Seconds>
Kernel fastest_kernel(std::span<const Kernel> candidates, unsigned rounds, Seconds&& seconds) {
  std::array<double, kAllKernels.size()> best{};
  const size_t count = std::min(candidates.size(), best.size());
  for (unsigned round = 0; round < rounds; ++round) {
    for (size_t k = 0; k < count; ++k) {
      const double taken = seconds(candidates[k]);
      if (round == 0 || taken < best[k]) best[k] = taken;
    }
  }
  size_t fastest = 0;
  for (size_t k = 1; k < count; ++k) {
    if (best[k] <= best[fastest]) fastest = k;
  }
  return candidates[fastest];
}

// Makes the entry points above use `kernel` until the next call; before the
// first call they use best_kernel(). A variant this CPU cannot run is refused:
// false, and the variant in use stays. Call it (or active_kernel) before threads
// that use the kernels start.
[[nodiscard]] bool force_kernel(Kernel kernel);

// The variant the entry points use now.
Kernel active_kernel();

}  // namespace tidlist::kernels

#endif  // TIDLIST_KERNELS_BOOT_KERNEL_H_
