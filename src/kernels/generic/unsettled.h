// The walk's test of which date-times may still give a TID its first
// both-Timer0 entry, written once for one state at a time: the portable form
// of the entry point unsettled_date_times (boot_kernel.h), which a variant
// with a faster form of its own replaces. Linkage rules: see lanes.h.
#ifndef TIDLIST_KERNELS_GENERIC_UNSETTLED_H_
#define TIDLIST_KERNELS_GENERIC_UNSETTLED_H_

#include <cstddef>
#include <cstdint>
#include <utility>

#include "src/kernels/generic/offset.h"

namespace tidlist::kernels::internal {
namespace {  // internal linkage: one copy per variant file

// The bit of `settled` for the TID that `state` draws: indexed by the low 16
// bits of the state's high half (see unsettled_date_times).
[[gnu::always_inline]] inline uint64_t settled_bit(const uint64_t* settled, uint64_t state) {
  const uint32_t index = static_cast<uint16_t>(state >> 32);
  return settled[index / 64] >> (index % 64) & 1;
}

// unsettled_date_times for No counts 0 .. kLimit, a state at a time: unrolled
// over the No counts with the jumps as memory operands, and without
// branches, since which date-times are picked is not predictable. Every
// index is written at the next free place, which only the count keeps. A
// variant's own form is a type like this one.
struct UnsettledOneByOne {
  template <unsigned kLimit>
  [[gnu::always_inline]] static inline size_t pick(const uint64_t* frequent, size_t count,
                                                   const uint64_t* settled, uint32_t* picked) {
    size_t picks = 0;
    for (size_t i = 0; i < count; ++i) {
      const uint64_t state = frequent[i];
      const uint64_t all_settled = [&]<unsigned... N>(std::integer_sequence<unsigned, N...>)
          __attribute__((always_inline)) {
        return (settled_bit(settled, jump<N>(state)) & ...);
      }
      (std::make_integer_sequence<unsigned, kLimit + 1>{});
      picked[picks] = static_cast<uint32_t>(i);
      picks += all_settled ^ 1;
    }
    return picks;
  }
};

}  // namespace
}  // namespace tidlist::kernels::internal

#endif  // TIDLIST_KERNELS_GENERIC_UNSETTLED_H_
