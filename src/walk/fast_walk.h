// Folder src/walk: the ID list's walk. This header is its entry for the
// console tool: the list of one creation and the multi-core walk. Beside it
// lie the walk core, which needs no threads and which the page's workers run
// too (walk_core: the scan of a chunk and the merge, over the walk's plan,
// walk_plan, one walker's batches, batch_scan, and the slots, walk_slots),
// the options and result of a walk (walk_options), the chunk plan, the
// threads any walk runs on (walk_threads), the list walk's execution on them
// (walk_execution) and its ordered replay. It uses kernels (the
// per-date-time work), boot, results, platform and rnglib, and reports
// through the ProgressSink its caller gives (progress_sink.h).
//
// It gives the same merged table, the same found count after every date-time
// and therefore the same progress and closing bytes as the plain
// MakeTIDList walk, for any range that walk ends on, any thread count and any
// kernel variant. The range is cut into chunks of consecutive date-times that
// the threads take in walk order; each TID keeps the smallest (date-time,
// No count) key any chunk offered, and finished chunks are replayed in walk
// order to count, report progress and detect the early finish.
//
// The walk is planned (ChunkPlan: the chunks and the thread count) and then
// executed (execute_walk: the threads, their scratch, the ordered replay).
// A thread that cannot be started costs speed, never results: the threads
// that did start, the calling one among them, take its share.
#ifndef TIDLIST_WALK_FAST_WALK_H_
#define TIDLIST_WALK_FAST_WALK_H_

#include <cstdint>

#include "rnglib/parameters.h"
#include "src/results/list_record.h"
#include "src/walk/progress_sink.h"
#include "src/walk/walk_options.h"
#include "src/walk/walk_plan.h"
#include "src/walk/walk_threads.h"

namespace tidlist::walk {

// The ID list of one creation: walks the date-times of `record` (within its
// limits) with its walk parameters and No counts 0 to its No limit on every
// usable CPU, reporting to `progress` after the date-times it visits and at
// its end. The table holds for every TID its both-Timer0 entry, else its
// fallback entry; fewer threads walked than planned when some could not be
// started (the list is whole either way).
WalkResult build_tid_list(const ListRecord& record, ProgressSink& progress);

// The number of date-times a walk of `range` visits unless it finishes early.
uint64_t date_times_in(const RNGLib::DateTimeRange& range);

// What a walk started now runs on: the boot kernel the dispatch picks on this
// CPU (timing the kernels briefly on the first call) and the number of
// threads it spreads over.
struct WalkSetup {
  const char* kernel;  // the kernel's short name, such as "avx2"
  unsigned threads;
};
WalkSetup walk_setup();

// Walks `range` and prints progress and the closing lines through `progress`.
WalkResult fast_walk(const RNGLib::Parameters& params, const RNGLib::DateTimeRange& range,
                     const WalkOptions& options, ProgressSink& progress);

// The same for a plan made from the range beforehand.
WalkResult fast_walk(const RNGLib::Parameters& params, const WalkPlan& plan,
                     const WalkOptions& options, ProgressSink& progress);

}  // namespace tidlist::walk

#endif  // TIDLIST_WALK_FAST_WALK_H_
