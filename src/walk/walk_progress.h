// Where the walk reports how far it has come and how it ended. The front end
// gives the walk an implementation (the terminal's live line or the pipe's
// progress lines); the walk makes every call from one thread at a time, in
// walk order.
#ifndef TIDLIST_WALK_WALK_PROGRESS_H_
#define TIDLIST_WALK_WALK_PROGRESS_H_

#include <cstdint>

namespace tidlist {

class WalkProgress {
 public:
  // `count` consecutive date-times were visited and after each of them the
  // found count was `found_count` (< 65536).
  virtual void after_date_times(uint64_t count, uint32_t found_count) = 0;

  // One date-time visited; the found count after it.
  void after_date_time(uint32_t found_count) { after_date_times(1, found_count); }

  // The walk is over with `found_count` TIDs found under both Timer0 values.
  virtual void finish(uint32_t found_count) = 0;

 protected:
  ~WalkProgress() = default;
};

}  // namespace tidlist

#endif  // TIDLIST_WALK_WALK_PROGRESS_H_
