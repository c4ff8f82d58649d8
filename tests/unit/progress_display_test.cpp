#include "src/console/progress_display.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <future>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "src/platform/interrupt.h"
#include "src/text/texts.h"
#include "src/walk/chunk_plan.h"
#include "src/walk/fast_walk.h"
#include "src/walk/walk_execution.h"
#include "tests/support/child_process.h"
#include "tests/support/parameters.h"
#include "tests/support/shown_progress.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/text.h"
#include "tests/support/walk_output.h"

namespace {

using std::chrono::milliseconds;
using tidlist::ProgressClock;
using tidlist::ProgressDisplay;
using tidlist::ProgressSnapshot;
using tidlist::RunningTime;
using tidlist::test_support::closing_lines;
using tidlist::test_support::progress_line;
using tidlist::test_support::repeated;
using tidlist::test_support::run_in_child;
using tidlist::test_support::utf8_to_cp932;

// One report: `count` date-times with found count `found`.
using Report = std::pair<uint64_t, uint32_t>;

struct PipeCase {
  const char* name;
  std::vector<Report> reports;
  uint32_t final_count;
  std::string expected;
};

TEST(ProgressPipeTest, WritesTheLinesOfEveryMultipleOfTenThousand) {
  const PipeCase cases[] = {
      {"nothing visited", {}, 0, closing_lines(0)},
      {"count 0 after every date-time",
       {{1, 0}, {1, 0}, {1, 0}},
       0,
       repeated(progress_line(0), 3) + closing_lines(0)},
      {"counts between multiples print nothing",
       {{1, 1}, {4, 9999}, {2, 10001}, {1, 65535}},
       65535,
       closing_lines(65535)},
      {"runs of a multiple repeat the line",
       {{5, 10000}, {2, 10001}, {0, 20000}, {1, 20000}, {3, 60000}},
       65536,
       repeated(progress_line(10000), 5) + progress_line(20000) +
           repeated(progress_line(60000), 3) + closing_lines(65536)},
      {"a run longer than one written block",
       {{4096 * 3 + 7, 0}, {1, 30000}},
       40000,
       repeated(progress_line(0), 4096 * 3 + 7) + progress_line(30000) + closing_lines(40000)},
  };
  for (const PipeCase& c : cases) {
    const auto result = run_in_child(false, "C.UTF-8", [&c] {
      ProgressDisplay reporter(1000);
      for (const Report& report : c.reports) {
        if (report.first == 1) {
          reporter.after_date_time(report.second);
        } else {
          reporter.after_date_times(report.first, report.second);
        }
      }
      reporter.finish(c.final_count);
    });
    ASSERT_TRUE(result.exited_with(0)) << c.name;
    EXPECT_EQ(result.output, c.expected) << c.name;
  }
}

TEST(ProgressPipeTest, ABigRunGivesOneLinePerDateTime) {
  constexpr uint64_t kDateTimes = 2'000'003;
  const auto result = run_in_child(false, "C", [] {
    tidlist::test_support::ShownProgress progress(0);
    progress.sink().after_date_times(kDateTimes, 50000);
    if (progress.visited() != kDateTimes) _exit(3);
    progress.sink().finish(50000);
  });
  ASSERT_TRUE(result.exited_with(0));
  const std::string line = progress_line(50000);
  const std::string closing = closing_lines(50000);
  ASSERT_EQ(result.output.size(), line.size() * kDateTimes + closing.size());
  EXPECT_EQ(result.output, repeated(line, kDateTimes) + closing);
}

// A sink passes on each date-time reported, one at a time or many at once,
// whatever the found count and past 2^32; a report of none adds nothing.
TEST(ProgressSinkTest, PassesOnEveryDateTimeReported) {
  struct Report {
    uint64_t count;  // 1: after_date_time(), else after_date_times()
    uint32_t found_count;
    uint64_t visited;  // after it
  };
  const Report reports[] = {
      {0, 1, 0},
      {1, 1, 1},
      {1, 10000, 2},
      {5'000'000'000ULL, 3, 5'000'000'002ULL},
      {1, 3, 5'000'000'003ULL},
      {7, 65535, 5'000'000'010ULL},
  };
  std::vector<uint64_t> visited;
  const std::string printed = tidlist::test_support::capture_stdout([&] {
    tidlist::test_support::ShownProgress progress(0);
    for (const Report& report : reports) {
      if (report.count == 1) {
        progress.sink().after_date_time(report.found_count);
      } else {
        progress.sink().after_date_times(report.count, report.found_count);
      }
      visited.push_back(progress.visited());
    }
  });
  ASSERT_EQ(visited.size(), std::size(reports));
  for (size_t i = 0; i < visited.size(); ++i) EXPECT_EQ(visited[i], reports[i].visited) << i;
  // On a file only the date-time whose count is a multiple of 10000 printed a line.
  EXPECT_EQ(printed, progress_line(10000));
}

TEST(LiveProgressLineTest, ShowsShareRateAndTimeLeft) {
  struct Case {
    ProgressSnapshot snapshot;
    std::string expected;
  };
  const Case cases[] = {
      {{1234, 0, 100, 0}, "進捗 1234    0.0%  -件/秒  残り --:--:--"},
      {{5, 50, 100, 10}, "進捗 5   50.0%  5件/秒  残り 0:00:10"},
      // 99.96% is not yet 100%; the four date-times left take under a second.
      {{7, 9996, 10000, 1}, "進捗 7   99.9%  9,996件/秒  残り 0:00:01"},
      {{7, 1000, 1000, 0.5}, "進捗 7  100.0%  2,000件/秒  残り 0:00:00"},
      {{7, 1200, 1000, 1}, "進捗 7  100.0%  1,200件/秒  残り 0:00:00"},
      // Sixty seconds a minute over the whole century, a thousand a second.
      {{65535, 1000, 3153599999ULL, 1}, "進捗 65535    0.0%  1,000件/秒  残り 875:59:59"},
      // The length of the walk unknown: the number visited instead.
      {{7, 123456, 0, 2}, "進捗 7  123,456件  61,728件/秒"},
      {{0, 0, 0, 0}, "進捗 0  0件  -件/秒"},
      {{9, 999, 0, 1}, "進捗 9  999件  999件/秒"},
      {{9, 123456789012ULL, 0, 1}, "進捗 9  123,456,789,012件  123,456,789,012件/秒"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tidlist::live_progress_line(c.snapshot), utf8_to_cp932(c.expected)) << c.expected;
  }
}

TEST(FormatTimeLeftTest, RoundsUpToWholeSeconds) {
  struct Case {
    double seconds;
    const char* expected;
  };
  const Case cases[] = {
      {0, "0:00:00"},
      {0.01, "0:00:01"},
      {59.2, "0:01:00"},
      {3599, "0:59:59"},
      {3600, "1:00:00"},
      {360000, "100:00:00"},
      {-1, "--:--:--"},
      {std::numeric_limits<double>::infinity(), "--:--:--"},
      {std::nan(""), "--:--:--"},
  };
  for (const Case& c : cases) EXPECT_EQ(tidlist::texts::time_left_text(c.seconds), c.expected);
}

// Splits terminal output at the carriage returns that start each redraw.
std::vector<std::string> redraws(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start < text.size()) {
    size_t next = text.find('\r', start + 1);
    if (next == std::string::npos) next = text.size();
    parts.push_back(text.substr(start, next - start));
    start = next;
  }
  return parts;
}

TEST(ProgressTerminalTest, DrawsALiveLineAndItsLastStateBeforeTheClosingLines) {
  const auto result = run_in_child(true, "C.UTF-8", [] {
    ProgressDisplay reporter(1000);
    reporter.after_date_times(400, 3);  // the first report is drawn at once
    reporter.after_date_times(600, 10000);
    reporter.finish(10000);
  });
  ASSERT_TRUE(result.exited_with(0));
  const std::string closing = "\n要件を満たした割合 10000 / 65536\n\n";
  ASSERT_GT(result.output.size(), closing.size());
  ASSERT_EQ(result.output.substr(result.output.size() - closing.size()), closing);
  const auto parts = redraws(result.output.substr(0, result.output.size() - closing.size()));
  ASSERT_EQ(parts.size(), 2u) << result.output;
  EXPECT_EQ(parts[0].rfind("\r進捗 3   40.0%  ", 0), 0u) << parts[0];
  EXPECT_EQ(parts[1].rfind("\r進捗 10000  100.0%  ", 0), 0u) << parts[1];
  EXPECT_NE(parts[1].find("残り 0:00:00"), std::string::npos) << parts[1];
  // No line of the plain progress format on a terminal.
  EXPECT_EQ(result.output.find("進捗 10000\r"), std::string::npos);
}

TEST(ProgressTerminalTest, UnknownLengthStillShowsCountAndVisited) {
  // A Shift-JIS terminal: the bytes as written.
  const auto result = run_in_child(true, "ja_JP.SJIS", [] {
    ProgressDisplay reporter(0);
    reporter.after_date_time(0);
    reporter.finish(0);
  });
  ASSERT_TRUE(result.exited_with(0));
  const std::string first = utf8_to_cp932("\r進捗 0  1件  ");
  EXPECT_EQ(result.output.rfind(first, 0), 0u);
  EXPECT_EQ(result.output.substr(result.output.size() - closing_lines(0).size()), closing_lines(0));
}

// One clock reading: the time since the start and the count of continues.
struct Reading {
  milliseconds at;
  uint64_t continues;
};

// A reading every 100 ms from `from` up to and including `to`.
std::vector<Reading> every_tenth(milliseconds from, milliseconds to, uint64_t continues) {
  std::vector<Reading> readings;
  for (milliseconds at = from; at <= to; at += milliseconds(100))
    readings.push_back({at, continues});
  return readings;
}

std::vector<Reading> joined(std::initializer_list<std::vector<Reading>> parts) {
  std::vector<Reading> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(RunningTimeTest, CountsOnlyTheTimeBetweenStops) {
  struct Case {
    const char* name;
    uint64_t continues_at_start;
    std::vector<Reading> readings;
    milliseconds expected;
  };
  const Case cases[] = {
      {"no stop", 0, every_tenth(milliseconds(100), milliseconds(3000), 0), milliseconds(3000)},
      {"readings far apart",
       0,
       {{milliseconds(2500), 0}, {milliseconds(9000), 0}},
       milliseconds(9000)},
      {"continues before the walk began", 7, every_tenth(milliseconds(100), milliseconds(1000), 7),
       milliseconds(1000)},
      // Stopped for 99 s after the reading at 1 s: the interval of the stop and
      // the one before it are not counted.
      {"one stop", 0,
       joined({every_tenth(milliseconds(100), milliseconds(1000), 0),
               every_tenth(milliseconds(100000), milliseconds(101000), 1)}),
       milliseconds(1900)},
      // The continue counted only after the next reading had been taken.
      {"a continue seen one reading late", 0,
       joined({every_tenth(milliseconds(100), milliseconds(1000), 0),
               {{milliseconds(100000), 0}},
               every_tenth(milliseconds(100100), milliseconds(101000), 1)}),
       milliseconds(1900)},
      {"two stops, one continued twice", 0,
       joined({every_tenth(milliseconds(100), milliseconds(1000), 0),
               every_tenth(milliseconds(50000), milliseconds(51000), 2),
               every_tenth(milliseconds(80000), milliseconds(81000), 3)}),
       milliseconds(2800)},
  };
  for (const Case& c : cases) {
    const RunningTime::Clock::time_point start{};
    RunningTime running(start, c.continues_at_start);
    RunningTime::Clock::duration last{};
    for (const Reading& reading : c.readings) {
      last = running.reading(start + reading.at, reading.continues);
    }
    EXPECT_EQ(std::chrono::duration_cast<milliseconds>(last), c.expected) << c.name;
  }
}

// The clock a reporter reads in the tests below, set by the test.
std::chrono::steady_clock::time_point fake_now;
uint64_t fake_continues = 0;

ProgressClock fake_clock() {
  ProgressClock clock;
  clock.now = [] { return fake_now; };
  clock.continue_count = [] { return fake_continues; };
  return clock;
}

// On a terminal, a reporter on `clock` sees 5000 date-times every 100 ms for
// one second, then `stop()` (after which the clock's continue count has
// moved) and a clock 1000 s on, then the same pace again.
void walk_with_a_stop(ProgressClock clock, void (*stop)()) {
  ProgressDisplay reporter(100000, clock);
  for (int step = 0; step < 10; ++step) {
    fake_now = std::chrono::steady_clock::time_point{} + milliseconds(100 * step);
    reporter.after_date_times(5000, 1);
  }
  stop();
  for (int step = 0; step < 10; ++step) {
    fake_now = std::chrono::steady_clock::time_point{} + milliseconds(1000000 + 100 * step);
    reporter.after_date_times(5000, 2);
  }
  reporter.finish(2);
}

// The live lines of walk_with_a_stop() when the stop is left out of the work time.
void expect_the_stop_left_out(const tidlist::test_support::ChildResult& result) {
  ASSERT_TRUE(result.exited_with(0)) << "status " << result.status;
  const auto parts = redraws(result.output);
  ASSERT_EQ(parts.size(), 21u) << result.output;
  // Before the stop: 10000 date-times in 0.1 s.
  EXPECT_EQ(parts[1].rfind("\r進捗 1   10.0%  100,000件/秒  残り 0:00:01", 0), 0u) << parts[1];
  // 80000 date-times in 1.3 s of work (the stop's interval and the one before
  // it are left out): 61,538 a second, 0.3 s left.
  EXPECT_EQ(parts[15].rfind("\r進捗 2   80.0%  61,538件/秒  残り 0:00:01", 0), 0u) << parts[15];
  // The walk's end: 100000 date-times in 1.7 s of work.
  EXPECT_EQ(parts[20].rfind("\r進捗 2  100.0%  58,824件/秒  残り 0:00:00", 0), 0u) << parts[20];
}

// A console that holds its output (a selection in a Windows console window,
// Ctrl-S at a terminal): every write waits until the test releases it, and
// each is recorded.
class HeldConsole {
 public:
  static HeldConsole& instance() {
    static HeldConsole console;
    return console;
  }

  static tidlist::ProgressOutput output() {
    tidlist::ProgressOutput output;
    output.live = true;
    output.write = [](std::string_view text) { instance().write(text); };
    output.flush = [] {};
    return output;
  }

  // Waits for the first write to be held; false when none comes (a hang).
  bool wait_for_a_held_write() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [this] { return !writes_.empty(); });
  }

  void release() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
  }

  std::vector<std::string> writes() {
    std::lock_guard lock(mutex_);
    return writes_;
  }

  // How many writes have come back.
  size_t finished() {
    std::lock_guard lock(mutex_);
    return finished_;
  }

 private:
  void write(std::string_view text) {
    std::unique_lock lock(mutex_);
    writes_.emplace_back(text);
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_; });
    ++finished_;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> writes_;
  size_t finished_ = 0;
  bool released_ = false;
};

// drain() returns only once the redraw the writer has taken out and is
// writing is out, not merely once none waits: here the console holds that
// write until drain() has begun to wait (or has returned, which is the fault).
TEST(LiveLineWriterTest, DrainWaitsForTheRedrawBeingWritten) {
  const auto result = run_in_child(false, "C", [] {
    HeldConsole& console = HeldConsole::instance();
    tidlist::LiveLineWriter writer(HeldConsole::output());
    writer.draw("\rthe last redraw");
    // Taken out of the queue and being written: nothing waits any more.
    if (!console.wait_for_a_held_write()) _exit(3);
    std::atomic<bool> drained{false};
    const pid_t drainer = getpid();  // this thread, the child's first
    std::thread releaser([&] {
      const auto give_up = std::chrono::steady_clock::now() + tidlist::test_support::kHangBound;
      while (!drained && tidlist::test_support::process_state(drainer) != 'S' &&
             std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(milliseconds(1));
      }
      console.release();
    });
    writer.drain();
    drained = true;
    const size_t finished_at_drain = console.finished();
    releaser.join();
    if (finished_at_drain != 1) _exit(4);
  });
  EXPECT_TRUE(result.exited_with(0)) << "status " << result.status;
}

// Reports made while the console holds the first redraw all return; once it
// goes on, the waiting redraws come out in order, at most kWaitingRedraws of
// them, the newest state last, then the closing lines.
TEST(LiveLineWriterTest, AHeldConsoleNeverHoldsTheReports) {
  const auto result = run_in_child(false, "C", [] {
    HeldConsole& console = HeldConsole::instance();
    ProgressDisplay reporter(100000, fake_clock(), HeldConsole::output());
    constexpr int kReports = 200;
    for (int step = 0; step < kReports; ++step) {
      // A redraw each time: 100 ms apart on the fake clock.
      fake_now = std::chrono::steady_clock::time_point{} + milliseconds(100 * step);
      reporter.after_date_times(5000, static_cast<uint32_t>(step));
      if (step == 0 && !console.wait_for_a_held_write()) _exit(3);
    }
    // Every report returned while the first redraw is still held.
    if (console.writes().size() != 1) _exit(4);
    console.release();
    reporter.finish(kReports);
    const std::vector<std::string> writes = console.writes();
    // The held redraw and the full queue; the closing redraw replaces the
    // newest waiting one unless the writer has taken that one out by then.
    const size_t held_and_waiting = 1 + tidlist::LiveLineWriter::kWaitingRedraws;
    if (writes.size() != held_and_waiting + 2 && writes.size() != held_and_waiting + 3) _exit(5);
    const size_t redraws = writes.size() - 2;
    for (size_t i = 0; i + 1 < held_and_waiting; ++i) {
      const std::string count = std::to_string(i);
      if (writes[i].rfind(utf8_to_cp932("\r進捗 " + count + " "), 0) != 0) _exit(6);
    }
    if (redraws > held_and_waiting &&
        writes[held_and_waiting - 1].rfind(utf8_to_cp932("\r進捗 199 "), 0) != 0) {
      _exit(6);
    }
    if (writes[redraws - 1].rfind(utf8_to_cp932("\r進捗 200  100.0%"), 0) != 0) _exit(7);
    if (writes[redraws] + writes[redraws + 1] != closing_lines(kReports)) _exit(8);
  });
  EXPECT_TRUE(result.exited_with(0)) << result.status;
}

// The whole multi-core walk ends while the console holds every redraw: no
// walk thread waits for it.
TEST(LiveLineWriterTest, TheWalkEndsWhileTheConsoleHoldsItsOutput) {
  const auto result = run_in_child(false, "C", [] {
    const RNGLib::Parameters params = tidlist::test_support::example_parameters_with_equal_timer0();
    const tidlist::walk::WalkPlan plan({{0, 1, 1, 0, 0, 0}, {99, 12, 31, 23, 59, 0}});
    const tidlist::walk::ChunkPlan chunks(plan.size(), 4, 0);
    tidlist::walk::WalkOptions options;
    options.no_count_limit = 9;
    ProgressDisplay reporter(plan.size(), {}, HeldConsole::output());
    tidlist::ProgressSink progress(reporter);
    auto walk = std::async(std::launch::async, [&] {
      return tidlist::walk::execute_walk(params, plan, chunks, options, progress);
    });
    if (walk.wait_for(std::chrono::seconds(60)) != std::future_status::ready) _exit(3);
    if (walk.get().found_count != tidlist::kTidCount) _exit(4);
    if (!HeldConsole::instance().wait_for_a_held_write()) _exit(5);
    HeldConsole::instance().release();
    reporter.finish(tidlist::kTidCount);
    const std::vector<std::string> writes = HeldConsole::instance().writes();
    if (writes.size() < 3 ||
        writes[writes.size() - 2] + writes.back() != closing_lines(tidlist::kTidCount)) {
      _exit(6);
    }
  });
  EXPECT_TRUE(result.exited_with(0)) << result.status;
}

TEST(ProgressTerminalTest, AStopDoesNotCountAsWorkTime) {
  expect_the_stop_left_out(run_in_child(
      true, "C.UTF-8", [] { walk_with_a_stop(fake_clock(), [] { fake_continues = 1; }); }));
}

// The same with the process really stopped and continued, as by Ctrl-Z and
// fg, and the count of continues the program keeps: the time is the only
// thing made up.
TEST(ProgressTerminalTest, ARealStopAndContinueDoesNotCountAsWorkTime) {
  expect_the_stop_left_out(run_in_child(true, "C.UTF-8", [] {
    tidlist::test_support::reset_signal_dispositions();
    tidlist::install_interrupt_handling();
    ProgressClock clock;
    clock.now = [] { return fake_now; };
    walk_with_a_stop(clock, [] {
      const uint64_t before = tidlist::continue_count();
      const pid_t self = getpid();
      // A helper continues this process once it is stopped.
      const pid_t helper = fork();
      if (helper == 0) {
        const bool stopped = tidlist::test_support::wait_for_process_state(
            self, 'T', tidlist::test_support::kHangBound);
        kill(self, SIGCONT);
        _exit(stopped ? 0 : 1);
      }
      raise(SIGSTOP);
      int status = 0;
      waitpid(helper, &status, 0);
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) _exit(2);
      if (tidlist::continue_count() != before + 1) _exit(3);
    });
  }));
}

}  // namespace
