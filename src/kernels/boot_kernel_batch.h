// The batch walker of the variants whose LCG work runs on scalar states (the
// eight-lane and the round-instruction kernels): BatchWork, the integer work
// of one block in the pipeline of boot_kernel_pipeline.h, and the entry
// points built on it. Linkage rules: see boot_kernel_lanes.h.
#ifndef TIDLIST_KERNELS_BOOT_KERNEL_BATCH_H_
#define TIDLIST_KERNELS_BOOT_KERNEL_BATCH_H_

#include <cstddef>
#include <cstdint>
#include <utility>

#include "src/kernels/boot_kernel.h"
#include "src/kernels/boot_kernel_lanes.h"
#include "src/kernels/boot_kernel_match.h"
#include "src/kernels/boot_kernel_offset.h"
#include "src/kernels/boot_kernel_pipeline.h"

namespace tidlist::engine::internal {
namespace {  // internal linkage: one copy per variant file

// The integer work of one block of kStates states, done in kBatchSteps steps
// behind the next block's SHA-1 rounds: steps 0 .. kBootOffsetStages - 1 make
// the boot offsets, the remaining ones (when kMatch.any) the match masks of
// the block's pairs of shifted and frequent states, two No counts per step.
inline constexpr size_t kBatchSteps = kBootOffsetStages + 5;

template <size_t kStates, Hashed kHashed, MatchCounts kMatch>
struct BatchWork {
  // The states: the block's frequent ones, then with two passes its shifted
  // ones; with the shifted pass alone, its shifted ones.
  static constexpr size_t kDateTimes = kHashed == Hashed::kBoth ? kStates / 2 : kStates;
  static constexpr size_t kSteps = kBatchSteps;
  static_assert(kMatch.limit <= 9, "ten No counts fit in five steps");
  static_assert(kHashed == Hashed::kBoth || kMatch.any == (kHashed == Hashed::kShifted),
                "the shifted pass alone is always matched, the frequent one never");

  uint64_t states[kStates];
  int64_t drawn[kStates];      // see boot_offset_stage_pending
  uint64_t masks[kDateTimes];  // the counts that pass the cheap test: see mask()
  uint64_t given[kDateTimes];  // Hashed::kShifted: the caller's frequent states

  [[gnu::always_inline]] inline uint64_t shifted(size_t lane) const {
    return kHashed == Hashed::kBoth ? states[kDateTimes + lane] : states[lane];
  }
  [[gnu::always_inline]] inline uint64_t frequent(size_t lane) const {
    if constexpr (kHashed == Hashed::kShifted) {
      return given[lane];
    } else {
      return states[lane];
    }
  }

  // The frequent states of the `lanes` date-times of a block of the shifted
  // pass; the lanes past them match whatever they hold, and are not read.
  [[gnu::always_inline]] inline void give_frequent(const uint64_t* frequent_states, size_t lanes) {
    if constexpr (kHashed == Hashed::kShifted) {
      for (size_t lane = 0; lane < kDateTimes; ++lane) {
        given[lane] = lane < lanes ? frequent_states[lane] : 0;
      }
    }
  }

  // The match mask of a date-time once every step has run.
  uint64_t mask(size_t lane) const {
    return masks[lane] == 0 ? 0 : exact_match_mask(shifted(lane), frequent(lane), masks[lane]);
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
          masks[lane] |= maybe_match_bit<kFirstCount>(shifted(lane), frequent(lane));
        }
        if constexpr (kFirstCount + 1 <= kMatch.limit) {
          masks[lane] |= maybe_match_bit<kFirstCount + 1>(shifted(lane), frequent(lane));
        }
      }
    }
  }

  [[gnu::always_inline]] inline void run_all() {
    [&]<size_t... S>(std::index_sequence<S...>) __attribute__((always_inline)) { (step<S>(), ...); }
    (std::make_index_sequence<kBatchSteps>{});
  }
};

// The entry points below are for a variant whose Blocks<kHashed, kMatch> (see
// boot_kernel_pipeline.h) work on BatchWork.

template <template <Hashed, MatchCounts> class Blocks>
void boot_states_from_batches(const DayMessages& day, const uint32_t* time_words, size_t count,
                              uint64_t* shifted_out, uint64_t* frequent_out) {
  const BlockInput input{day, time_words, nullptr, count};
  if (day.same_timer0) {
    walk_pipelined<Blocks<Hashed::kFrequent, kStatesOnly>>(
        input, [&](size_t first, size_t lanes, auto& work) {
          for (size_t lane = 0; lane < lanes; ++lane) {
            frequent_out[first + lane] = shifted_out[first + lane] = work.states[lane];
          }
        });
  } else {
    walk_pipelined<Blocks<Hashed::kBoth, kStatesOnly>>(
        input, [&](size_t first, size_t lanes, auto& work) {
          // Fixed indices into the work: a variable one would keep it out of registers.
          for (size_t lane = 0; lane < work.kDateTimes; ++lane) {
            if (lane >= lanes) break;
            frequent_out[first + lane] = work.states[lane];
            shifted_out[first + lane] = work.states[work.kDateTimes + lane];
          }
        });
  }
}

template <template <Hashed, MatchCounts> class Blocks>
void frequent_states_from_batches(const DayMessages& day, const uint32_t* time_words, size_t count,
                                  uint64_t* frequent_out) {
  walk_pipelined<Blocks<Hashed::kFrequent, kStatesOnly>>(
      {day, time_words, nullptr, count}, [&](size_t first, size_t lanes, auto& work) {
        for (size_t lane = 0; lane < lanes; ++lane) frequent_out[first + lane] = work.states[lane];
      });
}

template <template <Hashed, MatchCounts> class Blocks>
void boot_match_from_batches(const DayMessages& day, const uint32_t* time_words, size_t count,
                             unsigned no_count_limit, uint16_t* masks, uint64_t* frequent_out) {
  const BlockInput input{day, time_words, nullptr, count};
  if (day.same_timer0) {
    // Equal states draw equal TIDs at every No count.
    const uint16_t mask = full_mask(no_count_limit);
    walk_pipelined<Blocks<Hashed::kFrequent, kStatesOnly>>(
        input, [&](size_t first, size_t lanes, auto& work) {
          for (size_t lane = 0; lane < lanes; ++lane) {
            frequent_out[first + lane] = work.states[lane];
            masks[first + lane] = mask;
          }
        });
    return;
  }
  with_no_count_limit(no_count_limit, [&]<unsigned Limit>() {
    walk_pipelined<Blocks<Hashed::kBoth, counts_up_to(Limit)>>(
        input, [&](size_t first, size_t lanes, auto& work) {
          for (size_t lane = 0; lane < lanes; ++lane) {
            frequent_out[first + lane] = work.states[lane];
            masks[first + lane] = static_cast<uint16_t>(work.mask(lane));
          }
        });
  });
}

template <template <Hashed, MatchCounts> class Blocks>
void shifted_match_from_batches(const DayMessages& day, const uint32_t* time_words,
                                const uint64_t* frequent, size_t count, unsigned no_count_limit,
                                uint16_t* masks) {
  with_no_count_limit(no_count_limit, [&]<unsigned Limit>() {
    walk_pipelined<Blocks<Hashed::kShifted, counts_up_to(Limit)>>(
        {day, time_words, frequent, count}, [&](size_t first, size_t lanes, auto& work) {
          for (size_t lane = 0; lane < lanes; ++lane) {
            masks[first + lane] = static_cast<uint16_t>(work.mask(lane));
          }
        });
  });
}

}  // namespace
}  // namespace tidlist::engine::internal

#endif  // TIDLIST_KERNELS_BOOT_KERNEL_BATCH_H_
