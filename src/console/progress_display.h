// What the user sees of one ID list walk: its progress and its closing lines.
//
// The walk reports the found count after every date-time it visits, through a
// ProgressSink (src/walk/progress_sink.h) made of a ProgressDisplay. On a pipe
// or file this prints "進捗 %u\r" after each date-time whose count is a
// multiple of 10000, as the tool always has. On a terminal it instead keeps one
// live line up to date (found count, share of the walk done, rate and time
// left), redrawn in place at most ten times a second, by a writer thread of
// its own (LiveLineWriter): the walk's threads report under the replay's lock
// and never wait for the console. finish() prints the closing lines on either.
#ifndef TIDLIST_CONSOLE_PROGRESS_DISPLAY_H_
#define TIDLIST_CONSOLE_PROGRESS_DISPLAY_H_

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "src/platform/interrupt.h"
#include "src/platform/terminal.h"

namespace tidlist {

// What the live progress line shows.
struct ProgressSnapshot {
  uint32_t found_count = 0;
  uint64_t visited = 0;        // date-times visited so far
  uint64_t total = 0;          // date-times of the whole walk, 0 when unknown
  double elapsed_seconds = 0;  // of work since the walk began
};

// The live progress line for `snapshot` as CP932 text without line end, e.g.
// "進捗 1234   50.0%  3,000,000件/秒  残り 0:00:09". The rate and time left show
// as dashes until some time has passed.
std::string live_progress_line(const ProgressSnapshot& snapshot);

// The time a walk has worked, from clock readings taken now and then: the
// time since the start, less the stretches in which the process was stopped
// (Ctrl-Z or SIGSTOP) and then continued. Each reading carries the count of
// continues so far (continue_count()). An interval between two readings in
// which that count moved is not counted, nor the interval before it: the count
// is raised by a handler that may run in another thread just after the process
// goes on, so the stop may lie in either. A stop therefore costs at most two
// intervals of work time and never counts as work. A value type.
class RunningTime {
 public:
  using Clock = std::chrono::steady_clock;

  RunningTime(Clock::time_point start, uint64_t continues);

  // Takes the reading `now` (never before the last one) with `continues`
  // continues so far; returns the work time up to `now`.
  Clock::duration reading(Clock::time_point now, uint64_t continues);

 private:
  Clock::time_point last_reading_;
  uint64_t continues_;
  Clock::duration counted_{};
  Clock::duration last_interval_{};  // what the last reading added to counted_
};

// Where a display reads the time and the count of continues; tests give
// their own.
struct ProgressClock {
  std::chrono::steady_clock::time_point (*now)() = [] { return std::chrono::steady_clock::now(); };
  uint64_t (*continue_count)() = [] { return tidlist::continue_count(); };
};

// Where a display writes, and whether it keeps the live line; tests give
// their own.
struct ProgressOutput {
  bool live = terminal::is_terminal();
  void (*write)(std::string_view text) = [](std::string_view text) { terminal::write(text); };
  void (*flush)() = [] { terminal::flush(); };
};

// Writes the redraws of the live line on a thread of its own, so that whoever
// hands one in never waits for the console, which can hold its output for as
// long as the user likes (a selection in a Windows console window, Ctrl-S at a
// terminal). Redraws are written in order; while the console holds the writer
// up, up to kWaitingRedraws wait, and each one past that replaces the newest
// waiting one, so memory stays bounded and the latest state is drawn once the
// console goes on. When its thread cannot be started, draw() writes at once.
// draw() may be called from any thread; drain() and the destructor from the
// one that made the writer.
class LiveLineWriter {
 public:
  static constexpr std::size_t kWaitingRedraws = 64;

  explicit LiveLineWriter(ProgressOutput output);
  // Ends the thread once the redraw being written is out; waiting ones are
  // dropped.
  ~LiveLineWriter();
  LiveLineWriter(const LiveLineWriter&) = delete;
  LiveLineWriter& operator=(const LiveLineWriter&) = delete;

  // Hands in one redraw (written, then flushed); returns without waiting for
  // the console.
  void draw(std::string text);

  // Returns once every redraw handed in has been written.
  void drain();

 private:
  void run();

  ProgressOutput output_;
  std::mutex mutex_;
  std::condition_variable work_;     // the thread waits for a redraw or the end
  std::condition_variable idle_;     // drain() waits for the thread to be idle
  std::deque<std::string> waiting_;  // guarded by mutex_
  bool writing_ = false;             // guarded by mutex_
  bool ending_ = false;              // guarded by mutex_
  std::thread thread_;               // not joinable when it could not be started
};

// Reports one walk. Not thread-safe: one thread at a time makes the calls.
class ProgressDisplay {
 public:
  // `total_date_times` is the number of date-times the walk would visit
  // without an early finish (0 when unknown). Whether the live display is used
  // is decided here, from `output` (by default: whether standard output is a
  // terminal). The rate and time left on that display count only the time the
  // walk was running.
  explicit ProgressDisplay(uint64_t total_date_times, ProgressClock clock = {},
                           ProgressOutput output = {});

  // `count` consecutive date-times were visited and after each of them the
  // found count was `found_count` (< 65536).
  void after_date_times(uint64_t count, uint32_t found_count);

  // One date-time visited; the found count after it.
  void after_date_time(uint32_t found_count) { after_date_times(1, found_count); }

  // The closing lines: a line end, then the share of TIDs found under both
  // Timer0 values. On a terminal the live line is drawn once more first, and
  // every redraw is out before the closing lines.
  void finish(uint32_t found_count);

 private:
  using Clock = std::chrono::steady_clock;

  void write_repeated_progress_lines(uint64_t count, uint32_t found_count);
  void draw_live_line(uint32_t found_count, Clock::time_point now);

  uint64_t total_;
  uint64_t visited_ = 0;
  ProgressOutput output_;
  bool live_;
  std::unique_ptr<LiveLineWriter> writer_;  // on the live display only
  ProgressClock clock_;
  RunningTime running_;
  Clock::time_point last_draw_;
  bool drawn_ = false;
  // The clock is read only once this many date-times have been visited, so the
  // per-date-time calls of a plain walk stay cheap.
  uint64_t next_clock_check_ = 0;
  std::size_t last_line_length_ = 0;
};

}  // namespace tidlist

#endif  // TIDLIST_CONSOLE_PROGRESS_DISPLAY_H_
