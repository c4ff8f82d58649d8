// The block pipeline of the vector kernels, written once over a variant's
// block type: each block of date-times is hashed while the integer work of
// the block before (its boot offsets, then its match prefilter) runs step by
// step between the rounds, so that the units doing the rounds and the units
// doing the LCG work are busy at once. Linkage rules: see lanes.h.
#ifndef TIDLIST_KERNELS_GENERIC_PIPELINE_H_
#define TIDLIST_KERNELS_GENERIC_PIPELINE_H_

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>

#include "src/kernels/generic/lanes.h"

namespace tidlist::kernels::internal {
namespace {  // internal linkage: one copy per variant file

// Which of a day's two boot messages a run of blocks hashes: the frequent
// one alone, both (the block's frequent states, then its drift ones), or
// the drift one alone, whose states are matched against the frequent
// states of the same date-times that the caller gives.
enum class Hashed { kFrequent, kPair, kDrift };

// What a run of blocks reads.
struct BlockInput {
  // The day's two boot messages, read through message_words (lanes.h).
  const std::array<uint32_t, 16>& frequent_message;
  const std::array<uint32_t, 16>& drift_message;
  const uint32_t* time_words;  // of date-times 0 .. count - 1
  const uint64_t* frequent;    // their frequent states, for Hashed::kDrift; else unused
  size_t count;
};

// A block's integer work as the pipeline drives it: kSteps steps, each run
// by step<k>() between the rounds of the next block, or all at once by
// run_all() after the last one.
template <typename W>
concept PipelineWork = requires(W work) {
  { W::kSteps } -> std::convertible_to<size_t>;
  work.template step<0>();
  work.run_all();
};

// A variant's blocks: one per kDateTimes date-times.
//   - Blocks(input): the per-day part, which reads the day's messages and
//     keeps the input;
//   - hash(first, work): hashes the block starting at `first` (padded past
//     the input's count) while work.step<0>() .. step<Work::kSteps - 1>() run
//     between its rounds; vector time words go through opaque_here (lanes.h);
//   - start(digests, first, work): starts the work of the block hashed at
//     `first`: its seeds become the work's states (and, for Hashed::kDrift,
//     the input's frequent states of the block are loaded beside them).
// Once every step has run, the work gives, for its first `lanes` date-times:
// store_frequent(lanes, out) (the frequent states), store_masks(lanes, out)
// and store_frequent_and_masks(lanes, states, masks) (when matched; both in
// one sweep of the lanes).
template <typename B>
concept Blocks = PipelineWork<typename B::Work> &&
    requires(const B blocks, const BlockInput& input, const typename B::Digests& digests,
             typename B::Work& work, size_t first) {
  { B::kDateTimes } -> std::convertible_to<size_t>;
  B(input);
  { blocks.hash(first, work) } -> std::same_as<typename B::Digests>;
  blocks.start(digests, first, work);
};

// Runs the input's date-times 0..count-1 through the pipeline in blocks;
// emit(first, lanes, work) takes the finished work of each block, date-times
// first .. first + lanes - 1, in order. The first block's steps run on the
// zeroed work and are discarded. Kept out of line: one function per kind of
// block keeps each loop's registers to itself.
template <Blocks B, typename Emit>
[[gnu::noinline]] void run_pipelined(const BlockInput& input, Emit&& emit) {
  constexpr size_t kDateTimes = B::kDateTimes;
  const size_t count = input.count;
  const B blocks(input);
  typename B::Work work{};
  bool have_work = false;
  size_t work_first = 0;
  for (size_t first = 0; first < count; first += kDateTimes) {
    const typename B::Digests digests = blocks.hash(first, work);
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

// run_pipelined for one No limit of an entry point that has one per limit.
// In WebAssembly the call goes through a pointer the optimizers cannot see
// through: the linker's optimizer inlines every function called once, which
// would merge all ten limits' runs into one function too large for the
// runtime's best register allocator.
template <Blocks B, typename Emit>
[[gnu::always_inline]] inline void run_pipelined_for_limit(const BlockInput& input, Emit& emit) {
#if defined(__wasm__)
  void (*volatile run)(const BlockInput&, Emit&) = run_pipelined<B, Emit&>;
  run(input, emit);
#else
  run_pipelined<B>(input, emit);
#endif
}

}  // namespace
}  // namespace tidlist::kernels::internal

#endif  // TIDLIST_KERNELS_GENERIC_PIPELINE_H_
