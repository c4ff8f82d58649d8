#include "src/walk/walk_execution.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "rnglib/lcg.h"
#include "src/boot/boot_message.h"
#include "src/boot/boot_seed.h"
#include "src/kernels/boot_kernel.h"
#include "src/kernels/day_messages.h"
#include "src/results/result_line.h"
#include "src/walk/allocation_scope.h"
#include "src/walk/batch_scan.h"
#include "src/walk/ordered_replay.h"
#include "src/walk/walk_slots.h"

namespace tidlist::walk {
namespace {

using kernels::DayMessages;
using kernels::DriftHashing;
using RNGLib::DateTime;

// One participant's place among all of them.
struct Share {
  unsigned index;
  unsigned count;
};

// Lets the threads of a walk wait until all of them have walked, when how
// many there are is known only once every start has been tried.
class ArrivalGate {
 public:
  // `count` participants will arrive.
  void expect(unsigned count) {
    std::lock_guard lock(mutex_);
    expected_ = count;
    if (arrived_ >= expected_) all_arrived_.notify_all();
  }

  // Waits until every expected participant has arrived; returns this one's
  // place in the order of arrival.
  Share arrive_and_wait() {
    std::unique_lock lock(mutex_);
    const unsigned index = arrived_++;
    if (expected_ != 0 && arrived_ >= expected_) {
      all_arrived_.notify_all();
    } else {
      all_arrived_.wait(lock, [&] { return expected_ != 0 && arrived_ >= expected_; });
    }
    return {index, expected_};
  }

 private:
  std::mutex mutex_;
  std::condition_variable all_arrived_;
  unsigned expected_ = 0;  // 0 until expect()
  unsigned arrived_ = 0;
};

// Runs body(1) .. body(count) on threads of their own through `start_thread`;
// a body whose thread cannot be started is skipped. Returns the threads that run.
std::vector<std::jthread> start_threads(unsigned count, const ThreadStarter& start_thread,
                                        const std::function<void(unsigned)>& body) {
  std::vector<std::jthread> threads;
  threads.reserve(count);
  for (unsigned part = 1; part <= count; ++part) {
    try {
      const AllocationFailureHandled handled;
      std::function<void()> run_part = [&body, part] { body(part); };
      std::jthread thread =
          start_thread ? start_thread(std::move(run_part)) : std::jthread(std::move(run_part));
      if (thread.joinable()) threads.push_back(std::move(thread));
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
  }
  return threads;
}

std::vector<uint32_t> time_words_of(const WalkPlan& plan) {
  std::vector<uint32_t> words;
  words.reserve(plan.times().size());
  for (const DateTime& t : plan.times()) words.push_back(time_word(t.hour, t.minute, t.second));
  return words;
}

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
        limit_(std::min(no_count_limit, kMaxNoCount)),
        drift_hashing_(
            drift_hashing.value_or(kernels::kernel_drift_hashing(kernels::active_kernel()))),
        split_below_(kernels::kernel_split_below(kernels::active_kernel())),
        time_words_(time_words_of(plan)),
        replay_(chunks, both_, progress) {}

  WalkResult run(const ThreadStarter& start_thread) {
    const unsigned planned = chunks_.threads();
    // Whatever the threads need is allocated here, before they start: memory
    // they map for themselves while the others run costs every core a pause
    // (the whole process's mappings change), which shows on short walks
    // (whole_run_bench, the single-second walk).
    std::vector<BatchScan> scans;
    scans.reserve(planned);
    for (unsigned n = 0; n < planned; ++n) {
      scans.emplace_back(both_, filled_, limit_, drift_hashing_, split_below_);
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
    std::vector<std::jthread> helpers = start_threads(planned - 1, start_thread, walk_then_merge);
    const unsigned walking = static_cast<unsigned>(helpers.size()) + 1;
    walked.expect(walking);
    walk_then_merge(0);
    helpers.clear();  // joins them
    result.found_count = replay_.found_count();
    result.threads_planned = planned;
    result.threads_walked = walking;
    return result;
  }

 private:
  // What one thread's scan finds, offered to the slots.
  struct Offers {
    Execution& execution;
    std::vector<Candidate>& lowered;

    void frequent(uint64_t position, uint32_t tid) { execution.frequent_.lower(tid, position); }
    void both(uint64_t position, uint64_t frequent_state, unsigned mask) {
      execution.offer_both(position, frequent_state, mask, lowered);
    }
  };

  // Takes chunks in walk order until none are left or the walk has finished early.
  void walk(BatchScan& batches) {
    while (!replay_.finished()) {
      const uint64_t chunk = next_chunk_.fetch_add(1, std::memory_order_relaxed);
      if (chunk >= chunks_.chunk_count()) return;
      std::vector<Candidate> lowered = replay_.spare_list();
      scan(chunks_.begin(chunk), chunks_.end(chunk), lowered, batches);
      replay_.complete(chunk, std::move(lowered));
    }
  }

  // 65536 lines with room for a common line each, so that merge() fills them
  // in place without allocating.
  static void reserve_lines(ResultTable& table) {
    table.resize(kTidCount);
    for (std::string& line : table) line.reserve(kResultLineLength);
  }

  // Offers every candidate of positions [begin, end) to the slots.
  void scan(uint64_t begin, uint64_t end, std::vector<Candidate>& lowered, BatchScan& batches) {
    const uint64_t per_day = plan_.times_per_day();
    Offers offers{*this, lowered};
    uint64_t index = begin;
    while (index < end) {
      // After the early finish nothing past it can change the result.
      if (replay_.finished()) return;
      const uint64_t day = index / per_day;
      const uint64_t first_time = index % per_day;
      const size_t count = std::min<uint64_t>({end - index, per_day - first_time, kBatch});
      const DayMessages messages = kernels::day_messages(params_, plan_.days()[day]);
      batches.scan(messages, index, &time_words_[first_time], count, offers);
      index += count;
    }
  }

  // Offers the both-Timer0 candidates of one date-time, one per bit of `mask`.
  [[gnu::noinline]] void offer_both(uint64_t position, uint64_t frequent_state, unsigned mask,
                                    std::vector<Candidate>& lowered) {
    for (; mask != 0; mask &= mask - 1) {
      const unsigned n = static_cast<unsigned>(__builtin_ctz(mask));
      const uint32_t tid = tid_of_state(RNGLib::lcg_advance(frequent_state, n));
      const BothKey key(position, n);
      if (both_.lower(tid, key)) {
        filled_.mark(tid);
        lowered.push_back({key, tid});
      }
    }
  }

  // The merged lines of TIDs [begin, end), once every thread has walked.
  void merge(uint32_t begin, uint32_t end, WalkResult& result) const {
    ResultTable& table = result.table;
    const uint64_t last = replay_.last_position();
    char line[kMaxResultLineLength];
    for (uint32_t tid = begin; tid < end; ++tid) {
      const BothKey both = both_[tid];
      const uint64_t frequent = frequent_[tid];
      if (!both.is_none() && both.position() <= last) {
        result.found_both[tid] = 1;
        table[tid].assign(line,
                          write_result_line(plan_.at(both.position()), both.no_count(), line));
      } else if (frequent != kNoPosition && frequent <= last) {
        table[tid].assign(line, write_result_line(plan_.at(frequent), 0, line));
      } else {
        table[tid].assign(no_entry_);
      }
    }
  }

  const RNGLib::Parameters params_;
  const WalkPlan& plan_;
  const ChunkPlan& chunks_;
  const unsigned limit_;
  const DriftHashing drift_hashing_;
  const double split_below_;                // see kernels::kernel_split_below()
  const std::vector<uint32_t> time_words_;  // per time of day of the plan
  const std::string no_entry_ = no_entry_line();
  SmallestPerTid<BothKey> both_{BothKey::none()};   // first (position, No count) per TID
  FilledTids filled_;                               // the slots of both_ lowered
  SmallestPerTid<uint64_t> frequent_{kNoPosition};  // first position per TID (No count 0)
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
