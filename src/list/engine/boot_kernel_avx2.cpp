// The AVX2 variant: SHA-1 of eight messages side by side in 256-bit
// registers; the LCG part runs in scalar 64-bit multiplies, which this
// instruction set lacks as vector operations. Each block's boot offsets run
// on the integer units between the next block's rounds, which keep the vector
// units busy.
#include <immintrin.h>

#include <cstring>

#include "src/list/engine/boot_kernel_batch.h"
#include "src/list/engine/boot_kernel_entry.h"
#include "src/list/engine/boot_kernel_sha1.h"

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

// Blocks of eight date-times for the pipeline: their states are those of the
// one message hashed (0-7), or with two passes the frequent ones (0-7), then
// the shifted ones (8-15).
template <Hashed kHashed, MatchCounts kMatch>
struct EightLaneBlocks {
  static constexpr size_t kDateTimes = kLanes;
  static constexpr size_t kPasses = kHashed == Hashed::kBoth ? 2 : 1;
  using Work = BatchWork<kPasses * kLanes, kHashed, kMatch>;
  struct Digests {
    U32x8 h0[kPasses], h1[kPasses];
  };

  BlockInput input;
  PassPrecompute frequent, shifted;

  explicit EightLaneBlocks(const BlockInput& input)
      : input(input),
        frequent(precompute_pass(message_words(input.day.frequent))),
        shifted(precompute_pass(message_words(input.day.shifted))) {}

  [[gnu::always_inline]] inline Digests hash(size_t first, Work& work) const {
    U32x8 words = block_time_words(input.time_words, first, input.count);
    opaque_here(words);
    Digests digests;
    // Initialized whole, as in the sixteen-lane variant.
    if constexpr (kHashed == Hashed::kBoth) {
      Sha1Tail<U32x8, 2> tail{{&frequent, &shifted}, {}, {}, {}, {}, {}, {}};
      tail.run(words, digests.h0, digests.h1, work);
    } else {
      Sha1Tail<U32x8, 1> tail{
          {kHashed == Hashed::kShifted ? &shifted : &frequent}, {}, {}, {}, {}, {}, {}};
      tail.run(words, digests.h0, digests.h1, work);
    }
    return digests;
  }

  [[gnu::always_inline]] inline void start(const Digests& digests, size_t first, Work& work) const {
    for (size_t p = 0; p < kPasses; ++p) {
      seeds_of(digests.h0[p], digests.h1[p], work.states + p * kLanes);
    }
    if constexpr (kHashed == Hashed::kShifted) {
      work.give_frequent(input.frequent + first, smaller(kLanes, input.count - first));
    }
  }
};

}  // namespace

const KernelEntry kAvx2Entry = {boot_states_from_batches<EightLaneBlocks>, scalar_match_masks,
                                boot_match_from_batches<EightLaneBlocks>,
                                frequent_states_from_batches<EightLaneBlocks>,
                                shifted_match_from_batches<EightLaneBlocks>};

}  // namespace tidlist::engine::internal
