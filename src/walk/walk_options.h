// What a multi-core walk is asked to do and what it gives back: the options
// and the result of fast_walk() and execute_walk().
#ifndef TIDLIST_WALK_WALK_OPTIONS_H_
#define TIDLIST_WALK_WALK_OPTIONS_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "src/kernels/boot_kernel.h"
#include "src/results/result_table.h"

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
  // counted in each: fewer walked when some could not be started.
  unsigned threads_planned = 0;
  unsigned threads_walked = 0;
};

}  // namespace tidlist::walk

#endif  // TIDLIST_WALK_WALK_OPTIONS_H_
