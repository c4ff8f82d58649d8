// The entry points of boot_kernel.h for a variant built on the block pipeline
// (generic/pipeline.h), and its entry. Linkage rules: see generic/lanes.h.
#ifndef TIDLIST_KERNELS_PIPELINED_ENTRY_H_
#define TIDLIST_KERNELS_PIPELINED_ENTRY_H_

#include <cstddef>
#include <cstdint>

#include "src/kernels/boot_kernel.h"
#include "src/kernels/generic/lanes.h"
#include "src/kernels/generic/match.h"
#include "src/kernels/generic/pipeline.h"
#include "src/kernels/kernel_entry.h"
#include "src/kernels/no_count_limit.h"
#include "src/kernels/tag_test_entry.h"

namespace tidlist::kernels::internal {
namespace {  // internal linkage: one copy per variant file

// What the pipeline reads of a day's messages.
[[gnu::always_inline]] inline BlockInput block_input(const DayMessages& day,
                                                     const uint32_t* time_words,
                                                     const uint64_t* frequent, size_t count) {
  return {day.frequent, day.drift, time_words, frequent, count};
}

// The entry points of a variant whose blocks are Blocks<kHashed, kMatch>.

// The frequent states, and where `masks` is not null the mask `mask` for
// every date-time, as equal Timer0 values give. One function for both: a
// second instantiation of the same loop ran several times slower with
// sixteen lanes (boot_kernel_bench).
template <template <Hashed, MatchCounts> class Blocks>
void pipelined_frequent_run(const DayMessages& day, const uint32_t* time_words, size_t count,
                            uint64_t* frequent_out, uint16_t* masks, uint16_t mask) {
  run_pipelined<Blocks<Hashed::kFrequent, kStatesOnly>>(
      block_input(day, time_words, nullptr, count), [&](size_t first, size_t lanes, auto& work) {
        work.store_frequent(lanes, frequent_out + first);
        if (masks != nullptr) fill_items(masks + first, lanes, mask);
      });
}

template <template <Hashed, MatchCounts> class Blocks>
void pipelined_frequent_states(const DayMessages& day, const uint32_t* time_words, size_t count,
                               uint64_t* frequent_out) {
  pipelined_frequent_run<Blocks>(day, time_words, count, frequent_out, nullptr, 0);
}

template <template <Hashed, MatchCounts> class Blocks>
void pipelined_boot_match(const DayMessages& day, const uint32_t* time_words, size_t count,
                          unsigned no_count_limit, uint16_t* masks, uint64_t* frequent_out) {
  if (day.same_timer0) {
    // Equal states draw equal TIDs at every No count.
    pipelined_frequent_run<Blocks>(day, time_words, count, frequent_out, masks,
                                   full_mask(no_count_limit));
    return;
  }
  const BlockInput input = block_input(day, time_words, nullptr, count);
  with_no_count_limit(no_count_limit, [&]<unsigned Limit>() {
    auto emit = [&](size_t first, size_t lanes, auto& work) {
      work.store_frequent_and_masks(lanes, frequent_out + first, masks + first);
    };
    run_pipelined_for_limit<Blocks<Hashed::kPair, counts_up_to(Limit)>>(input, emit);
  });
}

// Both states of each date-time, the two messages hashed side by side as
// boot_match hashes them, with no match test.
template <template <Hashed, MatchCounts> class Blocks>
void pipelined_pair_states(const DayMessages& day, const uint32_t* time_words, size_t count,
                           uint64_t* frequent_out, uint64_t* drift_out) {
  run_pipelined<Blocks<Hashed::kPair, kStatesOnly>>(
      block_input(day, time_words, nullptr, count), [&](size_t first, size_t lanes, auto& work) {
        work.store_frequent_and_drift(lanes, frequent_out + first, drift_out + first);
      });
}

template <template <Hashed, MatchCounts> class Blocks>
void pipelined_drift_match(const DayMessages& day, const uint32_t* time_words,
                           const uint64_t* frequent, size_t count, unsigned no_count_limit,
                           uint16_t* masks) {
  with_no_count_limit(no_count_limit, [&]<unsigned Limit>() {
    auto emit = [&](size_t first, size_t lanes, auto& work) {
      work.store_masks(lanes, masks + first);
    };
    run_pipelined_for_limit<Blocks<Hashed::kDrift, counts_up_to(Limit)>>(
        block_input(day, time_words, frequent, count), emit);
  });
}

// The entry point unsettled_date_times of a variant's form: a type with
// template <unsigned kLimit> static size_t pick(frequent, count, settled,
// picked), for No counts 0 .. kLimit.
template <typename Form>
size_t unsettled_entry(const uint64_t* frequent, size_t count, unsigned no_count_limit,
                       const uint64_t* settled, uint32_t* picked) {
  size_t picks = 0;
  with_no_count_limit(no_count_limit, [&]<unsigned Limit>() {
    picks = Form::template pick<Limit>(frequent, count, settled, picked);
  });
  return picks;
}

using UnsettledDateTimes = size_t (*)(const uint64_t*, size_t, unsigned, const uint64_t*,
                                      uint32_t*);

using PairStates = void (*)(const DayMessages&, const uint32_t*, size_t, uint64_t*, uint64_t*);

// The entry of a pipelined variant: what it brings (see KernelEntry), the
// pipelined entry points of its blocks, its test of settled TIDs, its test
// of a few tags and its pair_states (by default the blocks of message pairs).
template <template <Hashed, MatchCounts> class Blocks>
constexpr KernelEntry pipelined_entry(const char* name, bool (*supported)(),
                                      DriftHashing drift_hashing, double split_below,
                                      UnsettledDateTimes unsettled = nullptr,
                                      DateTimesWithTags with_tags = tags_entry<TagsOneByOne>,
                                      PairStates pair_states = pipelined_pair_states<Blocks>) {
  return {.name = name,
          .supported = supported,
          .drift_hashing = drift_hashing,
          .split_below = split_below,
          .boot_match = pipelined_boot_match<Blocks>,
          .frequent_states = pipelined_frequent_states<Blocks>,
          .drift_match = pipelined_drift_match<Blocks>,
          .unsettled_date_times = unsettled,
          .pair_states = pair_states,
          .date_times_with_tags = with_tags};
}

}  // namespace
}  // namespace tidlist::kernels::internal

#endif  // TIDLIST_KERNELS_PIPELINED_ENTRY_H_
