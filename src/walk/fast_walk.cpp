/*
 * Turns a creation or a range into a WalkPlan, cuts it into chunks and has execute_walk run them;
 * the other walk entries all end in the last overload, which alone closes the progress.
 */
#include "src/walk/fast_walk.h"

#include "src/kernels/boot_kernel.h"
#include "src/walk/chunk_plan.h"
#include "src/walk/walk_execution.h"

namespace tidlist::walk {

using RNGLib::DateTimeRange;

WalkResult build_tid_list(const ListRecord& record, ProgressSink& progress) {
  WalkOptions options;
  options.no_count_limit = record.no_count_limit;
  return fast_walk(record.walk_parameters(), record.date_times(), options, progress);
}

uint64_t date_times_in(const DateTimeRange& range) { return WalkPlan(range).size(); }

WalkSetup walk_setup() { return {kernels::kernel_name(kernels::active_kernel()), usable_cpus()}; }

WalkResult fast_walk(const RNGLib::Parameters& params, const DateTimeRange& range,
                     const WalkOptions& options, ProgressSink& progress) {
  return fast_walk(params, WalkPlan(range), options, progress);
}

WalkResult fast_walk(const RNGLib::Parameters& params, const WalkPlan& plan,
                     const WalkOptions& options, ProgressSink& progress) {
  // A thread count of 0 means one per usable CPU; ChunkPlan then caps it at the chunk count, so a
  // one-chunk walk plans one thread.
  const ChunkPlan chunks(plan.size(), options.threads ? options.threads : usable_cpus(),
                         options.chunk_size);
  WalkResult result = execute_walk(params, plan, chunks, options, progress);
  // Must follow execute_walk, whose result holds the final found count.
  progress.finish(result.found_count);
  return result;
}

}  // namespace tidlist::walk
