// Progress of one ID list walk and its closing lines.
//
// The walk reports the found count after every date-time it visits. On a pipe
// or file this prints "進捗 %u\r" after each date-time whose count is a
// multiple of 10000, as the tool always has; finish() prints the closing lines.
#ifndef TIDLIST_PROGRESS_H_
#define TIDLIST_PROGRESS_H_

#include <cstdint>

namespace tidlist {

class ProgressReporter {
 public:
  // `total_date_times` is the number of date-times the walk would visit
  // without an early finish (0 when unknown).
  explicit ProgressReporter(uint64_t total_date_times);

  // `count` consecutive date-times were visited and after each of them the
  // found count was `found_count` (< 65536).
  void after_date_times(uint64_t count, uint32_t found_count);

  // One date-time visited; the found count after it.
  void after_date_time(uint32_t found_count) { after_date_times(1, found_count); }

  // The closing lines: a line end, then the share of TIDs found under both Timer0 values.
  void finish(uint32_t found_count);

  uint64_t visited() const { return visited_; }

 private:
  uint64_t total_;
  uint64_t visited_ = 0;
};

}  // namespace tidlist

#endif  // TIDLIST_PROGRESS_H_
