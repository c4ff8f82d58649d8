// The AVX2 kernel's test of states against a few keys (date_times_with_keys):
// the jumps four states at a time, each 64-bit multiply made of 32-bit ones,
// the keys of four jumps packed into the four 16-bit words of each lane, so
// that one word compare tests four No counts of four states against a key.
// Included by avx2.cpp (whose entry SHA-NI borrows).
#ifndef TIDLIST_KERNELS_AVX2_KEY_TEST_H_
#define TIDLIST_KERNELS_AVX2_KEY_TEST_H_

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "src/kernels/generic/lanes.h"
#include "src/kernels/generic/offset.h"

namespace tidlist::kernels::internal {
namespace {

struct KeysFourByFour {
  using U64x4 = uint64_t __attribute__((vector_size(32)));

  // Jump N of `state` with its key (word 2 of each lane) moved to word W.
  template <unsigned N, unsigned W>
  [[gnu::always_inline]] static inline __m256i key_at_word(U64x4 state) {
    const U64x4 moved = jump<N>(state);
    if constexpr (W == 0) return reinterpret_cast<__m256i>(moved >> 32);
    if constexpr (W == 1) return reinterpret_cast<__m256i>(moved >> 16);
    if constexpr (W == 3) return reinterpret_cast<__m256i>(moved << 16);
    return reinterpret_cast<__m256i>(moved);
  }

  // Word W of each of the lanes (two to a 128-bit half) from `from`.
  template <unsigned W>
  [[gnu::always_inline]] static inline __m256i blend_word(__m256i into, __m256i from) {
    return _mm256_blend_epi16(into, from, (1 << W) | (1 << (W + 4)));
  }

  // The keys of No counts kFirst .. kFirst + 3 (those up to kLimit) of
  // `state`, word w of each lane holding No count kFirst + w's; `words` gets
  // all ones in the words that hold one.
  template <unsigned kFirst, unsigned kLimit>
  [[gnu::always_inline]] static inline __m256i packed_keys(U64x4 state, __m256i& words) {
    constexpr unsigned kWords = (kFirst + 3 < kLimit ? kFirst + 3 : kLimit) - kFirst + 1;
    constexpr uint64_t kWordBits[] = {0, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFFFFFF, ~uint64_t{0}};
    words = _mm256_set1_epi64x(static_cast<long long>(kWordBits[kWords]));
    if constexpr (kWords == 1) {
      return key_at_word<kFirst, 0>(state);
    } else if constexpr (kWords == 2) {
      return blend_word<1>(key_at_word<kFirst, 0>(state), key_at_word<kFirst + 1, 1>(state));
    } else {
      // Word 2 first: that jump's key is in place.
      __m256i packed = key_at_word<kFirst + 2, 2>(state);
      packed = blend_word<0>(packed, key_at_word<kFirst, 0>(state));
      packed = blend_word<1>(packed, key_at_word<kFirst + 1, 1>(state));
      if constexpr (kWords == 4) packed = blend_word<3>(packed, key_at_word<kFirst + 3, 3>(state));
      return packed;
    }
  }

  template <unsigned kLimit>
  [[gnu::always_inline]] static inline size_t pick(const uint64_t* states, size_t count,
                                                   const uint16_t* keys, size_t key_count,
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
        ((packed[G] = packed_keys<4 * G, kLimit>(state, words[G])), ...);
      }
      (std::make_integer_sequence<unsigned, kGroups>{});
      __m256i hits[kGroups];
      for (unsigned g = 0; g < kGroups; ++g) hits[g] = _mm256_setzero_si256();
      for (size_t k = 0; k < key_count; ++k) {
        const __m256i key = _mm256_set1_epi16(static_cast<short>(keys[k]));
        for (unsigned g = 0; g < kGroups; ++g) {
          hits[g] = _mm256_or_si256(hits[g], _mm256_cmpeq_epi16(packed[g], key));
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

#endif  // TIDLIST_KERNELS_AVX2_KEY_TEST_H_
