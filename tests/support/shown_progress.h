// A walk's progress shown as the program shows it (a ProgressDisplay on
// standard output), with the date-times the walk reported counted. Free of
// GoogleTest, so benchmarks may use it.
#ifndef TIDLIST_TESTS_SUPPORT_SHOWN_PROGRESS_H_
#define TIDLIST_TESTS_SUPPORT_SHOWN_PROGRESS_H_

#include <cstdint>

#include "src/console/progress_display.h"
#include "src/walk/progress_sink.h"

namespace tidlist::test_support {

class ShownProgress {
 public:
  // `total_date_times` as for ProgressDisplay.
  explicit ShownProgress(uint64_t total_date_times) : display_(total_date_times) {}
  ShownProgress(const ShownProgress&) = delete;
  ShownProgress& operator=(const ShownProgress&) = delete;

  // What the walk reports to.
  ProgressSink& sink() { return sink_; }

  // The date-times reported so far.
  uint64_t visited() const { return visited_; }

  void after_date_times(uint64_t count, uint32_t found_count) {
    visited_ += count;
    display_.after_date_times(count, found_count);
  }
  void finish(uint32_t found_count) { display_.finish(found_count); }

 private:
  ProgressDisplay display_;
  uint64_t visited_ = 0;
  ProgressSink sink_{*this};
};

}  // namespace tidlist::test_support

#endif  // TIDLIST_TESTS_SUPPORT_SHOWN_PROGRESS_H_
