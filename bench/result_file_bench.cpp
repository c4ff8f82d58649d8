// The cost of reading result.txt for the lookup mode: the check of all 65536
// lines of a file the tool wrote (3 MiB, from the page cache), and the read of
// one checked line.
//
//   result_file_bench [benchmark options]
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "src/results/result_file.h"
#include "src/results/result_line.h"

namespace tidlist {
namespace {

// A result.txt written by the tool in a directory of its own, removed at the end.
class WrittenResultFile {
 public:
  WrittenResultFile() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tidlist-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    directory_ = pattern;
    path_ = (directory_ / kResultFileName).string();
    ResultTable table(kTidCount);
    for (unsigned tid = 0; tid < kTidCount; ++tid) {
      table[tid] = result_line(
          {tid % 100, 1 + tid % 12, 1 + tid % 28, tid % 24, tid % 60, tid / 100 % 100}, tid % 10);
    }
    if (write_result_file(table, path_) != 0) std::abort();
  }
  ~WrittenResultFile() { std::filesystem::remove_all(directory_); }
  WrittenResultFile(const WrittenResultFile&) = delete;
  WrittenResultFile& operator=(const WrittenResultFile&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::filesystem::path directory_;
  std::string path_;
};

void BM_CheckResultFile(benchmark::State& state) {
  const WrittenResultFile file;
  for (auto _ : state) {
    const ResultFileProbe probe = check_result_file(file.path());
    if (!probe.complete()) state.SkipWithError("the written file did not pass its check");
    benchmark::DoNotOptimize(probe);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(kResultFileBytes));
}
BENCHMARK(BM_CheckResultFile)->Unit(benchmark::kMillisecond);

void BM_ReadResultLine(benchmark::State& state) {
  const WrittenResultFile file;
  unsigned tid = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(read_result_line(file.path(), tid));
    tid = (tid + 7919) % kTidCount;
  }
}
BENCHMARK(BM_ReadResultLine)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tidlist

BENCHMARK_MAIN();
