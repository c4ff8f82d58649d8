// Folder src/walk: the multi-core ID list walk. This header is its entry for
// the ID list; beside it lie the walk core that needs no threads (walk_core:
// the scan of a chunk and the merge, over the walk's plan, walk_plan, one
// walker's batches, batch_scan, and the slots, walk_slots), the chunk plan,
// the threads (walk_execution) and the ordered replay. It uses kernels (the per-date-time
// work), boot, results, platform and rnglib, and reports through the
// ProgressSink its caller gives (progress_sink.h).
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
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "rnglib/parameters.h"
#include "src/kernels/boot_kernel.h"
#include "src/results/result_table.h"
#include "src/walk/progress_sink.h"
#include "src/walk/walk_plan.h"

namespace tidlist::walk {

// Starts `body` on a new thread and returns it, or throws std::system_error
// (or std::bad_alloc) as std::jthread's constructor does when it cannot.
using ThreadStarter = std::function<std::jthread(std::function<void()> body)>;

struct WalkOptions {
  unsigned no_count_limit = 0;  // highest No count tried, at most kMaxNoCount
  unsigned threads = 0;         // 0: every CPU this process may run on
  uint64_t chunk_size = 0;      // date-times per chunk; 0: the default
  ThreadStarter start_thread;   // empty: a plain std::jthread
  // Empty: the policy of the kernel the walk runs (kernel_drift_hashing).
  std::optional<kernels::DriftHashing> drift_hashing;
};

struct WalkResult {
  ResultTable table;         // the merged table, 65536 lines
  uint32_t found_count = 0;  // TIDs with an entry under both Timer0 values
  // Per TID, 1 when its line of `table` is its first find under both Timer0
  // values, 0 when it is the frequent Timer0's (or no entry).
  std::vector<uint8_t> found_both;
  // Threads the plan called for and threads that walked, the calling thread
  // counted in both: fewer walked when some could not be started.
  unsigned threads_planned = 0;
  unsigned threads_walked = 0;
};

// Walks `range` and prints progress and the closing lines through `progress`.
WalkResult fast_walk(const RNGLib::Parameters& params, const RNGLib::DateTimeRange& range,
                     const WalkOptions& options, ProgressSink& progress);

// The same for a plan made from the range beforehand.
WalkResult fast_walk(const RNGLib::Parameters& params, const WalkPlan& plan,
                     const WalkOptions& options, ProgressSink& progress);

// The number of CPUs this process may run on (its affinity mask), at least 1.
unsigned usable_cpus();

}  // namespace tidlist::walk

#endif  // TIDLIST_WALK_FAST_WALK_H_
