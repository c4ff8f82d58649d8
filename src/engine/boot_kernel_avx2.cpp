// The AVX2 variant: SHA-1 of eight messages side by side in 256-bit
// registers; the LCG part runs in scalar 64-bit multiplies, which this
// instruction set lacks as vector operations.
#include <immintrin.h>

#include <cstring>

#include "src/engine/boot_kernel_internal.h"

namespace tidlist::engine::internal {
namespace {

using U32x8 = uint32_t __attribute__((vector_size(32)));
// Eight 32-bit words fill one 32-byte vector, so this is the step of every block loop below. The
// 64-bit seeds and states of a block need two such registers.
constexpr size_t kLanes = 8;

// Copying with memcpy puts no alignment demand on `words`, which may start anywhere in the
// caller's array. Eight words must be readable there.
[[gnu::always_inline]] inline U32x8 load_lanes(const uint32_t* words) {
  U32x8 v;
  std::memcpy(&v, words, sizeof v);
  return v;
}

// The initial seeds of eight messages.
[[gnu::always_inline]] inline void initial_seeds(const PassPrecompute& pass, U32x8 time_words,
                                                 uint64_t seeds[kLanes]) {
  U32x8 h0, h1;
  sha1_tail(pass, time_words, h0, h1);
  // SHA-1 digest words are big-endian, so swapping their bytes gives the digest's first eight
  // bytes as a little-endian number: H0 becomes the low half of the seed, H1 the high half.
  const __m256i low = reinterpret_cast<__m256i>(byte_swap_lanes(h0));
  const __m256i high = reinterpret_cast<__m256i>(byte_swap_lanes(h1));
  // Interleave into 64-bit seeds; the unpacks work per 128-bit half.
  const __m256i seeds_0145 = _mm256_unpacklo_epi32(low, high);
  const __m256i seeds_2367 = _mm256_unpackhi_epi32(low, high);
  // The unpacks leave seeds 0, 1, 4, 5 in one register and 2, 3, 6, 7 in the other. Selector 0x20
  // joins the two lower halves into seeds 0 to 3, and 0x31 below joins the upper halves into 4 to
  // 7, so seeds[i] belongs to time word i.
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(seeds),
                      _mm256_permute2x128_si256(seeds_0145, seeds_2367, 0x20));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(seeds + 4),
                      _mm256_permute2x128_si256(seeds_0145, seeds_2367, 0x31));
}

// Boot offsets of eight seeds as eight independent scalar chains.
[[gnu::always_inline]] inline void boot_offsets(const uint64_t seeds[kLanes],
                                                uint64_t states[kLanes]) {
  for (size_t lane = 0; lane < kLanes; ++lane) states[lane] = boot_offset_state(seeds[lane]);
}

// The time words of the block starting at `first`, padded with zeros past `count`.
[[gnu::always_inline]] inline U32x8 block_time_words(const uint32_t* time_words, size_t first,
                                                     size_t count) {
  // A full block is loaded directly; a short one must go through `padded`, since a direct load
  // would read past the array. With count 10, the block at 8 copies two words and leaves six zero
  // lanes, whose results the callers drop.
  if (first + kLanes <= count) return load_lanes(time_words + first);
  uint32_t padded[kLanes] = {};
  copy_items(time_words + first, count - first, padded);
  return load_lanes(padded);
}

void boot_states_avx2(const DayMessages& day, const uint32_t* time_words, size_t count,
                      uint64_t* shifted_out, uint64_t* frequent_out) {
  const PassPrecompute shifted = precompute_pass(day.shifted);
  const PassPrecompute frequent = precompute_pass(day.frequent);
  for (size_t first = 0; first < count; first += kLanes) {
    const U32x8 words = block_time_words(time_words, first, count);
    const size_t lanes = smaller(kLanes, count - first);
    uint64_t seeds[kLanes], states[kLanes];
    // The frequent pass has to come first: with same_timer0 the second pass is skipped, and
    // `states` still holds the frequent results when it is copied to shifted_out.
    initial_seeds(frequent, words, seeds);
    boot_offsets(seeds, states);
    copy_items(states, lanes, frequent_out + first);
    if (!day.same_timer0) {
      initial_seeds(shifted, words, seeds);
      boot_offsets(seeds, states);
    }
    copy_items(states, lanes, shifted_out + first);
  }
}

void match_masks_avx2(const uint64_t* shifted, const uint64_t* frequent, size_t count,
                      unsigned no_count_limit, uint16_t* masks) {
  with_limit(no_count_limit, [&]<unsigned Limit>() {
    for (size_t i = 0; i < count; ++i) {
      masks[i] = static_cast<uint16_t>(match_mask<Limit>(shifted[i], frequent[i]));
    }
  });
}

void boot_match_avx2(const DayMessages& day, const uint32_t* time_words, size_t count,
                     unsigned no_count_limit, uint16_t* masks, uint64_t* frequent_out) {
  const PassPrecompute shifted = precompute_pass(day.shifted);
  const PassPrecompute frequent = precompute_pass(day.frequent);
  with_limit(no_count_limit, [&]<unsigned Limit>() {
    for (size_t first = 0; first < count; first += kLanes) {
      const U32x8 words = block_time_words(time_words, first, count);
      const size_t lanes = smaller(kLanes, count - first);
      // The zeros give shifted_states a defined value when same_timer0 skips its pass; the mask
      // choice below does not read them then.
      uint64_t seeds[kLanes], frequent_states[kLanes], shifted_states[kLanes] = {};
      initial_seeds(frequent, words, seeds);
      boot_offsets(seeds, frequent_states);
      if (!day.same_timer0) {
        initial_seeds(shifted, words, seeds);
        boot_offsets(seeds, shifted_states);
      }
      for (size_t lane = 0; lane < lanes; ++lane) {
        frequent_out[first + lane] = frequent_states[lane];
        // Equal states draw equal TIDs at every No count.
        masks[first + lane] = day.same_timer0 ? full_mask(Limit)
                                              : static_cast<uint16_t>(match_mask<Limit>(
                                                    shifted_states[lane], frequent_states[lane]));
      }
    }
  });
}

}  // namespace

// The initialisers are positional. The functions have internal linkage, so other files reach them
// through these pointers.
const KernelEntry kAvx2Entry = {boot_states_avx2, match_masks_avx2, boot_match_avx2};

}  // namespace tidlist::engine::internal
