// The test of states against a few tags, over a lane type: which states draw,
// at some No count up to a limit, a state whose tag (the low 16 bits of its
// high half, as the walk and the search index TIDs) is one of the tags. A
// direct compare with each tag broadcast, for the few tags of a search for
// some IDs, where a 65536-bit table would be read by gathers. Linkage rules:
// see lanes.h.
#ifndef TIDLIST_KERNELS_GENERIC_TAG_TEST_H_
#define TIDLIST_KERNELS_GENERIC_TAG_TEST_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "src/kernels/generic/lanes.h"
#include "src/kernels/generic/offset.h"

namespace tidlist::kernels::internal {
namespace {  // internal linkage: one copy per variant file

// The plain form, a state at a time: each tag compared where there are at
// most kFewScalarTags of them, else one bit per tag value looked up, which
// costs the same for any number of tags (boot_kernel_bench).
inline constexpr size_t kFewScalarTags = 2;

struct TagsOneByOne {
  template <unsigned kLimit>
  [[gnu::always_inline]] static inline size_t pick(const uint64_t* states, size_t count,
                                                   const uint16_t* tags, size_t tag_count,
                                                   uint32_t* picked) {
    if (tag_count <= kFewScalarTags) {
      return pick_where<kLimit>(states, count, picked, [&](const uint32_t* moved) {
        bool hit = false;
        for (size_t k = 0; k < tag_count; ++k) {
          for (unsigned n = 0; n <= kLimit; ++n) hit |= moved[n] == tags[k];
        }
        return hit;
      });
    }
    uint64_t marks[65536 / 64] = {};
    for (size_t k = 0; k < tag_count; ++k) marks[tags[k] / 64] |= uint64_t{1} << (tags[k] % 64);
    return pick_where<kLimit>(states, count, picked, [&](const uint32_t* moved) {
      uint64_t hit = 0;
      for (unsigned n = 0; n <= kLimit; ++n) hit |= marks[moved[n] / 64] >> (moved[n] % 64);
      return (hit & 1) != 0;
    });
  }

  // The states for which `hit` holds of their tags at No counts 0 .. kLimit.
  template <unsigned kLimit, typename Hit>
  [[gnu::always_inline]] static inline size_t pick_where(const uint64_t* states, size_t count,
                                                         uint32_t* picked, Hit&& hit) {
    size_t picks = 0;
    for (size_t i = 0; i < count; ++i) {
      const uint64_t state = states[i];
      uint32_t moved[kLimit + 1];
      [&]<unsigned... N>(std::integer_sequence<unsigned, N...>) __attribute__((always_inline)) {
        ((moved[N] = static_cast<uint32_t>(jump<N>(state) >> 32) & 0xFFFFu), ...);
      }
      (std::make_integer_sequence<unsigned, kLimit + 1>{});
      picked[picks] = static_cast<uint32_t>(i);
      picks += hit(moved);
    }
    return picks;
  }
};

// A GCC vector U of 64-bit states, a vector at a time: every jump on all
// lanes at once, then each tag against all of them.
template <typename U>
struct TagsByVector {
  static constexpr size_t kWidth = sizeof(U) / sizeof(uint64_t);

  template <unsigned kLimit>
  [[gnu::always_inline]] static inline size_t pick(const uint64_t* states, size_t count,
                                                   const uint16_t* tags, size_t tag_count,
                                                   uint32_t* picked) {
    size_t picks = 0;
    for (size_t first = 0; first < count; first += kWidth) {
      U state;
      if (count - first >= kWidth) {
        std::memcpy(&state, states + first, sizeof state);
      } else {
        uint64_t padded[kWidth] = {};
        copy_items(states + first, count - first, padded);
        std::memcpy(&state, padded, sizeof state);
      }
      const U hit = [&]<unsigned... N>(std::integer_sequence<unsigned, N...>)
          __attribute__((always_inline)) {
        // The tag of each jump in the low 16 bits of its high half, the rest cleared.
        const U moved[] = {(jump<N>(state) & (uint64_t{0xFFFF} << 32))...};
        U any{};
        for (size_t k = 0; k < tag_count; ++k) {
          const U tag = U{} + (uint64_t{tags[k]} << 32);
          any |= ((moved[N] == tag) | ...);
        }
        return any;
      }
      (std::make_integer_sequence<unsigned, kLimit + 1>{});
      const size_t lanes = smaller(kWidth, count - first);
      for (size_t lane = 0; lane < lanes; ++lane) {
        picked[picks] = static_cast<uint32_t>(first + lane);
        picks += hit[lane] != 0;
      }
    }
    return picks;
  }
};

// The tags of up to four jumps of a GCC vector U of 64-bit states packed
// into the four 16-bit words of each lane, word w holding the tag of jump
// kFirst + w (those up to kLimit), so that one compare of 16-bit words tests
// four No counts against a tag: what the vector forms of the test share.
// U16 is the vector of 16-bit words of U's size.
template <typename U, typename U16, unsigned kFirst, unsigned kLimit>
struct PackedTags {
  static_assert(sizeof(U16) == sizeof(U));
  static constexpr unsigned kWords = (kFirst + 3 < kLimit ? kFirst + 3 : kLimit) - kFirst + 1;
  // In each lane, the bits of the words that hold a tag.
  static constexpr uint64_t kWordBits =
      kWords == 4 ? ~uint64_t{0} : (uint64_t{1} << (16 * kWords)) - 1;

  // Jump N of `state` with its tag (word 2 of each lane) moved to word W.
  template <unsigned N, unsigned W>
  [[gnu::always_inline]] static inline U tag_at_word(U state) {
    const U moved = jump<N>(state);
    if constexpr (W == 0) return moved >> 32;
    if constexpr (W == 1) return moved >> 16;
    if constexpr (W == 3) return moved << 16;
    return moved;
  }

  // `into` with word W of each lane taken from `from` (a blend of words).
  template <unsigned W>
  [[gnu::always_inline]] static inline U with_word(U into, U from) {
    constexpr size_t kAllWords = sizeof(U) / sizeof(uint16_t);
    const U16 a = reinterpret_cast<U16>(into);
    const U16 b = reinterpret_cast<U16>(from);
    return reinterpret_cast<U>([&]<size_t... I>(
        std::index_sequence<I...>) __attribute__((always_inline)) {
      return __builtin_shufflevector(a, b, (I % 4 == W ? kAllWords + I : I)...);
    }(std::make_index_sequence<kAllWords>{}));
  }

  [[gnu::always_inline]] static inline U of(U state) {
    if constexpr (kWords == 1) {
      return tag_at_word<kFirst, 0>(state);
    } else if constexpr (kWords == 2) {
      return with_word<1>(tag_at_word<kFirst, 0>(state), tag_at_word<kFirst + 1, 1>(state));
    } else {
      // Word 2 first: that jump's tag is in place.
      U packed = tag_at_word<kFirst + 2, 2>(state);
      packed = with_word<0>(packed, tag_at_word<kFirst, 0>(state));
      packed = with_word<1>(packed, tag_at_word<kFirst + 1, 1>(state));
      if constexpr (kWords == 4) packed = with_word<3>(packed, tag_at_word<kFirst + 3, 3>(state));
      return packed;
    }
  }
};

}  // namespace
}  // namespace tidlist::kernels::internal

#endif  // TIDLIST_KERNELS_GENERIC_TAG_TEST_H_
