#include "src/walk/walk_execution.h"

#include <atomic>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "src/kernels/boot_kernel.h"
#include "src/results/result_line.h"
#include "src/walk/batch_scan.h"
#include "src/walk/ordered_replay.h"
#include "src/walk/walk_core.h"
#include "src/walk/walk_slots.h"
#include "src/walk/walk_threads.h"

namespace tidlist::walk {
namespace {

using kernels::DriftHashing;

// One walk's shared state and what each of its threads does. Every thread
// that run() starts has ended when it returns.
class Execution {
 public:
  Execution(const RNGLib::Parameters& params, const WalkPlan& plan, const ChunkPlan& chunks,
            unsigned no_count_limit, std::optional<DriftHashing> drift_hashing,
            ProgressSink& progress)
      : params_(params),
        plan_(plan),
        chunks_(chunks),
        limit_(no_count_limit),
        drift_hashing_(
            drift_hashing.value_or(kernels::kernel_drift_hashing(kernels::active_kernel()))),
        split_below_(kernels::kernel_split_below(kernels::active_kernel())),
        replay_(chunks, both_.keys, progress) {}

  WalkResult run(const ThreadStarter& start_thread) {
    const unsigned planned = chunks_.threads();
    // Whatever the threads need is allocated here, before they start: memory
    // they map for themselves while the others run costs every core a pause
    // (the whole process's mappings change), which shows on short walks
    // (whole_run_bench, the single-second walk).
    std::vector<BatchScan> scans;
    scans.reserve(planned);
    for (unsigned n = 0; n < planned; ++n) {
      scans.emplace_back(both_.keys, both_.filled, limit_, drift_hashing_, split_below_);
    }
    WalkResult result;
    // Every thread walks, then, once all have walked, fills its share of the
    // table: making 65536 lines is a few milliseconds on one core. The calling
    // thread makes room for the lines while the others start walking.
    ArrivalGate walked;
    const std::function<void(unsigned)> walk_then_merge = [&](unsigned part) {
      if (part == 0) {
        reserve_lines(result.table);
        result.found_both.resize(kTidCount);
      }
      walk(scans[part]);
      const Share share = walked.arrive_and_wait();
      merge(static_cast<uint32_t>(uint64_t{kTidCount} * share.index / share.count),
            static_cast<uint32_t>(uint64_t{kTidCount} * (share.index + 1) / share.count), result);
    };
    const unsigned walking = run_parts(planned, start_thread, walked, walk_then_merge);
    result.found_count = replay_.found_count();
    result.threads_planned = planned;
    result.threads_walked = walking;
    return result;
  }

 private:
  // What one thread's scan finds, offered to the slots.
  struct Finds {
    Execution& execution;
    std::vector<Candidate>& lowered;

    // After the early finish nothing past it can change the result.
    bool stopped() const { return execution.replay_.finished(); }
    void fallback(uint64_t position, uint32_t tid) { execution.fallback_.lower(tid, position); }
    void both(uint64_t position, unsigned no_count, uint32_t tid) {
      const BothKey key(position, no_count);
      if (execution.both_.lower(tid, key)) lowered.push_back({key, tid});
    }
  };

  // Takes chunks in walk order until none are left or the walk has finished early.
  void walk(BatchScan& batches) {
    while (!replay_.finished()) {
      const uint64_t chunk = next_chunk_.fetch_add(1, std::memory_order_relaxed);
      if (chunk >= chunks_.chunk_count()) return;
      std::vector<Candidate> lowered = replay_.spare_list();
      Finds finds{*this, lowered};
      scan_chunk(params_, plan_, chunks_.begin(chunk), chunks_.end(chunk), batches, finds);
      replay_.complete(chunk, std::move(lowered));
    }
  }

  // 65536 lines with room for a common line each, so that merge() fills them
  // in place without allocating.
  static void reserve_lines(ResultTable& table) {
    table.resize(kTidCount);
    for (std::string& line : table) line.reserve(kResultLineLength);
  }

  // The merged lines of TIDs [begin, end), once every thread has walked.
  void merge(uint32_t begin, uint32_t end, WalkResult& result) const {
    ResultTable& table = result.table;
    const uint64_t last = replay_.last_position();
    char line[kMaxResultLineLength];
    for (uint32_t tid = begin; tid < end; ++tid) {
      BothKey both = both_.keys[tid];
      uint64_t fallback = fallback_[tid];
      if (both.is_none() || both.position() > last) {
        both = BothKey::none();
      } else {
        result.found_both[tid] = 1;
      }
      if (fallback > last) fallback = kNoPosition;
      table[tid].assign(line, write_merged_line(plan_, both, fallback, line));
    }
  }

  const RNGLib::Parameters params_;
  const WalkPlan& plan_;
  const ChunkPlan& chunks_;
  const unsigned limit_;
  const DriftHashing drift_hashing_;
  const double split_below_;                        // see kernels::kernel_split_below()
  BothSlots both_;                                  // first (position, No count) per TID
  SmallestPerTid<uint64_t> fallback_{kNoPosition};  // first position per TID (No count 0)
  OrderedReplay replay_;
  std::atomic<uint64_t> next_chunk_{0};
};

}  // namespace

WalkResult execute_walk(const RNGLib::Parameters& params, const WalkPlan& plan,
                        const ChunkPlan& chunks, const WalkOptions& options,
                        ProgressSink& progress) {
  return Execution(params, plan, chunks, options.no_count_limit, options.drift_hashing, progress)
      .run(options.start_thread);
}

}  // namespace tidlist::walk
