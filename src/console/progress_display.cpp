/*
 * Shows the progress of one walk, either as repeated lines or as one live line redrawn in place.
 * ProgressDisplay counts the visited date-times, takes work time from RunningTime, formats a
 * snapshot with live_progress_line() and hands the text to LiveLineWriter, whose thread does the
 * slow writing. The queue and the two flags between the caller and that thread are shared under
 * one mutex. finish() comes last: it drains the writer before it writes the closing lines itself,
 * so the two threads' output cannot mix.
 */
#include "src/console/progress_display.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <system_error>
#include <utility>

#include "src/platform/terminal.h"
#include "src/text/texts.h"

namespace tidlist {
namespace {

// Date-times between two looks at the clock on a terminal.
constexpr uint64_t kClockCheckInterval = 4096;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

}  // namespace

std::string live_progress_line(const ProgressSnapshot& snapshot) {
  // Guards both divisions: without elapsed time the rate would be infinite, and without visited
  // date-times it would be 0 and the time left infinite.
  const bool timed = snapshot.elapsed_seconds > 0 && snapshot.visited > 0;
  const double rate = timed ? static_cast<double>(snapshot.visited) / snapshot.elapsed_seconds : 0;
  // The cap keeps llround() within the range of long long, beyond which its result is unspecified.
  const std::string rate_text = timed ? texts::grouped_digits(static_cast<unsigned long long>(
                                            std::llround(std::min(rate, 1e18))))
                                      : "-";
  if (snapshot.total == 0) {
    return texts::live_progress_unknown_total(snapshot.found_count,
                                              texts::grouped_digits(snapshot.visited), rate_text);
  }
  // Capped so that a walk visiting more than the announced total shows 100% and the subtraction
  // for the time left cannot wrap below zero.
  const uint64_t done = snapshot.visited < snapshot.total ? snapshot.visited : snapshot.total;
  // Rounded down, so 100.0% shows only once the walk is through.
  const double percent =
      std::floor(1000.0 * static_cast<double>(done) / static_cast<double>(snapshot.total)) / 10;
  const std::string left =
      timed ? texts::time_left_text(static_cast<double>(snapshot.total - done) / rate) : "--:--:--";
  return texts::live_progress(snapshot.found_count, percent, rate_text, left);
}

LiveLineWriter::LiveLineWriter(ProgressOutput output) : output_(output) {
  try {
    // Started in the body rather than the initializer list, when the mutex, queue and flags that
    // run() uses at once are already constructed.
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    // No thread: draw() writes at once instead.
  }
}

LiveLineWriter::~LiveLineWriter() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex: otherwise the thread could test its condition, miss the flag and the
    // notification, then sleep on while join() waits for it.
    ending_ = true;
  }
  work_.notify_one();
  thread_.join();
}

void LiveLineWriter::draw(std::string text) {
  if (!thread_.joinable()) {
    output_.write(text);
    output_.flush();
    return;
  }
  {
    std::lock_guard lock(mutex_);
    if (waiting_.size() < kWaitingRedraws) {
      waiting_.push_back(std::move(text));
    } else {
      waiting_.back() = std::move(text);
    }
  }
  work_.notify_one();
}

void LiveLineWriter::drain() {
  if (!thread_.joinable()) return;
  std::unique_lock lock(mutex_);
  // An empty queue is not enough: run() takes a text off the queue before writing it, and writing_
  // covers that gap.
  idle_.wait(lock, [this] { return waiting_.empty() && !writing_; });
}

void LiveLineWriter::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    work_.wait(lock, [this] { return ending_ || !waiting_.empty(); });
    if (ending_) return;
    const std::string text = std::move(waiting_.front());
    waiting_.pop_front();
    writing_ = true;
    // The console is written without the lock, so draw() never waits for it.
    lock.unlock();
    output_.write(text);
    output_.flush();
    lock.lock();
    writing_ = false;
    if (waiting_.empty()) idle_.notify_all();
  }
}

RunningTime::RunningTime(Clock::time_point start, uint64_t continues)
    : last_reading_(start), continues_(continues) {}

RunningTime::Clock::duration RunningTime::reading(Clock::time_point now, uint64_t continues) {
  if (continues != continues_) {
    continues_ = continues;
    // Takes back the interval before the stop too. With readings at 0 s, 1 s and 61 s and a
    // continue seen at the last, the counted 1 s drops to 0 and the 60 s are never added. Clearing
    // last_interval_ keeps a second continue straight after from subtracting it again.
    counted_ -= last_interval_;
    last_interval_ = {};
  } else {
    last_interval_ = now - last_reading_;
    counted_ += last_interval_;
  }
  last_reading_ = now;
  return counted_;
}

ProgressDisplay::ProgressDisplay(uint64_t total_date_times, ProgressClock clock,
                                 ProgressOutput output)
    : total_(total_date_times),
      output_(output),
      live_(output.live),
      clock_(clock),
      running_(clock.now(), clock.continue_count()) {
  if (live_) writer_ = std::make_unique<LiveLineWriter>(output_);
}

void ProgressDisplay::after_date_times(uint64_t count, uint32_t found_count) {
  visited_ += count;
  if (!live_) {
    write_repeated_progress_lines(count, found_count);
    return;
  }
  if (visited_ < next_clock_check_) return;
  next_clock_check_ = visited_ + kClockCheckInterval;
  const Clock::time_point now = clock_.now();
  if (drawn_ && now - last_draw_ < kRedrawInterval) {
    // Read even without a redraw: a stop discards up to two intervals, so short intervals keep the
    // lost work time small.
    running_.reading(now, clock_.continue_count());
    return;
  }
  draw_live_line(found_count, now);
}

void ProgressDisplay::finish(uint32_t found_count) {
  if (live_) {
    draw_live_line(found_count, clock_.now());
    writer_->drain();
  }
  output_.write("\n");
  output_.write(texts::closing_lines(found_count));
  output_.flush();
}

void ProgressDisplay::write_repeated_progress_lines(uint64_t count, uint32_t found_count) {
  // Zero is a multiple of 10000 as well, so the line is also written for date-times before the
  // first find.
  if (found_count % 10000 != 0 || count == 0) return;
  // The same line repeats for every such date-time; write many at once.
  const std::string line = texts::progress_line(found_count);
  const size_t length = line.size();
  constexpr uint64_t kLinesPerWrite = 4096;
  std::string lines_at_once;
  // The buffer holds no more lines than needed. A count of 10000 goes out as writes of 4096, 4096
  // and 1808 lines, the last one a prefix of the buffer.
  for (uint64_t i = 0; i < kLinesPerWrite && i < count; ++i) lines_at_once.append(line);
  while (count > 0) {
    const uint64_t lines = count < kLinesPerWrite ? count : kLinesPerWrite;
    output_.write(std::string_view(lines_at_once).substr(0, lines * length));
    count -= lines;
  }
}

void ProgressDisplay::draw_live_line(uint32_t found_count, Clock::time_point now) {
  const std::chrono::duration<double> elapsed = running_.reading(now, clock_.continue_count());
  const std::string line = live_progress_line({found_count, visited_, total_, elapsed.count()});
  // A shorter line than the last one is padded so no old characters remain.
  std::string text = "\r" + line;
  if (line.size() < last_line_length_) text.append(last_line_length_ - line.size(), ' ');
  last_line_length_ = line.size();
  writer_->draw(std::move(text));
  last_draw_ = now;
  drawn_ = true;
}

}  // namespace tidlist
