// Whole-run benchmark of the ID list walk.
//
// Prints, from one process so that the figures are measured side by side:
// date-times per second of the single-second walk with two Timer0 values on
// all usable cores and on one core, the plain reference walk's rate on one
// core, OpenSSL's bulk SHA-1 rate over 16 KiB buffers on the same numbers of
// cores (64-byte compressions per second), the ratio R of the two, the
// parallel efficiency, the equal-Timer0 run end to end against the reference,
// and the process's peak memory. Runs alternate; medians are printed last.
//
// The host is shared, and its speed can change by half from one second to
// the next, so every figure is taken as a ratio of measurements made back to
// back within one run, each run a few tenths of a second: the fast walk over
// the century on all cores beside OpenSSL on all cores for as long, then the
// fast walk over a decade on one core beside OpenSSL on one core for as long
// and the reference walk over a year. OpenSSL's own efficiency from one core
// to all shows what the host gives at the time. The medians of the runs' ratios are
// printed last.
//
//   whole_run_bench [runs]     (default 15)
#include <openssl/sha.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "src/list/engine/boot_kernel.h"
#include "src/list/engine/fast_walk.h"
#include "src/list/make_tid_list.h"
#include "src/results/result_file.h"
#include "tests/support/parameters.h"
#include "tests/support/stdout_capture.h"

namespace {

using Clock = std::chrono::steady_clock;
using RNGLib::DateTimeRange;

using tidlist::test_support::example_parameters;

// Runs `body` with standard output discarded (the walk prints its progress there).
double seconds_quietly(const std::function<void()>& body) {
  const tidlist::test_support::StdoutRedirect discard("/dev/null");
  const auto start = Clock::now();
  body();
  std::fflush(stdout);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Date-times per second of the fast walk over `range`; `seconds` receives its time.
double walk_rate(const RNGLib::Parameters& params, const DateTimeRange& range, unsigned threads,
                 double& seconds) {
  tidlist::engine::WalkOptions options;
  options.no_count_limit = 9;
  options.threads = threads;
  const uint64_t size = tidlist::engine::WalkPlan(range).size();
  seconds = seconds_quietly([&] {
    tidlist::ProgressReporter progress(size);
    tidlist::engine::fast_walk(params, range, options, progress);
  });
  return static_cast<double>(size) / seconds;
}

double reference_rate(const RNGLib::Parameters& params, const DateTimeRange& range) {
  const uint64_t size = tidlist::engine::WalkPlan(range).size();
  const double seconds = seconds_quietly([&] {
    tidlist::MakeTIDList builder;
    builder.params = params;
    builder.range = range;
    builder.no_count_limit = 9;
    builder();
  });
  return static_cast<double>(size) / seconds;
}

// OpenSSL SHA-1 over 16 KiB buffers on `threads` threads for about `seconds`:
// 64-byte compressions per second.
double openssl_rate(unsigned threads, double seconds) {
  std::atomic<uint64_t> blocks{0};
  std::vector<std::thread> workers;
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  const auto start = Clock::now();
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      std::vector<unsigned char> buffer(16384, 0x5A);
      unsigned char digest[SHA_DIGEST_LENGTH];
      uint64_t done = 0;
      while (Clock::now() < deadline) {
        for (int i = 0; i < 64; ++i) {
          SHA1(buffer.data(), buffer.size(), digest);
          buffer[0] ^= digest[0];
          done += buffer.size() / 64;
        }
      }
      blocks += done;
    });
  }
  for (auto& worker : workers) worker.join();
  return static_cast<double>(blocks) / std::chrono::duration<double>(Clock::now() - start).count();
}

// End to end with equal Timer0 values: walk, merged table and result.txt.
double equal_timer0_seconds(bool reference) {
  RNGLib::Parameters params = example_parameters();
  params.timer0_shifted = params.timer0_frequent;
  const DateTimeRange range{{0, 1, 1, 0, 0, 9}, {99, 12, 31, 23, 59, 9}};
  return seconds_quietly([&] {
    tidlist::ResultTable table;
    if (reference) {
      tidlist::MakeTIDList builder;
      builder.params = params;
      builder.range = range;
      builder.no_count_limit = 9;
      table = builder();
    } else {
      tidlist::engine::WalkOptions options;
      options.no_count_limit = 9;
      tidlist::ProgressReporter progress(tidlist::engine::WalkPlan(range).size());
      table = tidlist::engine::fast_walk(params, range, options, progress).table;
    }
    if (!tidlist::output_result(table)) std::abort();
  });
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  const unsigned cores = tidlist::engine::usable_cpus();
  const RNGLib::Parameters params = example_parameters();
  const DateTimeRange century{{0, 1, 1, 0, 0, 9}, {99, 12, 31, 23, 59, 9}};
  const DateTimeRange decade{{0, 1, 1, 0, 0, 9}, {9, 12, 31, 23, 59, 9}};
  // The reference walk over a whole year, so that setting up its tables weighs little.
  const DateTimeRange year{{14, 1, 1, 0, 0, 9}, {14, 12, 31, 23, 59, 9}};

  // result.txt of the end-to-end runs goes to a scratch directory.
  const auto scratch =
      std::filesystem::temp_directory_path() / ("tidlist-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(scratch);
  std::filesystem::current_path(scratch);

  std::printf("kernel %s, %u usable cores, %d runs\n",
              tidlist::engine::kernel_name(tidlist::engine::active_kernel()), cores, runs);
  std::vector<double> all_rate, one_rate, r_all, r_one, speedup, efficiency, ssl_efficiency,
      equal_share;
  struct rusage after_fast_walk {};
  for (int run = 0; run < runs; ++run) {
    double seconds = 0;
    const double all = walk_rate(params, century, cores, seconds);
    if (run == 0) getrusage(RUSAGE_SELF, &after_fast_walk);
    const double ssl_all = openssl_rate(cores, seconds);
    const double one = walk_rate(params, decade, 1, seconds);
    const double ssl_one = openssl_rate(1, seconds);
    const double reference = reference_rate(params, year);
    const double equal_fast = equal_timer0_seconds(false);
    const double equal_reference = equal_timer0_seconds(true);
    all_rate.push_back(all);
    one_rate.push_back(one);
    r_all.push_back(all / ssl_all);
    r_one.push_back(one / ssl_one);
    speedup.push_back(one / reference);
    efficiency.push_back(all / (one * cores));
    ssl_efficiency.push_back(ssl_all / (ssl_one * cores));
    equal_share.push_back(equal_fast / equal_reference);
    std::printf(
        "run %d: all cores %.1f M date-times/s (OpenSSL %.1f M compressions/s, R %.2f); "
        "one core %.2f M/s (OpenSSL %.2f M/s, R %.2f); reference %.3f M/s (%.1fx); "
        "efficiency %.0f%% (OpenSSL %.0f%%); equal Timer0 %.3f s vs reference %.3f s\n",
        run + 1, all / 1e6, ssl_all / 1e6, r_all.back(), one / 1e6, ssl_one / 1e6, r_one.back(),
        reference / 1e6, speedup.back(), 100 * efficiency.back(), 100 * ssl_efficiency.back(),
        equal_fast, equal_reference);
    std::fflush(stdout);
  }
  std::printf(
      "median of %d runs: all cores %.1f M/s, R %.2f; one core %.2f M/s, R %.2f; one core vs "
      "reference %.1fx; efficiency %.0f%% (OpenSSL %.0f%%); equal Timer0 %.1f%% of the reference's "
      "time; peak "
      "memory after the first fast walk %.1f MiB\n",
      runs, median(all_rate) / 1e6, median(r_all), median(one_rate) / 1e6, median(r_one),
      median(speedup), 100 * median(efficiency), 100 * median(ssl_efficiency),
      100 * median(equal_share), after_fast_walk.ru_maxrss / 1024.0);
  std::filesystem::current_path("/");
  std::filesystem::remove_all(scratch);
  return 0;
}
