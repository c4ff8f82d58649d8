// The cost of reading result.txt for the lookup mode: the check of all 65536
// lines of a file the tool wrote (3 MiB, from the page cache), and the read of
// one checked line; and the file work of a short job, from its finished list
// to the first lookup prompt, beside the way the tool did it before (a read
// back of each file written and a second check at the prompt). The files go
// to the system's temporary directory, or to TIDLIST_BENCH_DIR where given:
// the syncs cost what that disk makes them cost.
//
//   result_file_bench [benchmark options]
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "src/results/list_record.h"
#include "src/results/result_file.h"
#include "src/results/result_line.h"

namespace tidlist {
namespace {

// A table of the tool's own lines.
ResultTable example_table() {
  ResultTable table(kTidCount);
  for (unsigned tid = 0; tid < kTidCount; ++tid) {
    table[tid] = result_line(
        {tid % 100, 1 + tid % 12, 1 + tid % 28, tid % 24, tid % 60, tid / 100 % 100}, tid % 10);
  }
  return table;
}

// A directory of its own, removed at the end.
class BenchDirectory {
 public:
  BenchDirectory() {
    const char* chosen = std::getenv("TIDLIST_BENCH_DIR");
    const std::filesystem::path base =
        chosen != nullptr ? std::filesystem::path(chosen) : std::filesystem::temp_directory_path();
    std::string pattern = (base / "tidlist-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    directory_ = pattern;
  }
  ~BenchDirectory() { std::filesystem::remove_all(directory_); }
  BenchDirectory(const BenchDirectory&) = delete;
  BenchDirectory& operator=(const BenchDirectory&) = delete;

  std::string path_of(const char* name) const { return (directory_ / name).string(); }

 private:
  std::filesystem::path directory_;
};

// A result.txt written by the tool in a directory of its own.
class ToolWrittenFile {
 public:
  ToolWrittenFile() : path_(directory_.path_of(kResultFileName)) {
    if (write_result_file(example_table(), path_) != 0) std::abort();
  }

  const std::string& path() const { return path_; }

 private:
  BenchDirectory directory_;
  std::string path_;
};

// The list's files as a short job leaves them, from the finished table to the
// lookup prompt: both placed under the folder's lock with the checksum of the
// bytes written, then the prompt's look at the file, which finds the one just
// written and needs no check of its lines.
void BM_ShortJobFiles(benchmark::State& state) {
  const BenchDirectory directory;
  const ResultTable table = example_table();
  const ListRecord record = make_list_record({}, 0, 0, 0, 9);
  const std::string result_path = directory.path_of(kResultFileName);
  const std::string record_path = directory.path_of(kListRecordFileName);
  for (auto _ : state) {
    const PlaceOutcome outcome = place_list(table, record, result_path, record_path);
    if (outcome.list_error != 0 || outcome.record_error != 0) state.SkipWithError("not placed");
    const ResultFileProbe probe = probe_result_file(result_path);
    if (probe.identity != outcome.placed.result.identity) state.SkipWithError("another file");
    benchmark::DoNotOptimize(probe);
  }
}
BENCHMARK(BM_ShortJobFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

// The checksum the record had before: FNV-1a, a byte at a time.
uint64_t fnv1a64(std::string_view bytes) {
  uint64_t hash = 0xCBF29CE484222325u;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001B3u;
  }
  return hash;
}

// The file's bytes read back and hashed as before.
uint64_t read_back_checksum(const std::string& path) {
  const RegularFile file(path);
  const std::optional<std::string> bytes = file.read_all(kResultFileBytes);
  return bytes ? fnv1a64(*bytes) : 0;
}

// The same files as the tool wrote them before: result.txt, then its read
// back for the record's checksum, the record; at the prompt the check of
// every line, then the record read with result.txt read back again.
void BM_ShortJobFilesAsBefore(benchmark::State& state) {
  const BenchDirectory directory;
  const ResultTable table = example_table();
  ListRecord record = make_list_record({}, 0, 0, 0, 9);
  const std::string result_path = directory.path_of(kResultFileName);
  const std::string record_path = directory.path_of(kListRecordFileName);
  for (auto _ : state) {
    if (write_result_file(table, result_path) != 0) state.SkipWithError("not written");
    record.result_checksum = read_back_checksum(result_path);
    if (write_list_record(record, record_path) != 0) state.SkipWithError("no record");
    const ResultFileProbe probe = check_result_file(result_path);
    if (!probe.complete()) state.SkipWithError("the written file did not pass its check");
    const RegularFile file(record_path);
    benchmark::DoNotOptimize(file.read_all(kMaxListRecordBytes));
    benchmark::DoNotOptimize(read_back_checksum(result_path));
  }
}
BENCHMARK(BM_ShortJobFilesAsBefore)->Unit(benchmark::kMillisecond)->UseRealTime();

// The checksum alone, of bytes in memory.
void BM_ContentChecksum(benchmark::State& state) {
  const ToolWrittenFile file;
  const RegularFile opened(file.path());
  const std::string bytes = opened.read_all(kResultFileBytes).value();
  for (auto _ : state) benchmark::DoNotOptimize(content_checksum(bytes));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(kResultFileBytes));
}
BENCHMARK(BM_ContentChecksum)->Unit(benchmark::kMicrosecond);

void BM_CheckResultFile(benchmark::State& state) {
  const ToolWrittenFile file;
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
  const ToolWrittenFile file;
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
