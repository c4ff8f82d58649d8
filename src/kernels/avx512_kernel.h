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
#include "src/kernels/no_count_limit.h"
#include "src/kernels/pipelined_entry.h"
#if defined(__AVX512F__)
#include "src/kernels/avx512_tag_test.h"
#endif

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

#if defined(__AVX512F__)
  // A row's candidates as one chain: each later draw one step on from the
  // last, made only in the lanes still undecided (merge masking), so no blend
  // picks among them. Fewer operations than the selecting form, on the same
  // results; the chain's length is hidden by the next block's rounds.
  template <size_t Stage>
  [[gnu::always_inline]] static inline void offset_stage(State& s, Pending&) {
    static_assert(Stage < kBootOffsetStages);
    if constexpr (Stage == kBootOffsetStages - 1) {
      s = jump<3>(s);
    } else {
      constexpr size_t kPt = Stage / kPtRowsWithChoice;
      constexpr size_t kRow = Stage % kPtRowsWithChoice + 1;
      constexpr unsigned kLead = kRow == 1 ? (kPt == 0 ? 2 : 1) : 0;
      constexpr unsigned kDraws = draws_in_row(kRow);
      const auto bound = [](uint32_t percent) __attribute__((always_inline)) {
        return _mm512_set1_epi64(static_cast<int64_t>(pt_bound(percent)));
      };
      __m512i candidate = reinterpret_cast<__m512i>(jump<kLead + 1>(s));
      __mmask8 undecided =
          _mm512_cmp_epu64_mask(candidate, bound(pt_percent(kRow, 0)), _MM_CMPINT_NLT);
      const __m512i multiplier =
          _mm512_set1_epi64(static_cast<int64_t>(kOffsetConstants.multiplier[1]));
      const __m512i increment =
          _mm512_set1_epi64(static_cast<int64_t>(kOffsetConstants.increment[1]));
      [&]<size_t... D>(std::index_sequence<D...>) __attribute__((always_inline)) {
        (
            [&]() __attribute__((always_inline)) {
              // Draw D + 2 of the row, in the lanes no earlier draw ended.
              candidate = _mm512_mask_add_epi64(
                  candidate, undecided, _mm512_mullo_epi64(candidate, multiplier), increment);
              if constexpr (D + 2 < kDraws) {
                undecided = _mm512_mask_cmp_epu64_mask(
                    undecided, candidate, bound(pt_percent(kRow, D + 1)), _MM_CMPINT_NLT);
              }
            }(),
            ...);
      }
      (std::make_index_sequence<kDraws - 1>{});
      s = reinterpret_cast<State>(candidate);
    }
  }
#endif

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
constexpr auto& pair_states_avx512 = pipelined_pair_states<SixteenLaneBlocks>;

#if defined(__AVX512F__)
// unsettled_date_times eight states at a time: the jumps in 64-bit vector
// multiplies, the words of the TIDs' marks fetched by scalar loads, which
// the first level cache serves several a cycle where a gather serves about
// one element (boot_kernel_bench), the shifts and the test in vectors.
struct UnsettledByScalarLoads {
  template <unsigned kLimit>
  [[gnu::always_inline]] static inline size_t pick(const uint64_t* frequent, size_t count,
                                                   const uint64_t* settled, uint32_t* picked) {
    // Bit k % 32 of the 32-bit word k / 32 is the bitmap's own bit (little-endian).
    using MarkWord = uint32_t __attribute__((may_alias));
    const MarkWord* marks = reinterpret_cast<const MarkWord*>(settled);
    size_t picks = 0;
    for (size_t first = 0; first < count; first += 8) {
      const __mmask8 live = lanes_below(count, first);
      const U64x8 state = reinterpret_cast<U64x8>(_mm512_maskz_loadu_epi64(live, frequent + first));
      __m256i tags[kLimit + 1];
      alignas(32) uint32_t at[kLimit + 1][8];
      alignas(32) uint32_t words[kLimit + 1][8];
      [&]<unsigned... N>(std::integer_sequence<unsigned, N...>) __attribute__((always_inline)) {
        ((tags[N] = _mm512_maskz_cvtepi64_epi32(__mmask8{0xFF},
                                                reinterpret_cast<__m512i>(jump<N>(state) >> 32)),
          _mm256_store_si256(
              reinterpret_cast<__m256i*>(at[N]),
              _mm256_and_si256(_mm256_srli_epi32(tags[N], 5), _mm256_set1_epi32(0x7FF)))),
         ...);
      }
      (std::make_integer_sequence<unsigned, kLimit + 1>{});
      for (unsigned n = 0; n <= kLimit; ++n) {
        for (size_t lane = 0; lane < 8; ++lane) {
          uint32_t word = marks[at[n][lane]];
          // A load each: gathered, the loop would be the gathers again.
          asm("" : "+r"(word));
          words[n][lane] = word;
        }
      }
      __m256i all_settled = _mm256_set1_epi32(1);
      for (unsigned n = 0; n <= kLimit; ++n) {
        all_settled = _mm256_and_si256(
            all_settled,
            _mm256_srlv_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(words[n])),
                              _mm256_and_si256(tags[n], _mm256_set1_epi32(31))));
      }
      const __mmask8 unsettled =
          static_cast<__mmask8>(_mm256_testn_epi32_mask(all_settled, _mm256_set1_epi32(1)) & live);
      picks = append_picks(unsettled, first, picked, picks);
    }
    return picks;
  }
};

inline constexpr UnsettledDateTimes kSixteenLaneUnsettled = unsettled_entry<UnsettledByScalarLoads>;
constexpr auto& date_times_with_tags_avx512 = tags_entry<TagsEightByEight>;
#else
// The build of this file for other CPUs that tests its logic: the scan's own
// loop, and the generic vector form of the test of a few tags, eight lanes wide.
inline constexpr UnsettledDateTimes kSixteenLaneUnsettled = nullptr;
using TagsEightWide = TagsByVector<U64x8>;
constexpr auto& date_times_with_tags_avx512 = tags_entry<TagsEightWide>;
#endif

// One message costs sixteen lanes a little over half a message pair, and
// the test of settled TIDs most of the rest: splitting a batch breaks even
// below about 0.4 of it needing the drift message, and over the long job
// skipping drift messages costs more than it saves (whole_run_bench
// --drift), so every one is hashed.
inline constexpr KernelEntry kSixteenLaneEntry =
    pipelined_entry<SixteenLaneBlocks>("avx512", cpu_runs_avx512, DriftHashing::kEveryDateTime, 0.4,
                                       kSixteenLaneUnsettled, date_times_with_tags_avx512);

}  // namespace
}  // namespace tidlist::kernels::internal

#endif  // TIDLIST_KERNELS_AVX512_KERNEL_H_
