// The AVX-512 variant: SHA-1 of sixteen messages side by side in 512-bit
// registers (with single-instruction rotates), and the LCG part in 64-bit
// vector multiplies, eight states per register.
#include <immintrin.h>

#include <cstring>

#include "src/engine/boot_kernel_internal.h"

namespace tidlist::engine::internal {
namespace {

using U32x16 = uint32_t __attribute__((vector_size(64)));
using U64x8 = uint64_t __attribute__((vector_size(64)));
// Sixteen is the number of 32-bit time words in a register. States are 64 bits wide, so each block
// yields two state vectors, and loops over states alone step by 8.
constexpr size_t kLanes = 16;

// The time words of the block starting at `first`, padded with zeros past `count`.
[[gnu::always_inline]] inline U32x16 block_time_words(const uint32_t* time_words, size_t first,
                                                      size_t count) {
  // Full and short blocks both pass through this zeroed array, so nothing is read past `count`.
  // With count 20, the block at 16 copies four words and leaves twelve zero lanes. `first` must be
  // below `count`, or the unsigned difference would wrap and sixteen words would be read.
  uint32_t padded[kLanes] = {};
  copy_items(time_words + first, smaller(count - first, kLanes), padded);
  U32x16 v;
  std::memcpy(&v, padded, sizeof v);
  return v;
}

// The states after the boot offset of sixteen messages, as two vectors of lanes 0-7 and 8-15.
[[gnu::always_inline]] inline void boot_states_of(const PassPrecompute& pass, U32x16 time_words,
                                                  U64x8& states_low, U64x8& states_high) {
  U32x16 h0, h1;
  sha1_tail(pass, time_words, h0, h1);
  const U32x16 low = byte_swap_lanes(h0);
  const U32x16 high = byte_swap_lanes(h1);
  // Each half is widened to 64 bits before the shift, because a 32-bit lane has no room for a
  // shift by 32. The lanes are unsigned, so widening fills with zeros and the OR cannot disturb
  // the upper half. Seed n ends up as high[n] above low[n].
  const U64x8 seeds_low =
      __builtin_convertvector(__builtin_shufflevector(low, low, 0, 1, 2, 3, 4, 5, 6, 7), U64x8) |
      (__builtin_convertvector(__builtin_shufflevector(high, high, 0, 1, 2, 3, 4, 5, 6, 7), U64x8)
       << 32);
  const U64x8 seeds_high =
      __builtin_convertvector(__builtin_shufflevector(low, low, 8, 9, 10, 11, 12, 13, 14, 15),
                              U64x8) |
      (__builtin_convertvector(__builtin_shufflevector(high, high, 8, 9, 10, 11, 12, 13, 14, 15),
                               U64x8)
       << 32);
  states_low = boot_offset_state(seeds_low);
  states_high = boot_offset_state(seeds_high);
}

// The detour through a full array lets a short block write just its first `lanes` states, so `out`
// needs no room for the padding. With 4 lanes, out[0] to out[3] are written.
void store_lanes(const U64x8& low, const U64x8& high, size_t lanes, uint64_t* out) {
  uint64_t all[kLanes];
  std::memcpy(all, &low, sizeof low);
  std::memcpy(all + 8, &high, sizeof high);
  copy_items(all, lanes, out);
}

void boot_states_avx512(const DayMessages& day, const uint32_t* time_words, size_t count,
                        uint64_t* shifted_out, uint64_t* frequent_out) {
  const PassPrecompute shifted = precompute_pass(day.shifted);
  const PassPrecompute frequent = precompute_pass(day.frequent);
  for (size_t first = 0; first < count; first += kLanes) {
    const U32x16 words = block_time_words(time_words, first, count);
    const size_t lanes = smaller(kLanes, count - first);
    U64x8 low, high;
    boot_states_of(frequent, words, low, high);
    store_lanes(low, high, lanes, frequent_out + first);
    // With same_timer0 the vectors keep the frequent states, which then go to shifted_out as well.
    // Otherwise this call overwrites them, so the frequent states must already be stored.
    if (!day.same_timer0) boot_states_of(shifted, words, low, high);
    store_lanes(low, high, lanes, shifted_out + first);
  }
}

// Masks of eight pairs of states.
template <unsigned Limit>
[[gnu::always_inline]] inline void masks_of(U64x8 shifted, U64x8 frequent, size_t lanes,
                                            uint16_t* masks) {
  // Eight pairs are compared at once, each mask arriving in a 64-bit lane that is narrowed to 16
  // bits on storing. `lanes` may be at most 8.
  const U64x8 mask = match_mask<Limit>(shifted, frequent);
  for (size_t lane = 0; lane < lanes; ++lane) masks[lane] = static_cast<uint16_t>(mask[lane]);
}

void match_masks_avx512(const uint64_t* shifted, const uint64_t* frequent, size_t count,
                        unsigned no_count_limit, uint16_t* masks) {
  with_limit(no_count_limit, [&]<unsigned Limit>() {
    for (size_t first = 0; first < count; first += 8) {
      const size_t lanes = smaller(8, count - first);
      // Both vectors start at zero so that a short last block has defined values in its unused
      // lanes. With count 20 the blocks start at 0, 8 and 16, and the last one fills and stores
      // four lanes.
      U64x8 a{}, b{};
      for (size_t lane = 0; lane < lanes; ++lane) {
        a[lane] = shifted[first + lane];
        b[lane] = frequent[first + lane];
      }
      masks_of<Limit>(a, b, lanes, masks + first);
    }
  });
}

void boot_match_avx512(const DayMessages& day, const uint32_t* time_words, size_t count,
                       unsigned no_count_limit, uint16_t* masks, uint64_t* frequent_out) {
  const PassPrecompute shifted = precompute_pass(day.shifted);
  const PassPrecompute frequent = precompute_pass(day.frequent);
  with_limit(no_count_limit, [&]<unsigned Limit>() {
    for (size_t first = 0; first < count; first += kLanes) {
      const U32x16 words = block_time_words(time_words, first, count);
      const size_t lanes = smaller(kLanes, count - first);
      U64x8 frequent_low, frequent_high;
      boot_states_of(frequent, words, frequent_low, frequent_high);
      // Stored before the same_timer0 branch, since the caller gets the frequent states in either
      // case and the `continue` below skips the rest of the block.
      store_lanes(frequent_low, frequent_high, lanes, frequent_out + first);
      if (day.same_timer0) {
        // Equal states draw equal TIDs at every No count.
        fill_items(masks + first, lanes, full_mask(Limit));
        continue;
      }
      U64x8 shifted_low, shifted_high;
      boot_states_of(shifted, words, shifted_low, shifted_high);
      masks_of<Limit>(shifted_low, frequent_low, smaller(lanes, 8), masks + first);
      // The guard keeps lanes - 8 from wrapping: a block of 5 would otherwise ask for a huge
      // number of masks. A block of 12 writes eight masks from the low vectors and four from the
      // high ones, starting at first + 8.
      if (lanes > 8) masks_of<Limit>(shifted_high, frequent_high, lanes - 8, masks + first + 8);
    }
  });
}

}  // namespace

// The order matches the AVX2 table: states, masks from given states, then both in one pass.
const KernelEntry kAvx512Entry = {boot_states_avx512, match_masks_avx512, boot_match_avx512};

}  // namespace tidlist::engine::internal
