#include "src/engine/fast_walk.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <latch>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

#include "rnglib/lcg.h"
#include "src/boot_seed.h"
#include "src/date_time_walk.h"
#include "src/engine/boot_kernel.h"
#include "src/engine/day_messages.h"
#include "src/make_tid_list.h"

namespace tidlist::engine {
namespace {

using RNGLib::DateTime;
using RNGLib::DateTimeRange;

constexpr uint64_t kNoKey = std::numeric_limits<uint64_t>::max();
// The first chunks are small, so that a walk that finishes early (equal Timer0
// values find every TID within a few hundred thousand date-times) does not
// make every thread walk far past its end; later ones are large, to keep the
// per-chunk bookkeeping small.
constexpr uint64_t kSmallChunkSize = 2048;
constexpr uint64_t kSmallChunkCount = 256;
constexpr uint64_t kDefaultChunkSize = 1 << 16;
constexpr size_t kBatch = 4096;

// Key of a candidate under both Timer0 values: walk position, then No count.
constexpr uint64_t both_key(uint64_t index, unsigned no_count) { return index << 4 | no_count; }

// Lowers `slot` to `key` if that is smaller; true when this call lowered it.
bool lower_to(std::atomic<uint64_t>& slot, uint64_t key) {
  uint64_t current = slot.load(std::memory_order_relaxed);
  while (key < current) {
    if (slot.compare_exchange_weak(current, key, std::memory_order_relaxed)) return true;
  }
  return false;
}

struct Candidate {
  uint64_t key;
  uint32_t tid;
};

// One chunk's outcome: the both-Timer0 candidates that lowered a table slot
// when they were offered. Replayed in walk order once every earlier chunk is done.
struct ChunkResult {
  std::vector<Candidate> lowered;
  bool done = false;
};

class Walk {
 public:
  Walk(const RNGLib::Parameters& params, const WalkPlan& plan, const WalkOptions& options,
       ProgressReporter& progress)
      : params_(params),
        plan_(plan),
        limit_(std::min(options.no_count_limit, 9u)),
        requested_threads_(std::max(1u, options.threads ? options.threads : usable_cpus())),
        progress_(progress),
        both_(kTidCount),
        frequent_(kTidCount) {
    for (auto& slot : both_) slot.store(kNoKey, std::memory_order_relaxed);
    for (auto& slot : frequent_) slot.store(kNoKey, std::memory_order_relaxed);
    for (const DateTime& t : plan_.times()) {
      time_words_.push_back(time_word(t.hour, t.minute, t.second));
    }
    // A chunk size chosen by the caller applies to every chunk. Otherwise the
    // last chunks shrink with what is left, so that the threads run out of
    // work at nearly the same time.
    const uint64_t threads = requested_threads_;
    uint64_t begin = 0;
    for (uint64_t k = 0; begin < plan_.size(); ++k) {
      chunk_begins_.push_back(begin);
      const uint64_t left = plan_.size() - begin;
      uint64_t size = options.chunk_size;
      if (size == 0) {
        size = k < kSmallChunkCount
                   ? kSmallChunkSize
                   : std::clamp(left / (2 * threads), kSmallChunkSize, kDefaultChunkSize);
      }
      begin += std::min(left, size);
    }
    chunk_begins_.push_back(plan_.size());
    chunk_count_ = chunk_begins_.size() - 1;
    chunks_.resize(chunk_count_);
  }

  WalkResult run() {
    // No more threads than chunks.
    const unsigned threads = static_cast<unsigned>(
        std::min<uint64_t>(requested_threads_, std::max<uint64_t>(chunk_count_, 1)));
    // Whatever the threads need is allocated here, before they start: memory
    // they map for themselves while the others run costs every core a pause
    // (the whole process's mappings change), which measured as several
    // milliseconds of a walk that lasts a tenth of a second.
    std::vector<Scratch> scratch(threads);
    spare_lists_.reserve(chunk_count_);
    for (unsigned n = 0; n < 2 * threads; ++n) {
      spare_lists_.emplace_back().reserve(kSpareListCapacity);
    }
    WalkResult result;
    // Every thread walks, then, once all have walked, fills its share of the
    // table: making 65536 lines is a few milliseconds on one core. The first
    // thread makes room for the lines while the others start walking.
    std::latch walked(threads);
    const auto walk_then_merge = [&](unsigned part) {
      if (part == 0) reserve_lines(result.table);
      work(scratch[part]);
      walked.arrive_and_wait();
      const uint32_t begin = static_cast<uint32_t>(uint64_t{kTidCount} * part / threads);
      const uint32_t end = static_cast<uint32_t>(uint64_t{kTidCount} * (part + 1) / threads);
      merge(begin, end, result.table);
    };
    std::vector<std::thread> workers;
    workers.reserve(threads);
    for (unsigned part = 1; part < threads; ++part) workers.emplace_back(walk_then_merge, part);
    walk_then_merge(0);
    for (auto& worker : workers) worker.join();
    result.found_count = found_count_;
    return result;
  }

 private:
  // Capacity of the candidate lists made before the walk starts: enough for
  // the chunks of a walk with different Timer0 values, which lower a slot for
  // a few candidates per thousand date-times.
  static constexpr size_t kSpareListCapacity = 1024;

  // One thread's buffers.
  struct Scratch {
    std::vector<uint64_t> frequent = std::vector<uint64_t>(kBatch);
    std::vector<uint16_t> masks = std::vector<uint16_t>(kBatch);
    // Bit t set once this thread has offered a position to frequent_[t]: the
    // slot then holds one of its own earlier positions or a smaller one, and
    // this thread's positions only grow (it takes chunks in walk order), so no
    // later offer can lower it. The 8 KiB of bits stay in the nearest cache,
    // which the 512 KiB table does not.
    std::vector<uint64_t> offered = std::vector<uint64_t>(kTidCount / 64);
  };

  void work(Scratch& scratch) {
    for (;;) {
      if (finished_.load(std::memory_order_relaxed)) return;
      const uint64_t chunk = next_chunk_.fetch_add(1, std::memory_order_relaxed);
      if (chunk >= chunk_count_) return;
      std::vector<Candidate> lowered = spare_list();
      scan(chunk_begins_[chunk], chunk_begins_[chunk + 1], lowered, scratch);
      complete(chunk, std::move(lowered));
    }
  }

  // 65536 lines with room for a common line each, so that merge() fills them
  // in place without allocating.
  static void reserve_lines(ResultTable& table) {
    table.resize(kTidCount);
    for (std::string& line : table) line.reserve(kResultLineLength);
  }

  // Offers every candidate of date-times [begin, end) to the tables.
  void scan(uint64_t begin, uint64_t end, std::vector<Candidate>& lowered, Scratch& scratch) {
    // Plain pointers: through the vectors the loop below would reload their
    // data pointers after every store it makes.
    const uint64_t* const frequent = scratch.frequent.data();
    const uint16_t* const masks = scratch.masks.data();
    uint64_t* const offered = scratch.offered.data();
    const uint64_t per_day = plan_.times_per_day();
    uint64_t index = begin;
    while (index < end) {
      // After the early finish nothing past the prefix can change the result.
      if (finished_.load(std::memory_order_relaxed)) return;
      const uint64_t day = index / per_day;
      const uint64_t first_time = index % per_day;
      const uint64_t count = std::min<uint64_t>({end - index, per_day - first_time, kBatch});
      const DayMessages messages = day_messages(params_, plan_.days()[day]);
      boot_match(messages, &time_words_[first_time], count, limit_, scratch.masks.data(),
                 scratch.frequent.data());
      for (uint64_t i = 0; i < count; ++i) {
        const uint32_t tid = tid_of_state(frequent[i]);
        const uint64_t bit = uint64_t{1} << (tid % 64);
        if ((offered[tid / 64] & bit) == 0) [[unlikely]] {
          offered[tid / 64] |= bit;
          lower_to(frequent_[tid], index + i);
        }
        if (masks[i] != 0) [[unlikely]]
          offer_both(index + i, frequent[i], masks[i], lowered);
      }
      index += count;
    }
  }

  // Offers the both-Timer0 candidates of one date-time, one per bit of `mask`.
  [[gnu::noinline]] void offer_both(uint64_t position, uint64_t frequent_state, unsigned mask,
                                    std::vector<Candidate>& lowered) {
    for (; mask != 0; mask &= mask - 1) {
      const unsigned n = static_cast<unsigned>(__builtin_ctz(mask));
      const uint32_t tid = tid_of_state(RNGLib::lcg_advance(frequent_state, n));
      const uint64_t key = both_key(position, n);
      if (lower_to(both_[tid], key)) lowered.push_back({key, tid});
    }
  }

  // An empty candidate list, reusing the memory of one already replayed: fresh
  // pages are costly, and early chunks of a walk with equal Timer0 values
  // lower a slot for almost every candidate.
  std::vector<Candidate> spare_list() {
    std::lock_guard lock(replay_mutex_);
    if (spare_lists_.empty()) return {};
    std::vector<Candidate> list = std::move(spare_lists_.back());
    spare_lists_.pop_back();
    return list;
  }

  // Marks a chunk done and replays every chunk the finished prefix now covers.
  void complete(uint64_t chunk, std::vector<Candidate> lowered) {
    std::lock_guard lock(replay_mutex_);
    chunks_[chunk].lowered = std::move(lowered);
    chunks_[chunk].done = true;
    while (replayed_ < chunk_count_ && chunks_[replayed_].done && !finished_.load()) {
      replay(replayed_);
      std::vector<Candidate>& list = chunks_[replayed_].lowered;
      list.clear();
      spare_lists_.push_back(std::move(list));
      ++replayed_;
    }
  }

  // Counts the chunk's first finds in walk order and reports progress after
  // each of its date-times, as the plain walk does. Every chunk before it is
  // done, so a slot that still holds a key of this chunk holds its final value.
  void replay(uint64_t chunk) {
    auto& lowered = chunks_[chunk].lowered;
    std::sort(lowered.begin(), lowered.end(),
              [](const Candidate& a, const Candidate& b) { return a.key < b.key; });
    const uint64_t end = chunk_begins_[chunk + 1];
    uint64_t reported = chunk_begins_[chunk];  // first date-time not yet reported
    size_t i = 0;
    while (i < lowered.size()) {
      const uint64_t position = lowered[i].key >> 4;
      uint32_t finds = 0;
      for (; i < lowered.size() && (lowered[i].key >> 4) == position; ++i) {
        if (both_[lowered[i].tid].load(std::memory_order_relaxed) == lowered[i].key) ++finds;
      }
      if (finds == 0) continue;
      progress_.after_date_times(position - reported, found_count_);
      found_count_ += finds;
      reported = position + 1;
      if (found_count_ == kTidCount) {
        finish_index_.store(position);
        finished_.store(true);
        return;
      }
      progress_.after_date_time(found_count_);
    }
    progress_.after_date_times(end - reported, found_count_);
  }

  // The merged lines of TIDs [begin, end), once every chunk is done.
  void merge(uint32_t begin, uint32_t end, ResultTable& table) const {
    const uint64_t last = finished_.load() ? finish_index_.load() : kNoKey;
    char line[kMaxResultLineLength];
    for (uint32_t tid = begin; tid < end; ++tid) {
      const uint64_t both = both_[tid].load();
      const uint64_t frequent = frequent_[tid].load();
      if (both != kNoKey && (both >> 4) <= last) {
        table[tid].assign(line, write_result_line(plan_.at(both >> 4), both & 15, line));
      } else if (frequent != kNoKey && frequent <= last) {
        table[tid].assign(line, write_result_line(plan_.at(frequent), 0, line));
      } else {
        table[tid].assign(no_entry_);
      }
    }
  }

  const RNGLib::Parameters params_;
  const WalkPlan& plan_;
  const std::string no_entry_ = no_entry_line();
  const unsigned limit_;
  const unsigned requested_threads_;  // the caller's thread count, or every usable CPU
  ProgressReporter& progress_;
  std::vector<uint32_t> time_words_;
  std::vector<std::atomic<uint64_t>> both_;      // smallest both_key per TID
  std::vector<std::atomic<uint64_t>> frequent_;  // smallest position per TID (No count 0)
  std::vector<uint64_t> chunk_begins_;           // chunk k covers [begins[k], begins[k + 1])
  uint64_t chunk_count_ = 0;
  std::atomic<uint64_t> next_chunk_{0};
  std::atomic<bool> finished_{false};
  std::atomic<uint64_t> finish_index_{0};
  std::mutex replay_mutex_;
  std::vector<ChunkResult> chunks_;                  // guarded by replay_mutex_
  std::vector<std::vector<Candidate>> spare_lists_;  // guarded by replay_mutex_
  uint64_t replayed_ = 0;                            // guarded by replay_mutex_
  uint32_t found_count_ = 0;                         // guarded by replay_mutex_
};

}  // namespace

WalkPlan::WalkPlan(const DateTimeRange& range) {
  const DateTime& b = range.begin;
  const DateTime& e = range.end;
  // Times of one day: hour, minute and second each run from their begin value
  // up to their end value (a single value when begin is above end).
  auto values = [](uint32_t first, uint32_t last) { return first <= last ? last - first + 1 : 1; };
  for (uint32_t h = 0; h < values(b.hour, e.hour); ++h) {
    for (uint32_t m = 0; m < values(b.minute, e.minute); ++m) {
      for (uint32_t s = 0; s < values(b.second, e.second); ++s) {
        times_.push_back({0, 0, 0, b.hour + h, b.minute + m, b.second + s});
      }
    }
  }
  // Days: the walk's own odometer with the time fields held at single values,
  // so that every step moves to the next day exactly as a wrap of the times does.
  DateTimeRange day_range = range;
  day_range.begin.hour = day_range.end.hour = 0;
  day_range.begin.minute = day_range.end.minute = 0;
  day_range.begin.second = day_range.end.second = 0;
  DateTime day = b;
  day.hour = day.minute = day.second = 0;
  auto same_day = [](const DateTime& x, const DateTime& y) {
    return x.year == y.year && x.month == y.month && x.day == y.day;
  };
  // The stop mark falls inside the end's day, before the end's time of day.
  const auto stop = std::find_if(times_.begin(), times_.end(), [&](const DateTime& t) {
    return t.hour == e.hour && t.minute == e.minute && t.second == e.second;
  });
  const bool stops_in_day = stop != times_.end();
  // Counted first, so that the list is allocated once.
  auto walk_days = [&](auto&& visit) {
    for (DateTime current = day;;) {
      visit(current);
      if (stops_in_day && same_day(current, e)) break;
      // A walk that never meets its end stops where the odometer turns over.
      if (!advance_date_time(current, day_range)) break;
    }
  };
  size_t day_count = 0;
  walk_days([&](const DateTime&) { ++day_count; });
  days_.reserve(day_count);
  walk_days([&](const DateTime& current) { days_.push_back(current); });
  size_ = static_cast<uint64_t>(days_.size()) * times_.size();
  if (stops_in_day && same_day(days_.back(), e)) {
    size_ -= times_.size() - static_cast<uint64_t>(stop - times_.begin());
  }
}

DateTime WalkPlan::at(uint64_t index) const {
  const DateTime& day = days_[index / times_.size()];
  const DateTime& time = times_[index % times_.size()];
  return {day.year, day.month, day.day, time.hour, time.minute, time.second};
}

unsigned usable_cpus() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

WalkResult fast_walk(const RNGLib::Parameters& params, const DateTimeRange& range,
                     const WalkOptions& options, ProgressReporter& progress) {
  return fast_walk(params, WalkPlan(range), options, progress);
}

WalkResult fast_walk(const RNGLib::Parameters& params, const WalkPlan& plan,
                     const WalkOptions& options, ProgressReporter& progress) {
  Walk walk(params, plan, options, progress);
  WalkResult result = walk.run();
  progress.finish(result.found_count);
  return result;
}

}  // namespace tidlist::engine
