// The sixteen-lane kernel's test of states against a few tags
// (date_times_with_tags): the jumps eight states at a time in 64-bit vector
// multiplies, the tags of four jumps packed into the four 16-bit words of each
// lane, so that one word compare tests four No counts of eight states against
// a tag. Included by avx512_kernel.h, for AVX-512 builds only.
#ifndef TIDLIST_KERNELS_AVX512_TAG_TEST_H_
#define TIDLIST_KERNELS_AVX512_TAG_TEST_H_

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <utility>

#include "src/kernels/generic/tag_test.h"

namespace tidlist::kernels::internal {
namespace {

// The lanes of the eight states from `first` on that lie below `count`.
[[gnu::always_inline]] inline __mmask8 lanes_below(size_t count, size_t first) {
  return count - first >= 8 ? __mmask8{0xFF} : static_cast<__mmask8>((1u << (count - first)) - 1);
}

// Writes first + i for each lane i of `chosen` at picked[picks ..], in order,
// and returns the number of picks now; a whole vector is stored (kPickSlack).
[[gnu::always_inline]] inline size_t append_picks(__mmask8 chosen, size_t first, uint32_t* picked,
                                                  size_t picks) {
  const __m256i at = _mm256_add_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7),
                                      _mm256_set1_epi32(static_cast<int>(first)));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(picked + picks),
                      _mm256_maskz_compress_epi32(chosen, at));
  return picks + static_cast<size_t>(__builtin_popcount(chosen));
}

struct TagsEightByEight {
  using U64x8 = uint64_t __attribute__((vector_size(64)));
  using U16x32 = uint16_t __attribute__((vector_size(64)));

  template <unsigned kLimit>
  [[gnu::always_inline]] static inline size_t pick(const uint64_t* states, size_t count,
                                                   const uint16_t* tags, size_t tag_count,
                                                   uint32_t* picked) {
    constexpr unsigned kGroups = (kLimit + 4) / 4;
    size_t picks = 0;
    for (size_t first = 0; first < count; first += 8) {
      const __mmask8 live = lanes_below(count, first);
      const U64x8 state = reinterpret_cast<U64x8>(_mm512_maskz_loadu_epi64(live, states + first));
      __m512i packed[kGroups];
      __mmask32 words[kGroups];
      [&]<unsigned... G>(std::integer_sequence<unsigned, G...>) __attribute__((always_inline)) {
        ((packed[G] =
              reinterpret_cast<__m512i>(PackedTags<U64x8, U16x32, 4 * G, kLimit>::of(state)),
          // Bit 4i + w for word w of lane i.
          words[G] = static_cast<__mmask32>(
              ((1u << PackedTags<U64x8, U16x32, 4 * G, kLimit>::kWords) - 1) * 0x11111111u)),
         ...);
      }
      (std::make_integer_sequence<unsigned, kGroups>{});
      __mmask32 hit = 0;
      for (size_t k = 0; k < tag_count; ++k) {
        const __m512i tag = _mm512_set1_epi16(static_cast<short>(tags[k]));
        for (unsigned g = 0; g < kGroups; ++g) {
          hit |= _mm512_mask_cmpeq_epi16_mask(words[g], packed[g], tag);
        }
      }
      // A lane is hit where any of its four words is.
      uint32_t any = hit;
      any |= any >> 2;
      any |= any >> 1;
      const __mmask8 chosen = static_cast<__mmask8>(_pext_u32(any, 0x11111111u) & live);
      picks = append_picks(chosen, first, picked, picks);
    }
    return picks;
  }
};

}  // namespace
}  // namespace tidlist::kernels::internal

#endif  // TIDLIST_KERNELS_AVX512_TAG_TEST_H_
