// The ordered replay of one multi-core walk's chunks.
//
// Threads finish chunks in any order. Once every chunk before a finished one
// is done too, the replay goes through it in walk order as the plain walk
// would: it counts the TIDs first found under both Timer0 values, reports the
// found count to the progress after every date-time, and marks the early
// finish at the date-time that finds the last TID. A chunk done after that is
// never replayed, since the plain walk visits nothing past that date-time.
//
// Thread-safe: spare_list(), complete() and finished() may be called from any
// thread; every call into the progress is made under one lock, in walk order.
// The progress never writes to a terminal under it: its live line goes to its
// own writer thread, so no walk thread waits for the console.
// The chunk plan, the slots and the progress must outlive the replay.
#ifndef TIDLIST_WALK_ORDERED_REPLAY_H_
#define TIDLIST_WALK_ORDERED_REPLAY_H_

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "src/walk/chunk_plan.h"
#include "src/walk/progress_sink.h"
#include "src/walk/walk_slots.h"

namespace tidlist::walk {

class OrderedReplay {
 public:
  // `both` holds the smallest key offered per TID; every chunk's candidates
  // are offered to it before the chunk completes. Allocates the candidate
  // lists for the chunks of `chunks`' threads up front: memory that threads
  // map for themselves while others run costs every core a pause.
  OrderedReplay(const ChunkPlan& chunks, const SmallestPerTid<BothKey>& both,
                ProgressSink& progress);

  // An empty list for a chunk's candidates, reusing the memory of one already
  // replayed: fresh pages are costly, and early chunks of a walk with equal
  // Timer0 values lower a slot for almost every candidate.
  std::vector<Candidate> spare_list();

  // Chunk `chunk` is walked (or was given up after the early finish), and
  // `lowered` holds its candidates that lowered their slot when offered.
  // Replays every chunk that the done prefix of the walk now covers.
  void complete(uint64_t chunk, std::vector<Candidate> lowered);

  // True once the early finish has been replayed: nothing walked after it can
  // change the result.
  bool finished() const { return finished_.load(std::memory_order_relaxed); }

  // Read once every complete() has returned, on a thread synchronized with them:
  // the found count after the last replayed date-time, and the last position
  // whose finds count (the finishing one, or kNoPosition if none).
  uint32_t found_count() const { return found_count_; }
  uint64_t last_position() const { return finished() ? finish_position_ : kNoPosition; }

 private:
  struct ChunkResult {
    std::vector<Candidate> lowered;
    bool done = false;
  };

  void replay(uint64_t chunk);

  const ChunkPlan& chunks_;
  const SmallestPerTid<BothKey>& both_;
  ProgressSink& progress_;
  std::atomic<bool> finished_{false};
  std::mutex mutex_;
  std::vector<ChunkResult> results_;                 // guarded by mutex_
  std::vector<std::vector<Candidate>> spare_lists_;  // guarded by mutex_
  uint64_t replayed_ = 0;                            // guarded by mutex_: chunks replayed
  uint32_t found_count_ = 0;                         // guarded by mutex_
  uint64_t finish_position_ = 0;                     // guarded by mutex_
};

}  // namespace tidlist::walk

#endif  // TIDLIST_WALK_ORDERED_REPLAY_H_
