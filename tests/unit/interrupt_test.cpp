#include "src/platform/interrupt.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "src/results/result_file.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"

namespace {

using namespace std::chrono_literals;
using tidlist::test_support::DirectoryWatch;
using tidlist::test_support::fail_unnamed_files;
using tidlist::test_support::kHangBound;
using tidlist::test_support::kUnderAddressSanitizer;
using tidlist::test_support::process_state;
using tidlist::test_support::read_file;
using tidlist::test_support::reset_signal_dispositions;
using tidlist::test_support::run_in_child;
using tidlist::test_support::TempDir;
using tidlist::test_support::wait_for_process_state;
using tidlist::test_support::write_file;

class InterruptTest : public ::testing::Test {
 protected:
  std::string make_file(const char* name) {
    const std::string path = (dir_.path() / name).string();
    write_file(path, "partial");
    return path;
  }
  bool exists(const std::string& path) const { return std::filesystem::exists(path); }

  TempDir dir_;
};

// Three files the tests below may record as pending.
struct PendingFiles {
  std::string first;
  std::string second;
  std::string third;
};

// An ending signal removes the file recorded last, if the record still holds
// one, and nothing else; the tool then ends with the signal's status.
TEST_F(InterruptTest, AnEndingSignalRemovesOnlyTheFileRecordedLast) {
  struct Case {
    const char* name;
    bool ignored_at_start;  // the signal ignored before the handling is installed
    void (*record)(const PendingFiles& files);
    int signal_number;
    int exit_code;
    std::vector<std::string> left;  // the files still there after
  };
  const auto record_first = [](const PendingFiles& files) {
    tidlist::set_pending_file(files.first.c_str());
  };
  const Case cases[] = {
      {"SIGINT", false, record_first, SIGINT, 130, {"second.tmp", "third.tmp"}},
      {"SIGTERM", false, record_first, SIGTERM, 130, {"second.tmp", "third.tmp"}},
      {"SIGHUP", false, record_first, SIGHUP, 129, {"second.tmp", "third.tmp"}},
      {"only the latest of two records",
       false,
       [](const PendingFiles& files) {
         tidlist::set_pending_file(files.first.c_str());
         tidlist::set_pending_file(files.second.c_str());
       },
       SIGINT,
       130,
       {"first.tmp", "third.tmp"}},
      // As once the file has taken its final name.
      {"a cleared record",
       false,
       [](const PendingFiles& files) {
         tidlist::set_pending_file(files.first.c_str());
         tidlist::clear_pending_file();
       },
       SIGTERM,
       130,
       {"first.tmp", "second.tmp", "third.tmp"}},
      {"a path too long to record clears the record",
       false,
       [](const PendingFiles& files) {
         tidlist::set_pending_file(files.first.c_str());
         tidlist::set_pending_file(std::string(5000, 'x').c_str());
       },
       SIGINT,
       130,
       {"first.tmp", "second.tmp", "third.tmp"}},
      // As nohup leaves SIGHUP: the signal does nothing, the child goes on.
      {"a signal ignored at the start stays ignored",
       true,
       record_first,
       SIGHUP,
       0,
       {"first.tmp", "second.tmp", "third.tmp"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir_.clear();
    const PendingFiles files{make_file("first.tmp"), make_file("second.tmp"),
                             make_file("third.tmp")};
    const auto result = run_in_child(false, "C", [&] {
      reset_signal_dispositions();
      if (c.ignored_at_start) signal(c.signal_number, SIG_IGN);
      tidlist::install_interrupt_handling();
      c.record(files);
      raise(c.signal_number);
    });
    EXPECT_TRUE(result.exited_with(c.exit_code)) << "status " << result.status;
    EXPECT_EQ(dir_.entries(), c.left);
  }
}

TEST_F(InterruptTest, AFileSizeLimitMakesWritesFailInsteadOfKilling) {
  const std::string path = (dir_.path() / "big").string();
  const auto result = run_in_child(false, "C", [&] {
    tidlist::install_interrupt_handling();
    const rlimit limit{1000, 1000};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) _exit(3);
    const std::string data(4000, 'x');
    const size_t written = std::fwrite(data.data(), 1, data.size(), file);
    const bool flushed = std::fflush(file) == 0;
    const int error = errno;
    std::fclose(file);
    // The write stops at the limit and reports the reason.
    _exit(written == data.size() && flushed ? 4 : error == EFBIG ? 0 : 5);
  });
  EXPECT_TRUE(result.exited_with(0)) << "status " << result.status;
  EXPECT_EQ(std::filesystem::file_size(path), 1000u);
}

// Every signal whose default action ends the process and that can be caught.
std::vector<int> ending_signals() {
  std::vector<int> signals = {SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,
                              SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM,   SIGTERM,
                              SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGSYS,  SIGSTKFLT, SIGPWR};
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    signals.push_back(signal_number);
  }
  return signals;
}

int expected_exit_status(int signal_number) {
  if (signal_number == SIGINT || signal_number == SIGTERM) return 130;
  if (signal_number == SIGHUP) return 129;
  return 128 + signal_number;
}

// A table whose file differs from any earlier one in the tests below.
const tidlist::ResultTable& new_table() {
  static const tidlist::ResultTable table(tidlist::kTidCount, std::string(39, 'n'));
  return table;
}

// Writes new_table() over `earlier` in a child that can write only under a
// temporary name. Once that file appears the child is stopped; if it is still
// writing then (the file is there), `signal_number` is sent and the child goes
// on. Returns whether the signal came during the write; `status` is the
// child's waitpid status.
bool signal_during_write(const std::filesystem::path& dir, int signal_number, int& status) {
  const std::string path = (dir / "result.txt").string();
  DirectoryWatch watch(dir);
  const pid_t child = fork();
  if (child == 0) {
    reset_signal_dispositions();
    tidlist::install_interrupt_handling();
    if (!fail_unnamed_files(EOPNOTSUPP)) _exit(90);
    _exit(tidlist::write_result_file(new_table(), path) == 0 ? 0 : 91);
  }
  return tidlist::test_support::signal_while_temporary_file_exists(child, watch, dir, "result.txt",
                                                                   signal_number, status);
}

TEST_F(InterruptTest, EveryEndingSignalDuringTheWriteLeavesTheEarlierFileAlone) {
  const std::string earlier = "an earlier result.txt\r\n";
  for (const int signal_number : ending_signals()) {
    SCOPED_TRACE("signal " + std::to_string(signal_number));
    dir_.clear();
    write_file(dir_.path() / "result.txt", earlier);
    int status = 0;
    bool during_write = false;
    // A write that ends before the child is stopped (the machine busy) is
    // tried again.
    const auto give_up = std::chrono::steady_clock::now() + tidlist::test_support::kHangBound;
    while (!during_write && std::chrono::steady_clock::now() < give_up) {
      during_write = signal_during_write(dir_.path(), signal_number, status);
      if (!during_write) write_file(dir_.path() / "result.txt", earlier);
    }
    ASSERT_TRUE(during_write) << "the signal never came while the file was written";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == expected_exit_status(signal_number))
        << "status " << status;
    EXPECT_EQ(dir_.entries(), std::vector<std::string>{"result.txt"});
    EXPECT_EQ(read_file(dir_.path() / "result.txt"), earlier);
  }
}

TEST_F(InterruptTest, AFaultOfTheProgramRemovesThePendingFileAndEndsAsItWould) {
  struct Case {
    const char* name;
    int signal_number;
    void (*fault)();
  };
  const Case cases[] = {
      {"a store to a read-only page", SIGSEGV,
       [] {
         void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
         if (page == MAP_FAILED) _exit(3);
         *static_cast<volatile char*>(page) = 1;
       }},
      {"abort()", SIGABRT, [] { std::abort(); }},
      {"SIGILL raised", SIGILL, [] { raise(SIGILL); }},
      {"SIGBUS raised", SIGBUS, [] { raise(SIGBUS); }},
      {"SIGTRAP raised", SIGTRAP, [] { raise(SIGTRAP); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pending = make_file("result.txt.tmp");
    const std::string errors = (dir_.path() / "errors").string();
    const auto result = run_in_child(false, "C", [&] {
      reset_signal_dispositions();
      const rlimit no_core{0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(fd, STDERR_FILENO);
      tidlist::install_interrupt_handling();
      tidlist::set_pending_file(pending.c_str());
      c.fault();
      _exit(0);  // not reached
    });
    EXPECT_FALSE(exists(pending));
    // The sanitizer's report where it handles the signal, else the signal's
    // own ending.
    if (kUnderAddressSanitizer && (c.signal_number == SIGSEGV || c.signal_number == SIGBUS)) {
      EXPECT_TRUE(WIFEXITED(result.status) && WEXITSTATUS(result.status) != 0)
          << "status " << result.status;
      EXPECT_NE(read_file(errors).find("AddressSanitizer"), std::string::npos) << read_file(errors);
    } else {
      EXPECT_TRUE(WIFSIGNALED(result.status) && WTERMSIG(result.status) == c.signal_number)
          << "status " << result.status;
    }
  }
}

TEST_F(InterruptTest, AStopAndContinueIsCountedAndAWaitingReadGoesOn) {
  int keyboard[2];
  ASSERT_EQ(pipe(keyboard), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    reset_signal_dispositions();
    close(keyboard[1]);
    tidlist::install_interrupt_handling();
    const uint64_t before = tidlist::continue_count();
    char key = 0;
    const ssize_t got = read(keyboard[0], &key, 1);  // stopped and continued meanwhile
    _exit(got != 1 || key != 'x' ? 1 : tidlist::continue_count() != before + 1 ? 2 : 0);
  }
  close(keyboard[0]);
  // Stopped while it waits in the read.
  ASSERT_TRUE(wait_for_process_state(child, 'S', kHangBound)) << process_state(child);
  int status = 0;
  kill(child, SIGSTOP);
  ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
  ASSERT_TRUE(WIFSTOPPED(status));
  kill(child, SIGCONT);
  ASSERT_EQ(write(keyboard[1], "x", 1), 1);
  close(keyboard[1]);
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

}  // namespace
