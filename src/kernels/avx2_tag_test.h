// The AVX2 kernel's test of states against a few tags (date_times_with_tags):
// the jumps four states at a time, each 64-bit multiply made of 32-bit ones,
// the tags of four jumps packed into the four 16-bit words of each lane, so
// that one word compare tests four No counts of four states against a tag.
// Included by avx2.cpp (whose entry SHA-NI borrows).
#ifndef TIDLIST_KERNELS_AVX2_TAG_TEST_H_
#define TIDLIST_KERNELS_AVX2_TAG_TEST_H_

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "src/kernels/generic/lanes.h"
#include "src/kernels/generic/tag_test.h"

namespace tidlist::kernels::internal {
namespace {

struct TagsFourByFour {
  using U64x4 = uint64_t __attribute__((vector_size(32)));
  using U16x16 = uint16_t __attribute__((vector_size(32)));

  template <unsigned kLimit>
  [[gnu::always_inline]] static inline size_t pick(const uint64_t* states, size_t count,
                                                   const uint16_t* tags, size_t tag_count,
                                                   uint32_t* picked) {
    constexpr unsigned kGroups = (kLimit + 4) / 4;
    size_t picks = 0;
    for (size_t first = 0; first < count; first += 4) {
      U64x4 state;
      if (count - first >= 4) {
        std::memcpy(&state, states + first, sizeof state);
      } else {
        uint64_t padded[4] = {};
        copy_items(states + first, count - first, padded);
        std::memcpy(&state, padded, sizeof state);
      }
      __m256i packed[kGroups], words[kGroups];
      [&]<unsigned... G>(std::integer_sequence<unsigned, G...>) __attribute__((always_inline)) {
        ((packed[G] =
              reinterpret_cast<__m256i>(PackedTags<U64x4, U16x16, 4 * G, kLimit>::of(state)),
          words[G] = _mm256_set1_epi64x(
              static_cast<long long>(PackedTags<U64x4, U16x16, 4 * G, kLimit>::kWordBits))),
         ...);
      }
      (std::make_integer_sequence<unsigned, kGroups>{});
      __m256i hits[kGroups];
      for (unsigned g = 0; g < kGroups; ++g) hits[g] = _mm256_setzero_si256();
      for (size_t k = 0; k < tag_count; ++k) {
        const __m256i tag = _mm256_set1_epi16(static_cast<short>(tags[k]));
        for (unsigned g = 0; g < kGroups; ++g) {
          hits[g] = _mm256_or_si256(hits[g], _mm256_cmpeq_epi16(packed[g], tag));
        }
      }
      __m256i hit = _mm256_setzero_si256();
      for (unsigned g = 0; g < kGroups; ++g) {
        hit = _mm256_or_si256(hit, _mm256_and_si256(hits[g], words[g]));
      }
      // Eight bits of the byte mask per lane.
      const uint32_t bytes = static_cast<uint32_t>(_mm256_movemask_epi8(hit));
      const size_t lanes = smaller(4, count - first);
      for (size_t lane = 0; lane < lanes; ++lane) {
        picked[picks] = static_cast<uint32_t>(first + lane);
        picks += (bytes >> (8 * lane) & 0xFF) != 0;
      }
    }
    return picks;
  }
};

}  // namespace
}  // namespace tidlist::kernels::internal

#endif  // TIDLIST_KERNELS_AVX2_TAG_TEST_H_
