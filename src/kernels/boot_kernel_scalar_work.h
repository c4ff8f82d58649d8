// ScalarWork, the integer work of one block in the pipeline of
// boot_kernel_pipeline.h on scalar states, for the round-instruction kernel,
// whose LCG work stays on the integer units. Linkage rules: see
// boot_kernel_lanes.h.
#ifndef TIDLIST_KERNELS_BOOT_KERNEL_SCALAR_WORK_H_
#define TIDLIST_KERNELS_BOOT_KERNEL_SCALAR_WORK_H_

#include <cstddef>
#include <cstdint>
#include <utility>

#include "src/kernels/boot_kernel.h"
#include "src/kernels/boot_kernel_lanes.h"
#include "src/kernels/boot_kernel_match.h"
#include "src/kernels/boot_kernel_offset.h"
#include "src/kernels/boot_kernel_pipeline.h"

namespace tidlist::kernels::internal {
namespace {  // internal linkage: one copy per variant file

// The integer work of one block of kStates states, done in kScalarWorkSteps steps
// behind the next block's SHA-1 rounds: steps 0 .. kBootOffsetStages - 1 make
// the boot offsets, the remaining ones (when kMatch.any) the match masks of
// the block's pairs of drift and frequent states, two No counts per step.
inline constexpr size_t kScalarWorkSteps = kBootOffsetStages + 5;

template <size_t kStates, Hashed kHashed, MatchCounts kMatch>
struct ScalarWork {
  // The states: the block's frequent ones, then with two passes its drift
  // ones; with the drift pass alone, its drift ones.
  static constexpr size_t kDateTimes = kHashed == Hashed::kPair ? kStates / 2 : kStates;
  static constexpr size_t kSteps = kScalarWorkSteps;
  static_assert(kMatch.limit <= 9, "ten No counts fit in five steps");
  static_assert(kHashed == Hashed::kPair || kMatch.any == (kHashed == Hashed::kDrift),
                "the drift pass alone is always matched, the frequent one never");

  uint64_t states[kStates];
  int64_t drawn[kStates];      // see boot_offset_stage_pending
  uint64_t masks[kDateTimes];  // the counts that pass the cheap test: see mask()
  uint64_t given[kDateTimes];  // Hashed::kDrift: the caller's frequent states

  [[gnu::always_inline]] inline uint64_t drift(size_t lane) const {
    return kHashed == Hashed::kPair ? states[kDateTimes + lane] : states[lane];
  }
  [[gnu::always_inline]] inline uint64_t frequent(size_t lane) const {
    if constexpr (kHashed == Hashed::kDrift) {
      return given[lane];
    } else {
      return states[lane];
    }
  }

  // The frequent states of the `lanes` date-times of a block of the drift
  // pass; the lanes past them match whatever they hold, and are not read.
  [[gnu::always_inline]] inline void give_frequent(const uint64_t* frequent_states, size_t lanes) {
    if constexpr (kHashed == Hashed::kDrift) {
      for (size_t lane = 0; lane < kDateTimes; ++lane) {
        given[lane] = lane < lanes ? frequent_states[lane] : 0;
      }
    }
  }

  // The match mask of a date-time once every step has run.
  uint64_t mask(size_t lane) const {
    return masks[lane] == 0 ? 0 : exact_match_mask(drift(lane), frequent(lane), masks[lane]);
  }

  // Of the first `lanes` date-times, once every step has run (see
  // boot_kernel_pipeline.h). The drift states by fixed indices into the work:
  // after the frequent ones, a variable index would keep it out of registers.
  [[gnu::always_inline]] inline void store_frequent(size_t lanes, uint64_t* out) const {
    for (size_t lane = 0; lane < lanes; ++lane) out[lane] = frequent(lane);
  }
  [[gnu::always_inline]] inline void store_drift(size_t lanes, uint64_t* out) const {
    for (size_t lane = 0; lane < kDateTimes; ++lane) {
      if (lane >= lanes) break;
      out[lane] = drift(lane);
    }
  }
  [[gnu::always_inline]] inline void store_masks(size_t lanes, uint16_t* out) const {
    for (size_t lane = 0; lane < lanes; ++lane) out[lane] = static_cast<uint16_t>(mask(lane));
  }
  [[gnu::always_inline]] inline void store_frequent_and_masks(size_t lanes, uint64_t* states,
                                                              uint16_t* out) const {
    for (size_t lane = 0; lane < lanes; ++lane) {
      states[lane] = frequent(lane);
      out[lane] = static_cast<uint16_t>(mask(lane));
    }
  }

  template <size_t Step>
  [[gnu::always_inline]] inline void step() {
    if constexpr (Step < kBootOffsetStages) {
      for (size_t n = 0; n < kStates; ++n) boot_offset_stage_pending<Step>(states[n], drawn[n]);
    } else if constexpr (kMatch.any) {
      constexpr unsigned kFirstCount = 2 * (Step - kBootOffsetStages);
      for (size_t lane = 0; lane < kDateTimes; ++lane) {
        if constexpr (kFirstCount == 0) masks[lane] = 0;
        if constexpr (kFirstCount <= kMatch.limit) {
          masks[lane] |= maybe_match_bit<kFirstCount>(drift(lane), frequent(lane));
        }
        if constexpr (kFirstCount + 1 <= kMatch.limit) {
          masks[lane] |= maybe_match_bit<kFirstCount + 1>(drift(lane), frequent(lane));
        }
      }
    }
  }

  [[gnu::always_inline]] inline void run_all() {
    [&]<size_t... S>(std::index_sequence<S...>) __attribute__((always_inline)) { (step<S>(), ...); }
    (std::make_index_sequence<kScalarWorkSteps>{});
  }
};

}  // namespace
}  // namespace tidlist::kernels::internal

#endif  // TIDLIST_KERNELS_BOOT_KERNEL_SCALAR_WORK_H_
