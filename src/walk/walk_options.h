// What a multi-core walk is asked to do and what it gives back: the options
// and the result of fast_walk() and execute_walk().
#ifndef TIDLIST_WALK_WALK_OPTIONS_H_
#define TIDLIST_WALK_WALK_OPTIONS_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "src/kernels/boot_kernel.h"
#include "src/results/result_table.h"

namespace tidlist::walk {

#if defined(__EMSCRIPTEN__)
// Emscripten's C++ library has no std::jthread. Its engines start no thread
// (the page's workers are its threads), but the search they share with the
// console is written for them: a thread joined when it is destroyed.
class Thread {
 public:
  Thread() = default;
  explicit Thread(std::function<void()> body) : thread_(std::move(body)) {}
  Thread(Thread&&) = default;
  Thread& operator=(Thread&& other) {
    if (thread_.joinable()) thread_.join();
    thread_ = std::move(other.thread_);
    return *this;
  }
  ~Thread() {
    if (thread_.joinable()) thread_.join();
  }
  bool joinable() const { return thread_.joinable(); }

 private:
  std::thread thread_;
};
#else
using Thread = std::jthread;
#endif

// Starts `body` on a new thread and returns it, or throws std::system_error
// (or std::bad_alloc) as std::jthread's constructor does when it cannot.
using ThreadStarter = std::function<Thread(std::function<void()> body)>;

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
