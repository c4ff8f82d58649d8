// The block pipeline of the vector kernels, written once over a variant's
// types: each block of date-times is hashed while the integer work of the
// block before (its boot offsets, then its match prefilter) runs step by step
// between the rounds, so that the units doing the rounds and the units doing
// the LCG work are busy at once; and the entry points of every pipelined
// variant, built on it. Linkage rules: see boot_kernel_lanes.h.
//
// A variant describes its blocks by a type `Blocks`:
//
//   struct Blocks {
//     static constexpr size_t kDateTimes;  // date-times per block
//     // One block's integer work: kSteps, step<k>(), run_all(), and once
//     // every step has run, for its first `lanes` date-times:
//     // store_frequent(lanes, out) (the frequent states), store_masks(lanes,
//     // out) and store_frequent_and_masks(lanes, states, masks) (when
//     // matched; both in one sweep of the lanes).
//     using Work = ...;
//     using Digests = ...;  // what hashing one block gives
//     // The per-day part: reads the day's messages, keeps the input.
//     explicit Blocks(const BlockInput& input);
//     // Hashes the block starting at `first` (padded past the input's count)
//     // while work.step<0>() .. step<Work::kSteps - 1>() run between its
//     // rounds. Vector time words go through opaque_here (boot_kernel_lanes.h).
//     Digests hash(size_t first, Work& work) const;
//     // Starts the work of the block hashed at `first`: its seeds become the
//     // work's states (and, for Hashed::kDrift, the input's frequent states
//     // of the block are loaded beside them).
//     void start(const Digests& digests, size_t first, Work& work) const;
//   };
#ifndef TIDLIST_KERNELS_BOOT_KERNEL_PIPELINE_H_
#define TIDLIST_KERNELS_BOOT_KERNEL_PIPELINE_H_

#include <cstddef>
#include <cstdint>

#include "src/kernels/boot_kernel.h"
#include "src/kernels/boot_kernel_entry.h"
#include "src/kernels/boot_kernel_lanes.h"
#include "src/kernels/boot_kernel_match.h"
#include "src/kernels/no_count_limit.h"

namespace tidlist::kernels::internal {
namespace {  // internal linkage: one copy per variant file

// Which of a day's two boot messages a walk of blocks hashes: the frequent
// one alone, both (the block's frequent states, then its drift ones), or
// the drift one alone, whose states are matched against the frequent
// states of the same date-times that the caller gives.
enum class Hashed { kFrequent, kPair, kDrift };

// What a walk of blocks reads.
struct BlockInput {
  const DayMessages& day;
  const uint32_t* time_words;  // of date-times 0 .. count - 1
  const uint64_t* frequent;    // their frequent states, for Hashed::kDrift; else unused
  size_t count;
};

// Walks the input's date-times 0..count-1 in blocks; emit(first, lanes, work) takes the
// finished work of each block, date-times first .. first + lanes - 1, in
// order. The first block's steps run on the zeroed work and are discarded.
// Kept out of line: one function per kind of block keeps each loop's
// registers to itself.
template <typename Blocks, typename Emit>
[[gnu::noinline]] void walk_pipelined(const BlockInput& input, Emit&& emit) {
  constexpr size_t kDateTimes = Blocks::kDateTimes;
  const size_t count = input.count;
  const Blocks blocks(input);
  typename Blocks::Work work{};
  bool have_work = false;
  size_t work_first = 0;
  for (size_t first = 0; first < count; first += kDateTimes) {
    const typename Blocks::Digests digests = blocks.hash(first, work);
    if (have_work) emit(work_first, smaller(kDateTimes, count - work_first), work);
    blocks.start(digests, first, work);
    have_work = true;
    work_first = first;
  }
  if (have_work) {
    work.run_all();
    emit(work_first, smaller(kDateTimes, count - work_first), work);
  }
}

// walk_pipelined for one No limit of an entry point that has one per limit.
// In WebAssembly the call goes through a pointer the optimizers cannot see
// through: the linker's optimizer inlines every function called once, which
// would merge all ten limits' walks into one function too large for the
// runtime's best register allocator.
template <typename Blocks, typename Emit>
[[gnu::always_inline]] inline void walk_pipelined_for_limit(const BlockInput& input, Emit& emit) {
#if defined(__wasm__)
  void (*volatile walk)(const BlockInput&, Emit&) = walk_pipelined<Blocks, Emit&>;
  walk(input, emit);
#else
  walk_pipelined<Blocks>(input, emit);
#endif
}

// The entry points of boot_kernel.h for a variant whose blocks are
// Blocks<kHashed, kMatch>.

template <template <Hashed, MatchCounts> class Blocks>
void pipelined_frequent_states(const DayMessages& day, const uint32_t* time_words, size_t count,
                               uint64_t* frequent_out) {
  walk_pipelined<Blocks<Hashed::kFrequent, kStatesOnly>>(
      {day, time_words, nullptr, count}, [&](size_t first, size_t lanes, auto& work) {
        work.store_frequent(lanes, frequent_out + first);
      });
}

template <template <Hashed, MatchCounts> class Blocks>
void pipelined_boot_match(const DayMessages& day, const uint32_t* time_words, size_t count,
                          unsigned no_count_limit, uint16_t* masks, uint64_t* frequent_out) {
  const BlockInput input{day, time_words, nullptr, count};
  if (day.same_timer0) {
    // Equal states draw equal TIDs at every No count.
    const uint16_t mask = full_mask(no_count_limit);
    walk_pipelined<Blocks<Hashed::kFrequent, kStatesOnly>>(
        input, [&](size_t first, size_t lanes, auto& work) {
          work.store_frequent(lanes, frequent_out + first);
          fill_items(masks + first, lanes, mask);
        });
    return;
  }
  with_no_count_limit(no_count_limit, [&]<unsigned Limit>() {
    auto emit = [&](size_t first, size_t lanes, auto& work) {
      work.store_frequent_and_masks(lanes, frequent_out + first, masks + first);
    };
    walk_pipelined_for_limit<Blocks<Hashed::kPair, counts_up_to(Limit)>>(input, emit);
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
    walk_pipelined_for_limit<Blocks<Hashed::kDrift, counts_up_to(Limit)>>(
        {day, time_words, frequent, count}, emit);
  });
}

// The entry of a pipelined variant: what it brings (see KernelEntry) and the
// pipelined entry points of its blocks.
template <template <Hashed, MatchCounts> class Blocks>
constexpr KernelEntry pipelined_entry(const char* name, bool (*supported)(),
                                      DriftHashing drift_hashing, double split_below) {
  return {.name = name,
          .supported = supported,
          .drift_hashing = drift_hashing,
          .split_below = split_below,
          .boot_match = pipelined_boot_match<Blocks>,
          .frequent_states = pipelined_frequent_states<Blocks>,
          .drift_match = pipelined_drift_match<Blocks>};
}

}  // namespace
}  // namespace tidlist::kernels::internal

#endif  // TIDLIST_KERNELS_BOOT_KERNEL_PIPELINE_H_
