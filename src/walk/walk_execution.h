// The execution of one planned multi-core walk.
//
// The calling thread and up to chunks.threads() - 1 started threads take the
// chunks in walk order; each offers every candidate of its chunk to slots
// that all threads share and hands the chunk to the ordered replay, which
// counts, reports progress and detects the early finish. Once every thread
// has walked, each fills a share of the merged table.
//
// A thread that cannot be started is left out (walk_threads.h): the others
// take its chunks and its share of the table, so the result is the same, and
// WalkResult tells how many threads walked.
#ifndef TIDLIST_WALK_WALK_EXECUTION_H_
#define TIDLIST_WALK_WALK_EXECUTION_H_

#include "rnglib/parameters.h"
#include "src/walk/chunk_plan.h"
#include "src/walk/progress_sink.h"
#include "src/walk/walk_options.h"
#include "src/walk/walk_plan.h"

namespace tidlist::walk {

// Walks `plan` in the chunks of `chunks` (made for plan.size() date-times)
// with No counts 0 to options.no_count_limit (at most kMaxNoCount) and the drift
// hashing of the options, reporting to `progress` every date-time up to the
// early finish but not its closing lines. Threads are started through
// options.start_thread (empty: std::jthread); returns once all of them have
// ended. The options' thread count and chunk size are not read: `chunks`
// holds them.
WalkResult execute_walk(const RNGLib::Parameters& params, const WalkPlan& plan,
                        const ChunkPlan& chunks, const WalkOptions& options,
                        ProgressSink& progress);

}  // namespace tidlist::walk

#endif  // TIDLIST_WALK_WALK_EXECUTION_H_
