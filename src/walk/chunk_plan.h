// How one multi-core walk is cut into chunks, and how many threads take them.
//
// A chunk is a run of consecutive walk positions; the chunks cover positions
// [0, date_times) in order without gaps. Threads take chunks in that order, so
// the plan also fixes the order of the replay. A plain value: built once
// before the walk, read by every thread, copied and compared freely.
#ifndef TIDLIST_WALK_CHUNK_PLAN_H_
#define TIDLIST_WALK_CHUNK_PLAN_H_

#include <cstdint>
#include <vector>

namespace tidlist::walk {

class ChunkPlan {
 public:
  // The default layout: the first chunks are small, so that a walk that
  // finishes early (equal Timer0 values find every TID within a few hundred
  // thousand date-times) does not make every thread walk far past its end;
  // later ones are large, to keep the per-chunk bookkeeping small, and the last
  // ones shrink with what is left, so that the threads run out of work at
  // nearly the same time.
  static constexpr uint64_t kSmallChunkSize = 2048;
  static constexpr uint64_t kSmallChunkCount = 256;
  static constexpr uint64_t kLargeChunkSize = 1 << 16;

  // Plans a walk of `date_times` positions for `threads` threads (0 counts as
  // 1). `chunk_size` > 0 gives every chunk that size (the last one takes what
  // is left); 0 chooses the default layout.
  ChunkPlan(uint64_t date_times, unsigned threads, uint64_t chunk_size);

  uint64_t date_times() const { return begins_.back(); }
  uint64_t chunk_count() const { return begins_.size() - 1; }
  // Chunk `chunk` (< chunk_count()) covers positions [begin(chunk), end(chunk)).
  uint64_t begin(uint64_t chunk) const { return begins_[chunk]; }
  uint64_t end(uint64_t chunk) const { return begins_[chunk + 1]; }
  uint64_t size(uint64_t chunk) const { return end(chunk) - begin(chunk); }
  // The threads asked for, but no more than there are chunks; at least 1.
  unsigned threads() const { return threads_; }

  friend bool operator==(const ChunkPlan&, const ChunkPlan&) = default;

 private:
  std::vector<uint64_t> begins_;  // chunk k covers [begins_[k], begins_[k + 1])
  unsigned threads_ = 1;
};

}  // namespace tidlist::walk

#endif  // TIDLIST_WALK_CHUNK_PLAN_H_
