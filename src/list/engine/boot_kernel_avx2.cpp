// The AVX2 variant: SHA-1 of eight messages side by side in 256-bit
// registers; the LCG part runs in scalar 64-bit multiplies, which this
// instruction set lacks as vector operations. Each block's boot offsets run
// on the integer units between the next block's rounds, which keep the vector
// units busy.
#include <immintrin.h>

#include <cstring>

#include "src/list/engine/boot_kernel_internal.h"

namespace tidlist::engine::internal {
namespace {

using U32x8 = uint32_t __attribute__((vector_size(32)));
constexpr size_t kLanes = 8;

[[gnu::always_inline]] inline U32x8 load_lanes(const uint32_t* words) {
  U32x8 v;
  std::memcpy(&v, words, sizeof v);
  return v;
}

// The initial seeds of eight digests.
[[gnu::always_inline]] inline void seeds_of(U32x8 h0, U32x8 h1, uint64_t seeds[kLanes]) {
  const __m256i low = reinterpret_cast<__m256i>(byte_swap_lanes(h0));
  const __m256i high = reinterpret_cast<__m256i>(byte_swap_lanes(h1));
  // Interleave into 64-bit seeds; the unpacks work per 128-bit half.
  const __m256i seeds_0145 = _mm256_unpacklo_epi32(low, high);
  const __m256i seeds_2367 = _mm256_unpackhi_epi32(low, high);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(seeds),
                      _mm256_permute2x128_si256(seeds_0145, seeds_2367, 0x20));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(seeds + 4),
                      _mm256_permute2x128_si256(seeds_0145, seeds_2367, 0x31));
}

// The time words of the block starting at `first`, padded with zeros past `count`.
[[gnu::always_inline]] inline U32x8 block_time_words(const uint32_t* time_words, size_t first,
                                                     size_t count) {
  if (first + kLanes <= count) return load_lanes(time_words + first);
  uint32_t padded[kLanes] = {};
  copy_items(time_words + first, count - first, padded);
  return load_lanes(padded);
}

// Hashes the blocks of eight date-times, each while the block before is
// worked on: its states are the frequent ones (0-7), then with two passes the
// shifted ones (8-15). emit(first, lanes, work) takes every finished block.
// Kept out of line: one function per kind of block keeps each loop's
// registers to itself.
template <bool kTwoPass, int kLimit, typename Emit>
[[gnu::noinline]] void walk_blocks(const DayMessages& day, const uint32_t* time_words, size_t count,
                                   Emit&& emit) {
  constexpr size_t kPasses = kTwoPass ? 2 : 1;
  const PassPrecompute frequent = precompute_pass(day.frequent);
  const PassPrecompute shifted = precompute_pass(day.shifted);
  BatchWork<kPasses * kLanes, kTwoPass, kLimit> work{};
  bool have_work = false;
  size_t work_first = 0;
  for (size_t first = 0; first < count; first += kLanes) {
    const U32x8 words = block_time_words(time_words, first, count);
    U32x8 h0[kPasses], h1[kPasses];
    // Initialized whole, as in the sixteen-lane variant.
    if constexpr (kTwoPass) {
      Sha1Tail<U32x8, 2> tail{{&frequent, &shifted}, {}, {}, {}, {}, {}, {}};
      tail.run(words, h0, h1, work);
    } else {
      Sha1Tail<U32x8, 1> tail{{&frequent}, {}, {}, {}, {}, {}, {}};
      tail.run(words, h0, h1, work);
    }
    if (have_work) emit(work_first, smaller(kLanes, count - work_first), work);
    for (size_t p = 0; p < kPasses; ++p) seeds_of(h0[p], h1[p], work.states + p * kLanes);
    have_work = true;
    work_first = first;
  }
  if (have_work) {
    work.run_all();
    emit(work_first, smaller(kLanes, count - work_first), work);
  }
}

void boot_states_avx2(const DayMessages& day, const uint32_t* time_words, size_t count,
                      uint64_t* shifted_out, uint64_t* frequent_out) {
  if (day.same_timer0) {
    walk_blocks<false, -1>(day, time_words, count, [&](size_t first, size_t lanes, auto& work) {
      for (size_t lane = 0; lane < lanes; ++lane) {
        frequent_out[first + lane] = shifted_out[first + lane] = work.states[lane];
      }
    });
  } else {
    walk_blocks<true, -1>(day, time_words, count, [&](size_t first, size_t lanes, auto& work) {
      for (size_t lane = 0; lane < lanes; ++lane) {
        frequent_out[first + lane] = work.states[lane];
        shifted_out[first + lane] = work.states[kLanes + lane];
      }
    });
  }
}

void boot_match_avx2(const DayMessages& day, const uint32_t* time_words, size_t count,
                     unsigned no_count_limit, uint16_t* masks, uint64_t* frequent_out) {
  boot_match_from_batches(day, no_count_limit, masks, frequent_out,
                          [&]<bool kTwoPass, int kLimit>(auto&& emit) {
                            walk_blocks<kTwoPass, kLimit>(day, time_words, count, emit);
                          });
}

}  // namespace

const KernelEntry kAvx2Entry = {boot_states_avx2, scalar_match_masks, boot_match_avx2};

}  // namespace tidlist::engine::internal
