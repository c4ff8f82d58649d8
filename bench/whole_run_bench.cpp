// Whole-run benchmark of the ID list walk.
//
// Prints, from one process so that the figures are measured side by side:
// date-times per second of the single-second walk with two Timer0 values on
// all usable cores and on one core, the plain reference walk's rate on one
// core, OpenSSL's bulk SHA-1 rate over 16 KiB buffers on the same numbers of
// cores (64-byte compressions per second), the ratio R of the two, the
// parallel efficiency, the equal-Timer0 run end to end against the reference,
// the long job players run for drift-robust lists (seconds 0-59, No limit 9:
// 3.15 G date-times on all cores), and the process's peak memory. Runs
// alternate; medians are printed last, one line per kernel.
//
// The host is shared, and its speed can change by half from one second to
// the next, so every figure is taken as a ratio of measurements made back to
// back within one run, each run a few tenths of a second: the fast walk over
// the century on all cores beside OpenSSL on all cores for as long, then the
// fast walk over a decade on one core beside OpenSSL on one core for as long
// and the reference walk over a year. OpenSSL's own efficiency from one core
// to all shows what the host gives at the time. The long job takes several
// seconds a walk, so it runs a chosen number of times first, not in every run.
//
//   whole_run_bench [runs] [--long-runs N] [--kernel NAME]
//
//   runs         rounds of the short measurements (default 15)
//   --long-runs  walks of the long job per kernel, before the rounds (default 1; 0: none)
//   --kernel     the kernel to run, or all to take turns (bench/kernel_choice.h);
//                default: the dispatch's choice
//   --drift      which drift messages the walks hash (kernels::DriftHashing):
//                adaptive, every (every date-time's, as the plain walk) or needed;
//                default: each kernel's own policy, as the program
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
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/kernel_choice.h"
#include "src/console/front_end.h"
#include "src/kernels/boot_kernel.h"
#include "src/reference/make_tid_list.h"
#include "src/results/result_file.h"
#include "src/walk/fast_walk.h"
#include "tests/support/parameters.h"
#include "tests/support/shown_progress.h"
#include "tests/support/stdout_capture.h"

namespace {

using Clock = std::chrono::steady_clock;
using RNGLib::DateTimeRange;

using tidlist::test_support::example_parameters;

// The drift hashing of every fast walk (--drift); empty: each kernel's own.
std::optional<tidlist::kernels::DriftHashing> drift_hashing;

// Runs `body` with standard output discarded (the walk prints its progress there).
double seconds_quietly(const std::function<void()>& body) {
  const tidlist::test_support::StdoutRedirect discard("/dev/null");
  const auto start = Clock::now();
  body();
  std::fflush(stdout);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The processor time this process has used so far, in seconds.
double cpu_seconds() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Date-times per second of the fast walk over `range`; `seconds` receives its time.
double walk_rate(const RNGLib::Parameters& params, const DateTimeRange& range, unsigned threads,
                 double& seconds) {
  tidlist::walk::WalkOptions options;
  options.no_count_limit = 9;
  options.threads = threads;
  options.drift_hashing = drift_hashing;
  const uint64_t size = tidlist::walk::WalkPlan(range).size();
  seconds = seconds_quietly([&] {
    tidlist::test_support::ShownProgress progress(size);
    tidlist::walk::fast_walk(params, range, options, progress.sink());
  });
  return static_cast<double>(size) / seconds;
}

double reference_rate(const RNGLib::Parameters& params, const DateTimeRange& range) {
  const uint64_t size = tidlist::walk::WalkPlan(range).size();
  const double seconds = seconds_quietly([&] {
    tidlist::MakeTIDList builder;
    builder.params = params;
    builder.range = range;
    builder.no_count_limit = 9;
    tidlist::test_support::ShownProgress progress(0);
    builder(progress.sink());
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
      tidlist::test_support::ShownProgress progress(0);
      table = builder(progress.sink());
    } else {
      tidlist::walk::WalkOptions options;
      options.no_count_limit = 9;
      options.drift_hashing = drift_hashing;
      tidlist::test_support::ShownProgress progress(tidlist::walk::WalkPlan(range).size());
      table = tidlist::walk::fast_walk(params, range, options, progress.sink()).table;
    }
    if (!tidlist::output_result(table)) std::abort();
  });
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The names of the drift hashings on the command line.
struct DriftName {
  const char* name;
  tidlist::kernels::DriftHashing drift_hashing;
};
constexpr DriftName kDriftNames[] = {
    {"adaptive", tidlist::kernels::DriftHashing::kAdaptive},
    {"every", tidlist::kernels::DriftHashing::kEveryDateTime},
    {"needed", tidlist::kernels::DriftHashing::kOnlyWhereNeeded},
};

std::optional<tidlist::kernels::DriftHashing> drift_named(const std::string& name) {
  for (const DriftName& entry : kDriftNames) {
    if (name == entry.name) return entry.drift_hashing;
  }
  return std::nullopt;
}

const char* drift_name(std::optional<tidlist::kernels::DriftHashing> drift_hashing) {
  if (!drift_hashing) return "each kernel's own";
  for (const DriftName& entry : kDriftNames) {
    if (*drift_hashing == entry.drift_hashing) return entry.name;
  }
  return "?";
}

// A whole number from the command line, or exits with status 2.
int count_argument(const char* text, const char* what) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < 0 || value > 100000) {
    std::fprintf(stderr, "%s must be a whole number from 0 to 100000, not \"%s\"\n", what, text);
    std::exit(2);
  }
  return static_cast<int>(value);
}

// The figures of one kernel, one entry per run.
struct KernelFigures {
  tidlist::kernels::Kernel kernel;
  std::vector<double> all_rate, one_rate, r_all, r_one, speedup, efficiency, ssl_efficiency,
      single_second, equal_share, long_job, long_job_cpu;
};

// What the command line asks for.
struct Choice {
  std::vector<tidlist::kernels::Kernel> kernels;
  int runs = 15;
  int long_runs = 1;
};

// Reads the command line (drift hashing into drift_hashing); exits with status
// 2 and the usage on anything else.
Choice read_command_line(int argc, char** argv) {
  Choice choice;
  choice.kernels = tidlist::bench::take_kernel_choice(argc, argv);
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--long-runs" && i + 1 < argc) {
      choice.long_runs = count_argument(argv[++i], "--long-runs");
    } else if (arg == "--drift" && i + 1 < argc && drift_named(argv[i + 1])) {
      drift_hashing = *drift_named(argv[++i]);
    } else if (!arg.starts_with("-")) {
      choice.runs = std::max(1, count_argument(argv[i], "runs"));
    } else {
      std::fprintf(stderr,
                   "usage: whole_run_bench [runs] [--long-runs N] [--kernel NAME] [--drift HOW]\n"
                   "  NAME: %s\n"
                   "  HOW: adaptive, every or needed\n",
                   tidlist::bench::kernel_names().c_str());
      std::exit(2);
    }
  }
  return choice;
}

const DateTimeRange kCentury{{0, 1, 1, 0, 0, 9}, {99, 12, 31, 23, 59, 9}};
const DateTimeRange kDecade{{0, 1, 1, 0, 0, 9}, {9, 12, 31, 23, 59, 9}};
// The reference walk over a whole year, so that setting up its tables weighs little.
const DateTimeRange kYear{{14, 1, 1, 0, 0, 9}, {14, 12, 31, 23, 59, 9}};
// The long job: every second of every minute, 52,560,000 x 60 - 1 date-times.
const DateTimeRange kLongJob{{0, 1, 1, 0, 0, 0}, {99, 12, 31, 23, 59, 59}};

// Makes a scratch directory the current one, for result.txt of the
// end-to-end runs; returns it.
std::filesystem::path enter_scratch_directory() {
  const auto scratch =
      std::filesystem::temp_directory_path() / ("tidlist-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(scratch);
  std::filesystem::current_path(scratch);
  return scratch;
}

void print_heading(const Choice& choice, unsigned cores) {
  std::string ran;
  for (tidlist::kernels::Kernel kernel : choice.kernels) {
    ran += ran.empty() ? "" : ", ";
    ran += tidlist::kernels::kernel_name(kernel);
  }
  if (choice.kernels.size() == 1 && choice.kernels.front() == tidlist::kernels::best_kernel()) {
    ran += " (the dispatch's choice)";
  }
  std::printf(
      "kernel %s; %u usable cores; %d runs, %d of the long job (%.2f G date-times); drift "
      "hashing %s\n",
      ran.c_str(), cores, choice.runs, choice.long_runs,
      static_cast<double>(tidlist::walk::WalkPlan(kLongJob).size()) / 1e9,
      drift_name(drift_hashing));
  std::printf("dispatch: %s\n", tidlist::bench::dispatch_summary().c_str());
  std::fflush(stdout);
}

// The long job `long_runs` times per kernel, kernels taking turns.
void run_long_jobs(std::vector<KernelFigures>& figures, int long_runs,
                   const RNGLib::Parameters& params, unsigned cores) {
  for (int run = 0; run < long_runs; ++run) {
    for (KernelFigures& kernel : figures) {
      tidlist::bench::use_kernel(kernel.kernel);
      double seconds = 0;
      const double cpu_before = cpu_seconds();
      const double rate = walk_rate(params, kLongJob, cores, seconds);
      const double cpu = cpu_seconds() - cpu_before;
      kernel.long_job.push_back(seconds);
      kernel.long_job_cpu.push_back(cpu);
      std::printf("long job %d, %s: %.2f s, %.1f M date-times/s; processor time %.1f s\n", run + 1,
                  tidlist::kernels::kernel_name(kernel.kernel), seconds, rate / 1e6, cpu);
      std::fflush(stdout);
    }
  }
}

// One run's fast walks of one kernel, each beside OpenSSL for as long.
struct FastFigures {
  double all, single_second, ssl_all, one, ssl_one, equal_fast;
};

FastFigures measure_fast_walks(const RNGLib::Parameters& params, unsigned cores) {
  FastFigures f{};
  f.all = walk_rate(params, kCentury, cores, f.single_second);
  f.ssl_all = openssl_rate(cores, f.single_second);
  double seconds = 0;
  f.one = walk_rate(params, kDecade, 1, seconds);
  f.ssl_one = openssl_rate(1, seconds);
  f.equal_fast = equal_timer0_seconds(false);
  return f;
}

// Takes one run's figures of `kernel` against the reference's and prints them.
void record_run(int run, KernelFigures& kernel, const FastFigures& f, double reference,
                double equal_reference, unsigned cores) {
  kernel.all_rate.push_back(f.all);
  kernel.one_rate.push_back(f.one);
  kernel.r_all.push_back(f.all / f.ssl_all);
  kernel.r_one.push_back(f.one / f.ssl_one);
  kernel.speedup.push_back(f.one / reference);
  kernel.efficiency.push_back(f.all / (f.one * cores));
  kernel.ssl_efficiency.push_back(f.ssl_all / (f.ssl_one * cores));
  kernel.single_second.push_back(f.single_second);
  kernel.equal_share.push_back(f.equal_fast / equal_reference);
  std::printf(
      "run %d, %s: all cores %.1f M date-times/s, %.3f s (OpenSSL %.1f M compressions/s, "
      "R %.2f); one core %.2f M/s (OpenSSL %.2f M/s, R %.2f); reference %.3f M/s (%.1fx); "
      "efficiency %.0f%% (OpenSSL %.0f%%); equal Timer0 %.3f s vs reference %.3f s\n",
      run + 1, tidlist::kernels::kernel_name(kernel.kernel), f.all / 1e6, f.single_second,
      f.ssl_all / 1e6, kernel.r_all.back(), f.one / 1e6, f.ssl_one / 1e6, kernel.r_one.back(),
      reference / 1e6, kernel.speedup.back(), 100 * kernel.efficiency.back(),
      100 * kernel.ssl_efficiency.back(), f.equal_fast, equal_reference);
}

// The short measurements, `runs` rounds with the kernels taking turns; returns
// the process's peak memory (KiB) once every kind of fast walk has run, before
// the reference's tables.
long run_short_rounds(std::vector<KernelFigures>& figures, int runs,
                      const RNGLib::Parameters& params, unsigned cores) {
  struct rusage after_fast_walks {};
  std::vector<FastFigures> fast(figures.size());
  for (int run = 0; run < runs; ++run) {
    for (size_t k = 0; k < figures.size(); ++k) {
      tidlist::bench::use_kernel(figures[k].kernel);
      fast[k] = measure_fast_walks(params, cores);
    }
    if (run == 0) getrusage(RUSAGE_SELF, &after_fast_walks);
    // The reference runs the same whatever the kernel.
    const double reference = reference_rate(params, kYear);
    const double equal_reference = equal_timer0_seconds(true);
    for (size_t k = 0; k < figures.size(); ++k) {
      record_run(run, figures[k], fast[k], reference, equal_reference, cores);
    }
    std::fflush(stdout);
  }
  return after_fast_walks.ru_maxrss;
}

void print_medians(const std::vector<KernelFigures>& figures, const Choice& choice, long peak_kib) {
  std::printf(
      "medians of %d runs and %d of the long job:\n"
      "%-9s %14s %5s %13s %5s %10s %10s %9s %16s %11s\n",
      choice.runs, choice.long_runs, "kernel", "all cores M/s", "R", "one core M/s", "R", "vs ref",
      "effic.", "1 second", "long job", "equal T0");
  for (const KernelFigures& kernel : figures) {
    char long_job_time[48] = "-";
    if (!kernel.long_job.empty()) {
      std::snprintf(long_job_time, sizeof long_job_time, "%.2f s (%.0f)", median(kernel.long_job),
                    median(kernel.long_job_cpu));
    }
    std::printf("%-9s %14.1f %5.2f %13.2f %5.2f %9.1fx %5.0f%% (%2.0f%%) %7.3f s %16s %10.1f%%\n",
                tidlist::kernels::kernel_name(kernel.kernel), median(kernel.all_rate) / 1e6,
                median(kernel.r_all), median(kernel.one_rate) / 1e6, median(kernel.r_one),
                median(kernel.speedup), 100 * median(kernel.efficiency),
                100 * median(kernel.ssl_efficiency), median(kernel.single_second), long_job_time,
                100 * median(kernel.equal_share));
  }
  std::printf(
      "(effic.: parallel efficiency, OpenSSL's in brackets; 1 second: the single-second walk "
      "on all cores; long job: its time on all cores, processor seconds in brackets, which a "
      "busy host changes less; equal T0: the equal-Timer0 run's share of the reference's "
      "time)\n"
      "peak memory after the fast walks %.1f MiB\n",
      peak_kib / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  const Choice choice = read_command_line(argc, argv);
  const unsigned cores = tidlist::walk::usable_cpus();
  const RNGLib::Parameters params = example_parameters();
  const std::filesystem::path scratch = enter_scratch_directory();
  std::vector<KernelFigures> figures;
  for (tidlist::kernels::Kernel kernel : choice.kernels) figures.emplace_back().kernel = kernel;
  print_heading(choice, cores);
  run_long_jobs(figures, choice.long_runs, params, cores);
  const long peak_kib = run_short_rounds(figures, choice.runs, params, cores);
  print_medians(figures, choice, peak_kib);
  std::filesystem::current_path("/");
  std::filesystem::remove_all(scratch);
  return 0;
}
