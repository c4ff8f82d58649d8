// The block pipeline of the vector kernels, written once over a variant's
// types: each block of date-times is hashed while the integer work of the
// block before (its boot offsets, then its match prefilter) runs step by step
// between the rounds, so that the units doing the rounds and the units doing
// the LCG work are busy at once. Linkage rules: see boot_kernel_lanes.h.
//
// A variant describes its blocks by a type `Blocks`:
//
//   struct Blocks {
//     static constexpr size_t kDateTimes;  // date-times per block
//     using Work = ...;     // one block's integer work: kSteps, step<k>(), run_all()
//     using Digests = ...;  // what hashing one block gives
//     // The per-day part: reads the day's messages, keeps the input.
//     explicit Blocks(const BlockInput& input);
//     // Hashes the block starting at `first` (padded past the input's count)
//     // while work.step<0>() .. step<Work::kSteps - 1>() run between its
//     // rounds. Vector time words go through opaque_here (boot_kernel_lanes.h).
//     Digests hash(size_t first, Work& work) const;
//     // Starts the work of the block hashed at `first`: its seeds become the
//     // work's states (and, for Hashed::kShifted, the input's frequent states
//     // of the block are loaded beside them).
//     void start(const Digests& digests, size_t first, Work& work) const;
//   };
#ifndef TIDLIST_KERNELS_BOOT_KERNEL_PIPELINE_H_
#define TIDLIST_KERNELS_BOOT_KERNEL_PIPELINE_H_

#include <cstddef>
#include <cstdint>

#include "src/kernels/boot_kernel.h"
#include "src/kernels/boot_kernel_lanes.h"

namespace tidlist::engine::internal {
namespace {  // internal linkage: one copy per variant file

// Which of a day's two boot messages a walk of blocks hashes: the frequent
// one alone, both (the block's frequent states, then its shifted ones), or
// the shifted one alone, whose states are matched against the frequent
// states of the same date-times that the caller gives.
enum class Hashed { kFrequent, kBoth, kShifted };

// What a walk of blocks reads.
struct BlockInput {
  const DayMessages& day;
  const uint32_t* time_words;  // of date-times 0 .. count - 1
  const uint64_t* frequent;    // their frequent states, for Hashed::kShifted; else unused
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

}  // namespace
}  // namespace tidlist::engine::internal

#endif  // TIDLIST_KERNELS_BOOT_KERNEL_PIPELINE_H_
