// The sixteen-lane kernel: SHA-1 of sixteen messages side by side in 512-bit
// registers (with single-instruction rotates), and the LCG part in 64-bit
// vector multiplies, eight states per register. Each block's boot offsets run
// between the next block's SHA-1 rounds: the rounds keep the adders and
// rotate units busy, the offsets the multipliers and comparators.
//
// Written in GCC vector arithmetic, with AVX-512 intrinsics only where
// __AVX512F__ is defined, and included by the files that build it:
// avx512.cpp (the AVX-512 variant) and the test build for AVX2
// that checks its logic on CPUs without AVX-512. Each file names its own
// entry, a copy of kSixteenLaneEntry.
#ifndef TIDLIST_KERNELS_AVX512_KERNEL_H_
#define TIDLIST_KERNELS_AVX512_KERNEL_H_

#include <immintrin.h>

#include <cstring>

#include "src/kernels/generic/block_work.h"
#include "src/kernels/generic/match.h"
#include "src/kernels/generic/offset.h"
#include "src/kernels/generic/sha1.h"
#include "src/kernels/generic/vector_blocks.h"
#include "src/kernels/pipelined_entry.h"

namespace tidlist::kernels::internal {
namespace {

using U32x16 = uint32_t __attribute__((vector_size(64)));
using U64x8 = uint64_t __attribute__((vector_size(64)));

// Bit i set where lane i of eight pairs of states passes the cheap test of
// match_bit at some No count up to Limit; the lanes left clear match at none.
template <unsigned Limit>
[[gnu::always_inline]] inline uint8_t maybe_matches(U64x8 drift, U64x8 frequent) {
  const U64x8 difference = drift - frequent;
  return [&]<size_t... N>(std::index_sequence<N...>) __attribute__((always_inline)) {
#if defined(__AVX512F__)
    // Straight to mask registers, cheaper than vector compares (boot_kernel_bench).
    return static_cast<uint8_t>(
        (_mm512_testn_epi64_mask(
             reinterpret_cast<__m512i>(match_test_sum(difference * kOffsetConstants.multiplier[N])),
             _mm512_set1_epi64(static_cast<int64_t>(kMatchTestOutside))) |
         ...));
#else
    // The build of this file for other CPUs that tests its logic.
    const U64x8 maybe =
        ((match_test_outside(difference * kOffsetConstants.multiplier[N]) == 0) | ...);
    uint8_t bits = 0;
    for (size_t lane = 0; lane < 8; ++lane) bits |= static_cast<uint8_t>((maybe[lane] & 1) << lane);
    return bits;
#endif
  }
  (std::make_index_sequence<Limit + 1>{});
}

// Eight states to a 512-bit vector, and the cheap match test's outcome as
// lane bits, as the mask registers give it.
struct MaskBitLanes : VectorLanes<U64x8> {
  using Maybe = uint8_t;  // bit i: lane i passed at some No count

  template <unsigned kFirst, unsigned kLast>
  [[gnu::always_inline]] static inline void maybe_counts(State drift, State frequent,
                                                         Maybe& maybe) {
    static_assert(kFirst == 0);
    maybe = maybe_matches<kLast>(drift, frequent);
  }

  [[gnu::always_inline]] static inline bool none(const Maybe& maybe) { return maybe == 0; }

  template <unsigned kLimit>
  [[gnu::always_inline]] static inline uint64_t candidates(const Maybe& maybe, size_t lane) {
    return (maybe >> lane & 1) ? full_mask(kLimit) : 0;
  }
};

// Blocks of sixteen date-times for the pipeline, kSingleInFlight times
// sixteen for one message alone.
inline constexpr size_t kSingleInFlight = 2;
// A block of one message is two vectors of date-times, whose rounds overlap.
template <Hashed kHashed, MatchCounts kMatch>
using SixteenLaneBlocks =
    VectorBlocks<U32x16, MaskBitLanes, kHashed, kMatch, LaneRowUse::kNever, kSingleInFlight>;

// The entry points under names of their own, for the logic test that builds
// them one by one (cmake/avx512_logic_test.cmake).
constexpr auto& boot_match_avx512 = pipelined_boot_match<SixteenLaneBlocks>;
constexpr auto& frequent_states_avx512 = pipelined_frequent_states<SixteenLaneBlocks>;
constexpr auto& drift_match_avx512 = pipelined_drift_match<SixteenLaneBlocks>;

// Sixteen lanes hash a message pair nearly as fast as one message, so the
// split costs more than it saves: every drift message is hashed.
inline constexpr KernelEntry kSixteenLaneEntry = pipelined_entry<SixteenLaneBlocks>(
    "avx512", cpu_runs_avx512, DriftHashing::kEveryDateTime, 0.5);

}  // namespace
}  // namespace tidlist::kernels::internal

#endif  // TIDLIST_KERNELS_AVX512_KERNEL_H_
