// The built program under faults it must survive: a file-size limit that
// stops result.txt from being written, and damaged result.txt files.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "src/texts.h"
#include "tests/child_process.h"

namespace {

using tidlist::test_support::program_path;
using tidlist::test_support::run_program;
using tidlist::test_support::TempDir;
using tidlist::test_support::utf8_to_cp932;
namespace texts = tidlist::texts;

constexpr uint64_t kResultFileBytes = 65536 * 48;

// A first run typed in full: parameters with equal Timer0 values (so the walk
// ends early), seconds 0 to 0 and up to nine No presses; then the input ends.
const char kFirstRunInput[] =
    "2215f10\n0\n9\nbf\n12\n34\n56\n5f\nc79\nc79\n8\n6\n"
    "N\n0\n0\n9\n";

size_t count_of(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

class FaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (program_path().empty()) GTEST_SKIP() << "TIDLIST_BINARY is not set";
  }
  void write_result_file(const std::string& bytes) {
    std::ofstream(dir_.path() / "result.txt", std::ios::binary) << bytes;
  }

  TempDir dir_;
};

TEST_F(FaultTest, AFileSizeLimitIsReportedAndLeavesNoFile) {
  const std::string failed_prefix = utf8_to_cp932("result.txtを書き込めませんでした(");
  for (const long long limit :
       {0LL, 4096LL, 1000000LL, static_cast<long long>(kResultFileBytes) - 1}) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    const auto result = run_program(program_path(), dir_.path(), kFirstRunInput, limit);
    EXPECT_TRUE(result.exited_with(0)) << "status " << result.status;
    const std::string& out = result.output;
    const size_t writing = out.find(std::string(texts::kWritingFile) + "\n");
    ASSERT_NE(writing, std::string::npos);
    const size_t failed = out.find(failed_prefix, writing);
    ASSERT_NE(failed, std::string::npos) << out.substr(writing);
    const size_t reason_end = out.find(")\n", failed);
    ASSERT_NE(reason_end, std::string::npos);
    EXPECT_GT(reason_end, failed + failed_prefix.size()) << "no reason given";
    EXPECT_EQ(out.find(texts::kCreatedResult), std::string::npos);
    // The tool goes on: the next pass finds no file and asks again.
    const std::string next_pass =
        std::string(texts::kReadingResult) + "\n" + std::string(texts::kResultReadFailed) + "\n";
    EXPECT_NE(out.find(next_pass, reason_end), std::string::npos);
    EXPECT_TRUE(dir_.entries().empty());
  }
}

TEST_F(FaultTest, ALimitOfTheWholeFileIsEnough) {
  const auto result = run_program(program_path(), dir_.path(), kFirstRunInput, kResultFileBytes);
  EXPECT_TRUE(result.exited_with(0)) << "status " << result.status;
  EXPECT_NE(result.output.find(texts::kCreatedResult), std::string::npos);
  EXPECT_EQ(dir_.entries(), std::vector<std::string>{"result.txt"});
  EXPECT_EQ(std::filesystem::file_size(dir_.path() / "result.txt"), kResultFileBytes);
}

std::string random_bytes(size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(generator() & 0xFF);
  return bytes;
}

std::string repeated_lines(size_t line_bytes) {
  std::string line(line_bytes - 2, 'x');
  line += "\r\n";
  std::string file;
  for (int i = 0; i < 65536; ++i) file += line;
  return file;
}

TEST_F(FaultTest, DamagedResultFilesAreLookedUpWithoutHarm) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty", ""},
      {"short", "00000, abc\r\n"},
      {"47-byte lines", repeated_lines(47)},
      {"49-byte lines", repeated_lines(49)},
      {"no line ends", std::string(kResultFileBytes, 'x')},
      {"random bytes", random_bytes(kResultFileBytes, 7)},
      {"random bytes, short", random_bytes(1000, 8)},
  };
  const std::string prompt(texts::kLookupPrompt);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_result_file(c.bytes);
    const auto result = run_program(program_path(), dir_.path(), "0\n65535\n65536\n4294967295\n");
    EXPECT_TRUE(result.exited_with(0)) << "status " << result.status;
    // Four IDs answered, then the prompt at which the input ends.
    EXPECT_EQ(count_of(result.output, prompt), 5u);
    // IDs from 65536 on have no line: the empty text.
    EXPECT_GE(count_of(result.output, prompt + "\n\n\n\n"), 2u);
    EXPECT_EQ(dir_.entries(), std::vector<std::string>{"result.txt"});
  }
}

TEST_F(FaultTest, ADirectoryNamedResultTxtDoesNotStopTheTool) {
  std::filesystem::create_directory(dir_.path() / "result.txt");
  const auto result = run_program(program_path(), dir_.path(), "0\n65535\n65536\n4294967295\n");
  EXPECT_TRUE(result.exited_with(0)) << "status " << result.status;
  EXPECT_TRUE(std::filesystem::is_directory(dir_.path() / "result.txt"));
  EXPECT_EQ(dir_.entries(), std::vector<std::string>{"result.txt"});
}

}  // namespace

// The write of result.txt against kills, ending signals and a closed standard
// output: no file is ever left but a complete result.txt.
namespace {

using namespace std::chrono_literals;
using tidlist::test_support::DirectoryWatch;
using tidlist::test_support::fail_unnamed_files;
using tidlist::test_support::start_program;

// Reads `fd` into `seen` until `text` appears in it; false on end of output or
// when `timeout` passes first.
bool read_until(int fd, std::string_view text, std::chrono::milliseconds timeout,
                std::string& seen) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (seen.find(text) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd waiting{fd, POLLIN, 0};
    if (poll(&waiting, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) return false;
    seen.append(buffer, static_cast<size_t>(got));
  }
  return true;
}

class WriteFaultTest : public FaultTest {
 protected:
  void SetUp() override {
    FaultTest::SetUp();
    if (IsSkipped()) return;
    std::ofstream(input_dir_.path() / "input", std::ios::binary) << kFirstRunInput;
  }

  // The first run's keyboard session, as a descriptor for standard input.
  int open_input() const {
    return open((input_dir_.path() / "input").c_str(), O_RDONLY | O_CLOEXEC);
  }

  // Starts the program on the first run's input with standard output a pipe
  // (its read end in `out`) and standard error the test's own.
  pid_t start_first_run(int& out) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) std::abort();
    const int in = open_input();
    const pid_t pid = start_program(program_path(), dir_.path(), in, fds[1], STDERR_FILENO);
    close(in);
    close(fds[1]);
    out = fds[0];
    return pid;
  }

  void clear_directory() {
    for (const std::string& name : dir_.entries()) std::filesystem::remove_all(dir_.path() / name);
  }

  TempDir input_dir_;
};

// kill -9 at random moments of the write, spread over how long it takes here.
TEST_F(WriteFaultTest, AKillDuringTheWriteLeavesNoFileOrTheWholeFile) {
  const std::string writing = std::string(texts::kWritingFile) + "\n";
  // The time from the notice to result.txt taking its name, the median of three.
  std::vector<std::chrono::microseconds> write_times;
  for (int run = 0; run < 3; ++run) {
    clear_directory();
    DirectoryWatch watch(dir_.path());
    int out = -1;
    const pid_t pid = start_first_run(out);
    std::string seen;
    ASSERT_TRUE(read_until(out, writing, 20s, seen)) << seen;
    const auto noticed = std::chrono::steady_clock::now();
    std::string created;
    do {
      created = watch.next_created(20s);
    } while (!created.empty() && created != "result.txt");
    ASSERT_EQ(created, "result.txt");
    write_times.push_back(std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - noticed));
    close(out);
    int status = 0;
    waitpid(pid, &status, 0);
  }
  std::sort(write_times.begin(), write_times.end());
  const auto write_time = std::max(write_times[1], std::chrono::microseconds(100));
  std::mt19937 random(9);
  std::uniform_int_distribution<long> delay(0, write_time.count() * 3 / 2);
  int none = 0;
  int complete = 0;
  const auto budget_end = std::chrono::steady_clock::now() + 60s;
  for (int run = 0; run < 100 && std::chrono::steady_clock::now() < budget_end; ++run) {
    clear_directory();
    int out = -1;
    const pid_t pid = start_first_run(out);
    std::string seen;
    const bool noticed = read_until(out, writing, 20s, seen);
    if (noticed) std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    close(out);
    ASSERT_TRUE(noticed) << seen;
    const std::vector<std::string> left = dir_.entries();
    if (left.empty()) {
      ++none;
      continue;
    }
    ASSERT_EQ(left, std::vector<std::string>{"result.txt"}) << "run " << run;
    ASSERT_EQ(std::filesystem::file_size(dir_.path() / "result.txt"), kResultFileBytes)
        << "run " << run;
    ++complete;
  }
  RecordProperty("write_microseconds", static_cast<int>(write_time.count()));
  RecordProperty("runs_without_file", none);
  RecordProperty("runs_with_whole_file", complete);
}

// Where the file must be written under a temporary name, an ending signal that
// comes while that file exists removes it, and the tool ends with its status.
TEST_F(WriteFaultTest, AnEndingSignalDuringTheWriteLeavesNoFile) {
  struct Case {
    int signal_number;
    int exit_status;
  };
  const Case cases[] = {
      {SIGINT, 130},
      {SIGTERM, 130},
      {SIGHUP, 129},
      {SIGQUIT, 128 + SIGQUIT},
      {SIGPIPE, 128 + SIGPIPE},
      {SIGUSR1, 128 + SIGUSR1},
      {SIGUSR2, 128 + SIGUSR2},
      {SIGALRM, 128 + SIGALRM},
      {SIGSEGV, 128 + SIGSEGV},
      {SIGRTMIN, 128 + SIGRTMIN},
      {SIGRTMAX, 128 + SIGRTMAX},
  };
  const int discard = open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(discard, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE("signal " + std::to_string(c.signal_number));
    bool during_write = false;
    int status = 0;
    // A write that ends before the program is stopped is tried again.
    for (int attempt = 0; attempt < 5 && !during_write; ++attempt) {
      clear_directory();
      DirectoryWatch watch(dir_.path());
      const int in = open_input();
      const pid_t pid = start_program(program_path(), dir_.path(), in, discard, STDERR_FILENO, [] {
        if (!fail_unnamed_files(EOPNOTSUPP)) _exit(126);
      });
      close(in);
      const std::string created = watch.next_created(20s);
      kill(pid, SIGSTOP);
      waitpid(pid, &status, WUNTRACED);
      if (WIFEXITED(status) && WEXITSTATUS(status) == 126) GTEST_SKIP() << "no seccomp filters";
      if (!WIFSTOPPED(status)) continue;
      during_write = !created.empty() && created != "result.txt" &&
                     std::filesystem::exists(dir_.path() / created);
      if (during_write) kill(pid, c.signal_number);
      kill(pid, SIGCONT);
      waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(during_write) << "the signal never came while the file was written";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.exit_status) << "status " << status;
    EXPECT_TRUE(dir_.entries().empty());
  }
  close(discard);
}

// Standard output a pipe whose reader is gone: the tool ends at its next write,
// with the status of SIGPIPE, no message and no file.
TEST_F(WriteFaultTest, AClosedStandardOutputEndsTheToolQuietly) {
  for (const bool at_start : {true, false}) {
    SCOPED_TRACE(at_start ? "closed at the start" : "closed while a prompt waits");
    clear_directory();
    int out[2];
    int err[2];
    int keyboard[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(keyboard, O_CLOEXEC), 0);
    if (at_start) close(out[0]);
    const pid_t pid = start_program(program_path(), dir_.path(), keyboard[0], out[1], err[1]);
    close(keyboard[0]);
    close(out[1]);
    close(err[1]);
    if (!at_start) {
      std::string seen;
      ASSERT_TRUE(read_until(out[0], "nazo >0x", 20s, seen)) << seen;
      close(out[0]);
    }
    // Answers that make the tool write again; it may be gone before they are read.
    signal(SIGPIPE, SIG_IGN);
    const std::string answers = kFirstRunInput;
    const ssize_t ignored = write(keyboard[1], answers.data(), answers.size());
    static_cast<void>(ignored);
    close(keyboard[1]);
    const std::string errors = tidlist::test_support::read_all(err[0]);
    close(err[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGPIPE) << "status " << status;
    EXPECT_EQ(errors, "");
    EXPECT_TRUE(dir_.entries().empty());
  }
}

}  // namespace
