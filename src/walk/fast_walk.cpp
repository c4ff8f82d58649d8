/*
 * Turns a range into a walk plan, cuts that into chunks, has execute_walk run them and closes the
 * progress with the found count.
 */
#include "src/walk/fast_walk.h"

#include "src/platform/processors.h"
#include "src/walk/chunk_plan.h"
#include "src/walk/walk_execution.h"

namespace tidlist::walk {

using RNGLib::DateTimeRange;

unsigned usable_cpus() { return usable_processor_count(); }

WalkResult fast_walk(const RNGLib::Parameters& params, const DateTimeRange& range,
                     const WalkOptions& options, ProgressSink& progress) {
  return fast_walk(params, WalkPlan(range), options, progress);
}

WalkResult fast_walk(const RNGLib::Parameters& params, const WalkPlan& plan,
                     const WalkOptions& options, ProgressSink& progress) {
  // The plan may lower either thread number to its chunk count: a walk of one chunk is planned for
  // one thread.
  const ChunkPlan chunks(plan.size(), options.threads ? options.threads : usable_cpus(),
                         options.chunk_size);
  WalkResult result = execute_walk(params, plan, chunks, options, progress);
  // Has to follow execute_walk, whose result holds the final count.
  progress.finish(result.found_count);
  return result;
}

}  // namespace tidlist::walk
