// The batch walker of the variants whose LCG work runs on scalar states (the
// eight-lane and the round-instruction kernels): BatchWork, the integer work
// of one block in the pipeline of boot_kernel_pipeline.h, and the entry
// points built on it. Linkage rules: see boot_kernel_lanes.h.
#ifndef TIDLIST_LIST_ENGINE_BOOT_KERNEL_BATCH_H_
#define TIDLIST_LIST_ENGINE_BOOT_KERNEL_BATCH_H_

#include <cstddef>
#include <cstdint>
#include <utility>

#include "src/list/engine/boot_kernel.h"
#include "src/list/engine/boot_kernel_lanes.h"
#include "src/list/engine/boot_kernel_match.h"
#include "src/list/engine/boot_kernel_offset.h"
#include "src/list/engine/boot_kernel_pipeline.h"

namespace tidlist::engine::internal {
namespace {  // internal linkage: one copy per variant file

// The integer work of one block of kStates states, done in kBatchSteps steps
// behind the next block's SHA-1 rounds: steps 0 .. kBootOffsetStages - 1 make
// the boot offsets, the remaining ones (kLimit >= 0, two-pass blocks only)
// the match masks of the pairs (shifted n + kDateTimes, frequent n), two No
// counts per step.
inline constexpr size_t kBatchSteps = kBootOffsetStages + 5;

template <size_t kStates, bool kTwoPass, int kLimit>
struct BatchWork {
  // The states: the block's frequent ones, then with two passes its shifted ones.
  static constexpr size_t kDateTimes = kTwoPass ? kStates / 2 : kStates;
  static constexpr size_t kSteps = kBatchSteps;
  static_assert(kLimit <= 9, "ten No counts fit in five steps");

  uint64_t states[kStates];
  int64_t drawn[kStates];      // see boot_offset_stage_pending
  uint64_t masks[kDateTimes];  // the counts that pass the cheap test: see mask()

  // The match mask of a date-time once every step has run.
  uint64_t mask(size_t lane) const {
    return masks[lane] == 0
               ? 0
               : exact_match_mask(states[kDateTimes + lane], states[lane], masks[lane]);
  }

  template <size_t Step>
  [[gnu::always_inline]] inline void step() {
    if constexpr (Step < kBootOffsetStages) {
      for (size_t n = 0; n < kStates; ++n) boot_offset_stage_pending<Step>(states[n], drawn[n]);
    } else if constexpr (kTwoPass && kLimit >= 0) {
      constexpr unsigned kFirstCount = 2 * (Step - kBootOffsetStages);
      for (size_t lane = 0; lane < kDateTimes; ++lane) {
        if constexpr (kFirstCount == 0) masks[lane] = 0;
        if constexpr (kFirstCount <= static_cast<unsigned>(kLimit)) {
          masks[lane] |= maybe_match_bit<kFirstCount>(states[kDateTimes + lane], states[lane]);
        }
        if constexpr (kFirstCount + 1 <= static_cast<unsigned>(kLimit)) {
          masks[lane] |= maybe_match_bit<kFirstCount + 1>(states[kDateTimes + lane], states[lane]);
        }
      }
    }
  }

  [[gnu::always_inline]] inline void run_all() {
    [&]<size_t... S>(std::index_sequence<S...>) __attribute__((always_inline)) { (step<S>(), ...); }
    (std::make_index_sequence<kBatchSteps>{});
  }
};

// boot_states for a variant whose Blocks<kTwoPass, kLimit> (see
// boot_kernel_pipeline.h) work on BatchWork.
template <template <bool, int> class Blocks>
void boot_states_from_batches(const DayMessages& day, const uint32_t* time_words, size_t count,
                              uint64_t* shifted_out, uint64_t* frequent_out) {
  if (day.same_timer0) {
    walk_pipelined<Blocks<false, -1>>(
        day, time_words, count, [&](size_t first, size_t lanes, auto& work) {
          for (size_t lane = 0; lane < lanes; ++lane) {
            frequent_out[first + lane] = shifted_out[first + lane] = work.states[lane];
          }
        });
  } else {
    walk_pipelined<Blocks<true, -1>>(
        day, time_words, count, [&](size_t first, size_t lanes, auto& work) {
          // Fixed indices into the work: a variable one would keep it out of registers.
          for (size_t lane = 0; lane < work.kDateTimes; ++lane) {
            if (lane >= lanes) break;
            frequent_out[first + lane] = work.states[lane];
            shifted_out[first + lane] = work.states[work.kDateTimes + lane];
          }
        });
  }
}

// boot_match for the same variants.
template <template <bool, int> class Blocks>
void boot_match_from_batches(const DayMessages& day, const uint32_t* time_words, size_t count,
                             unsigned no_count_limit, uint16_t* masks, uint64_t* frequent_out) {
  if (day.same_timer0) {
    // Equal states draw equal TIDs at every No count.
    const uint16_t mask = full_mask(no_count_limit);
    walk_pipelined<Blocks<false, -1>>(day, time_words, count,
                                      [&](size_t first, size_t lanes, auto& work) {
                                        for (size_t lane = 0; lane < lanes; ++lane) {
                                          frequent_out[first + lane] = work.states[lane];
                                          masks[first + lane] = mask;
                                        }
                                      });
    return;
  }
  with_limit(no_count_limit, [&]<unsigned Limit>() {
    walk_pipelined<Blocks<true, static_cast<int>(Limit)>>(
        day, time_words, count, [&](size_t first, size_t lanes, auto& work) {
          for (size_t lane = 0; lane < lanes; ++lane) {
            frequent_out[first + lane] = work.states[lane];
            masks[first + lane] = static_cast<uint16_t>(work.mask(lane));
          }
        });
  });
}

}  // namespace
}  // namespace tidlist::engine::internal

#endif  // TIDLIST_LIST_ENGINE_BOOT_KERNEL_BATCH_H_
