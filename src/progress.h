// Progress of one ID list walk and its closing lines.
//
// The walk reports the found count after every date-time it visits. On a pipe
// or file this prints "進捗 %u\r" after each date-time whose count is a
// multiple of 10000, as the tool always has. On a terminal it instead keeps one
// live line up to date (found count, share of the walk done, rate and time
// left), redrawn in place at most ten times a second. finish() prints the
// closing lines in both cases.
#ifndef TIDLIST_PROGRESS_H_
#define TIDLIST_PROGRESS_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tidlist {

// What the live progress line shows.
struct ProgressSnapshot {
  uint32_t found_count = 0;
  uint64_t visited = 0;        // date-times visited so far
  uint64_t total = 0;          // date-times of the whole walk, 0 when unknown
  double elapsed_seconds = 0;  // since the walk began
};

// The live progress line for `snapshot` as CP932 text without line end, e.g.
// "進捗 1234   50.0%  3,000,000件/秒  残り 0:00:09". The rate and time left show
// as dashes until some time has passed.
std::string live_progress_line(const ProgressSnapshot& snapshot);

// "h:mm:ss" for a number of seconds (rounded up), "--:--:--" when it is not
// finite or negative.
std::string format_time_left(double seconds);

// Reports one walk. Not thread-safe: one thread makes all calls.
class ProgressReporter {
 public:
  // `total_date_times` is the number of date-times the walk would visit
  // without an early finish (0 when unknown). Whether the live display is used
  // is decided here, from whether standard output is a terminal.
  explicit ProgressReporter(uint64_t total_date_times);

  // `count` consecutive date-times were visited and after each of them the
  // found count was `found_count` (< 65536).
  void after_date_times(uint64_t count, uint32_t found_count);

  // One date-time visited; the found count after it.
  void after_date_time(uint32_t found_count) { after_date_times(1, found_count); }

  // The closing lines: a line end, then the share of TIDs found under both
  // Timer0 values. On a terminal the live line is drawn once more first.
  void finish(uint32_t found_count);

  uint64_t visited() const { return visited_; }

 private:
  using Clock = std::chrono::steady_clock;

  void write_repeated_progress_lines(uint64_t count, uint32_t found_count);
  void draw_live_line(uint32_t found_count, Clock::time_point now);

  uint64_t total_;
  uint64_t visited_ = 0;
  bool live_;
  Clock::time_point start_;
  Clock::time_point last_draw_;
  bool drawn_ = false;
  // The clock is read only once this many date-times have been visited, so the
  // per-date-time calls of a plain walk stay cheap.
  uint64_t next_clock_check_ = 0;
  std::size_t last_line_length_ = 0;
};

}  // namespace tidlist

#endif  // TIDLIST_PROGRESS_H_
