// The TID match over a lane type: for two lanes of states and No counts
// 0..limit, where the TIDs after that many further steps agree. Linkage
// rules: see lanes.h.
#ifndef TIDLIST_KERNELS_GENERIC_MATCH_H_
#define TIDLIST_KERNELS_GENERIC_MATCH_H_

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "src/boot/boot_message.h"
#include "src/kernels/generic/lanes.h"
#include "src/kernels/generic/offset.h"

namespace tidlist::kernels::internal {
namespace {  // internal linkage: one copy per variant file

// The No counts whose TIDs a block's work compares once its boot offsets are
// made: none (kStatesOnly: only the states are wanted), or 0 .. limit. A
// template argument of the kernels' block types.
struct MatchCounts {
  bool any;
  unsigned limit;  // the highest No count compared, when `any`
};

inline constexpr MatchCounts kStatesOnly{false, 0};

constexpr MatchCounts counts_up_to(unsigned limit) { return {true, limit}; }

// Bit N of the match mask of two lanes of states: set where the TIDs after N
// further steps agree. The TID of a state is (h - 1) mod 2^16 for its high
// half h >= 1 and 0 for h = 0, i.e. (max(h, 1) - 1) mod 2^16, so two TIDs
// agree iff the values max(h, 1) agree mod 2^16.
template <unsigned N, typename U>
[[gnu::always_inline]] inline U exact_match_bit(U drift, U frequent) {
  const U high_a = jump<N>(drift) >> 32;
  const U high_b = jump<N>(frequent) >> 32;
  const U tag_a = high_a == 0 ? U{} + 1 : high_a;
  const U tag_b = high_b == 0 ? U{} + 1 : high_b;
  return ((tag_a - tag_b) & 0xFFFF) == 0 ? U{} + (1u << N) : U{};
}

// The cheap match test, a necessary condition for equal TIDs: both streams
// take the same steps, so their difference after N steps (`moved`) is the
// first difference times the N-step multiplier (the increments cancel), one
// multiply instead of two. With h the high halves, its bits 32-47 are
// h_a - h_b - borrow (mod 2^16); equal TIDs make h_a - h_b 0 (mod 2^16), or
// -1 or +1 where one high half is 0 and counts as 1, so the bits are one of
// -2, -1, 0 or 1: once 2 is added at bit 32, bits 34-47 are clear. Any other
// value rules a match out; the rare rest is decided exactly.
inline constexpr uint64_t kMatchTestOffset = uint64_t{2} << 32;
inline constexpr uint64_t kMatchTestOutside = uint64_t{0xFFFC} << 32;

// `moved` with 2 added at bit 32; a match needs its bits kMatchTestOutside
// clear (the form of a test against a mask register).
template <typename U>
[[gnu::always_inline]] inline U match_test_sum(U moved) {
  return moved + kMatchTestOffset;
}

// Zero where the cheap test lets a match through, for one state or a vector
// of them. One state takes the bits shifted down, which needs no 64-bit
// immediates.
template <typename U>
[[gnu::always_inline]] inline U match_test_outside(U moved) {
  if constexpr (std::is_same_v<U, uint64_t>) {
    return ((moved >> 32) + 2) & (kMatchTestOutside >> 32);
  } else {
    return match_test_sum(moved) & kMatchTestOutside;
  }
}

// For a single lane, the cheap test first.
template <unsigned N, typename U>
[[gnu::always_inline]] inline U match_bit(U drift, U frequent) {
  if constexpr (std::is_same_v<U, uint64_t>) {
    constexpr uint64_t kMultiplier = kOffsetConstants.multiplier[N];
    if (match_test_outside((drift - frequent) * kMultiplier) != 0) return 0;
  }
  return exact_match_bit<N>(drift, frequent);
}

// The exact match mask of one pair of scalar states, for the No counts in
// `counts` (a mask): the rare check behind the cheap test of match_bit, kept
// out of the hot loops that only collect the counts that pass that test.
[[gnu::noinline]] inline uint64_t exact_match_mask(uint64_t drift, uint64_t frequent,
                                                   uint64_t counts) {
  uint64_t mask = 0;
  for (unsigned n = 0; n <= kMaxNoCount; ++n) {
    const uint64_t multiplier = kOffsetConstants.multiplier[n];
    const uint64_t increment = kOffsetConstants.increment[n];
    const uint64_t high_a = (drift * multiplier + increment) >> 32;
    const uint64_t high_b = (frequent * multiplier + increment) >> 32;
    const uint64_t tag_a = high_a == 0 ? 1 : high_a;
    const uint64_t tag_b = high_b == 0 ? 1 : high_b;
    if ((counts >> n & 1) && ((tag_a - tag_b) & 0xFFFF) == 0) mask |= uint64_t{1} << n;
  }
  return mask;
}

// Bit N set where a scalar pair passes the cheap test of match_bit.
template <unsigned N>
[[gnu::always_inline]] inline uint64_t maybe_match_bit(uint64_t drift, uint64_t frequent) {
  if (match_test_outside((drift - frequent) * scalar_constants()->multiplier[N]) != 0) [[likely]]
    return 0;
  // Keeps this a branch, almost never taken: computed without one, the bit
  // would cost four more instructions on every pair.
  asm volatile("");
  return uint64_t{1} << N;
}

// The match mask of two lanes of states for No counts 0..Limit.
template <unsigned Limit, typename U>
[[gnu::always_inline]] inline U match_mask(U drift, U frequent) {
  return [&]<size_t... N>(std::index_sequence<N...>) __attribute__((always_inline)) {
    return (match_bit<N>(drift, frequent) | ...);
  }
  (std::make_index_sequence<Limit + 1>{});
}

// The mask of a pair of equal states: every No count up to the limit matches.
constexpr uint16_t full_mask(unsigned no_count_limit) {
  return static_cast<uint16_t>((1u << (no_count_limit + 1)) - 1);
}

}  // namespace
}  // namespace tidlist::kernels::internal

#endif  // TIDLIST_KERNELS_GENERIC_MATCH_H_
