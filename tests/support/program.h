// Test helpers that start the built program (named by TIDLIST_BINARY, which
// CTest sets) in a working directory of the test's choice: fed a scripted
// input through a pipe, on descriptors the test prepared, or on a
// pseudo-terminal as in a terminal window.
#ifndef TIDLIST_TESTS_SUPPORT_PROGRAM_H_
#define TIDLIST_TESTS_SUPPORT_PROGRAM_H_

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"

namespace tidlist::test_support {

// The program under test, from the environment CTest sets; empty when unset.
inline std::string program_path() {
  const char* path = std::getenv("TIDLIST_BINARY");
  return path == nullptr ? std::string() : std::string(path);
}

// A copy of the program under test that any user may run, for tests that run
// it as another user: the build may sit in a folder only its owner can enter
// (a mode-0700 home, a folder of mktemp -d). The copy lives in a folder of its
// own under the system's temporary directory, open to all, made on the first
// call and removed when the process that made it ends. Empty when it cannot
// be made; whether the other user can reach it is for the caller to try
// (runnable_by_this_user()).
inline std::string program_for_other_users() {
  struct Copy {
    std::filesystem::path folder;
    std::string program;
    pid_t maker = getpid();
    ~Copy() {
      // Children that end through exit() leave it to the test process.
      if (getpid() != maker || folder.empty()) return;
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    }
  };
  static const Copy copy = [] {
    Copy made;
    const std::string source = program_path();
    if (source.empty()) return made;
    std::error_code error;
    std::string pattern =
        (std::filesystem::temp_directory_path(error) / "tidlist-program-XXXXXX").string();
    if (error || mkdtemp(pattern.data()) == nullptr) return made;
    made.folder = pattern;
    const std::filesystem::path program = made.folder / "tidlist";
    std::filesystem::copy_file(source, program, error);
    if (!error) {
      using std::filesystem::perms;
      const perms open_to_all = perms::owner_all | perms::group_read | perms::group_exec |
                                perms::others_read | perms::others_exec;
      std::filesystem::permissions(made.folder, open_to_all, error);
      if (!error) std::filesystem::permissions(program, open_to_all, error);
    }
    if (!error) made.program = program.string();
    return made;
  }();
  return copy.program;
}

// In a child that has become another user: whether it may run `binary` in
// `dir` (every folder above them must let it in).
inline bool runnable_by_this_user(const std::string& binary, const std::filesystem::path& dir) {
  return !binary.empty() && access(binary.c_str(), X_OK) == 0 && access(dir.c_str(), X_OK) == 0;
}

// In a child process: makes `dir` the working directory and becomes `binary`
// run with `arguments`; ends the child with status 127 when either fails.
[[noreturn]] inline void exec_program(const std::string& binary, const std::filesystem::path& dir,
                                      const std::vector<std::string>& arguments = {}) {
  if (chdir(dir.c_str()) == 0) {
    std::vector<char*> argv{const_cast<char*>(binary.c_str())};
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
  }
  _exit(127);
}

// Starts `binary` with `arguments` in `dir` with `in_fd`, `out_fd` and `err_fd`
// as its standard input, output and error, no other descriptor open and every
// signal at its default action; `before_exec` runs in the child just before
// the program starts (to set a limit or a filter, or close a standard
// descriptor). Returns the process id; the caller waits for it.
inline pid_t start_program(const std::string& binary, const std::filesystem::path& dir, int in_fd,
                           int out_fd, int err_fd, const std::function<void()>& before_exec = {},
                           const std::vector<std::string>& arguments = {}) {
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in_fd, STDIN_FILENO);
    dup2(out_fd, STDOUT_FILENO);
    dup2(err_fd, STDERR_FILENO);
    // Nothing else of the test's: a pipe end left open would keep the pipe alive.
    syscall(SYS_close_range, 3u, ~0u, 0u);
    reset_signal_dispositions();
    if (before_exec) before_exec();
    exec_program(binary, dir, arguments);
  }
  return pid;
}

// Runs `binary` with `arguments` in `dir` on `in_fd` and `out_fd` as its
// standard input and output (start_program), which it closes, and a pipe as
// its standard error: what it wrote there and how it ended.
inline ChildResult run_program_on(const std::string& binary, const std::filesystem::path& dir,
                                  int in_fd, int out_fd,
                                  const std::function<void()>& before_exec = {},
                                  const std::vector<std::string>& arguments = {}) {
  ChildResult result;
  int err[2];
  if (pipe2(err, O_CLOEXEC) != 0) std::abort();
  const pid_t pid = start_program(binary, dir, in_fd, out_fd, err[1], before_exec, arguments);
  if (in_fd >= 0) close(in_fd);
  close(out_fd);
  close(err[1]);
  result.output = read_all(err[0]);
  close(err[0]);
  while (waitpid(pid, &result.status, 0) < 0 && errno == EINTR) {
  }
  return result;
}

// What run_program sets up in the child besides its pipes.
struct ProgramSetup {
  long long file_size_limit = -1;      // RLIMIT_FSIZE in bytes, when 0 or more
  long long address_space_limit = -1;  // RLIMIT_AS in bytes, when 0 or more
  int closed_descriptor = -1;          // 0, 1 or 2: the program starts with it closed
  // Runs in the child last before the program starts (to mount a file system
  // or drop privileges); the child ends with its status when it returns nonzero.
  std::function<int()> before_exec;
  // The program is killed when it runs longer (ChildResult::timed_out).
  std::chrono::milliseconds timeout = std::chrono::minutes(2);
};

// Runs `binary` (no arguments) in `dir` with `input` as its whole standard
// input and a pipe as standard output, set up as `setup` says. A closed
// standard input gets no `input`; a closed standard output gives no output.
inline ChildResult run_program(const std::string& binary, const std::filesystem::path& dir,
                               std::string_view input, const ProgramSetup& setup) {
  int in_fds[2];
  int out_fds[2];
  if (pipe2(in_fds, O_CLOEXEC) != 0 || pipe2(out_fds, O_CLOEXEC) != 0) std::abort();
  const pid_t pid = start_program(binary, dir, in_fds[0], out_fds[1], STDERR_FILENO, [&setup] {
    if (setup.closed_descriptor >= 0) close(setup.closed_descriptor);
    limit_resource(RLIMIT_FSIZE, setup.file_size_limit);
    limit_resource(RLIMIT_AS, setup.address_space_limit);
    if (setup.before_exec) {
      if (const int status = setup.before_exec(); status != 0) _exit(status);
    }
  });
  close(in_fds[0]);
  close(out_fds[1]);
  if (setup.closed_descriptor == STDIN_FILENO) input = {};
  // Feed the input from a thread so a child that writes much before reading
  // cannot block on a full pipe while we block on writing.
  std::thread feeder([fd = in_fds[1], input] {
    signal(SIGPIPE, SIG_IGN);
    size_t done = 0;
    while (done < input.size()) {
      const ssize_t wrote = write(fd, input.data() + done, input.size() - done);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) break;
      done += static_cast<size_t>(wrote);
    }
    close(fd);
  });
  ChildResult result;
  const auto deadline = std::chrono::steady_clock::now() + setup.timeout;
  auto kill_when_late = [&] {
    if (result.timed_out || std::chrono::steady_clock::now() < deadline) return;
    result.timed_out = true;
    kill(pid, SIGKILL);
  };
  char buffer[65536];
  for (;;) {
    kill_when_late();
    pollfd ready{out_fds[0], POLLIN, 0};
    if (poll(&ready, 1, 50) <= 0) continue;
    const ssize_t got = read(out_fds[0], buffer, sizeof buffer);
    if (got > 0) {
      result.output.append(buffer, static_cast<size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  close(out_fds[0]);
  // The output may end before the program does (a closed standard output).
  for (pid_t waited; (waited = waitpid(pid, &result.status, WNOHANG)) != pid;) {
    if (waited < 0 && errno != EINTR) break;
    kill_when_late();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  feeder.join();
  return result;
}

// run_program with no limit but a file-size limit of `file_size_limit` bytes
// when it is 0 or more.
inline ChildResult run_program(const std::string& binary, const std::filesystem::path& dir,
                               std::string_view input, long long file_size_limit = -1) {
  ProgramSetup setup;
  setup.file_size_limit = file_size_limit;
  return run_program(binary, dir, input, setup);
}

// The built program running on a pseudo-terminal in its default (cooked)
// mode, as in a terminal window: typed text is echoed, Ctrl-C interrupts.
class TerminalSession {
 public:
  // Starts `binary` in `dir` with LANG and LC_ALL set to `locale`.
  TerminalSession(const std::string& binary, const std::filesystem::path& dir, const char* locale) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) std::abort();
    const std::string slave_name = ptsname(master_);
    std::fflush(stdout);
    pid_ = fork();
    if (pid_ == 0) {
      close(master_);
      setsid();
      const int slave = open(slave_name.c_str(), O_RDWR);  // becomes the controlling terminal
      if (slave < 0) _exit(127);
      winsize size{};
      size.ws_row = 24;
      size.ws_col = 100;
      ioctl(slave, TIOCSWINSZ, &size);
      dup2(slave, STDIN_FILENO);
      dup2(slave, STDOUT_FILENO);
      dup2(slave, STDERR_FILENO);
      if (slave > STDERR_FILENO) close(slave);
      setenv("LANG", locale, 1);
      setenv("LC_ALL", locale, 1);
      setenv("TERM", "xterm", 1);
      reset_signal_dispositions();
      exec_program(binary, dir);
    }
  }
  ~TerminalSession() {
    if (!exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status_, 0);
    }
    close(master_);
  }
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Types `keys` (use "\n" for Enter, "\x03" for Ctrl-C, "\x04" for Ctrl-D).
  void type(std::string_view keys) {
    while (!keys.empty()) {
      const ssize_t wrote = write(master_, keys.data(), keys.size());
      if (wrote <= 0) return;
      keys.remove_prefix(static_cast<size_t>(wrote));
    }
  }

  // Reads the screen output until `text` appears after byte `from` of all
  // output so far; true when it did within `timeout`.
  bool wait_for(std::string_view text, std::chrono::milliseconds timeout, size_t from = 0) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (output_.find(text, from) == std::string::npos) {
      if (!read_some(deadline)) return false;
    }
    return true;
  }

  // Waits for the program to end and reads what it wrote last; true when it
  // ended within `timeout`.
  bool wait_exit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      while (read_some(std::chrono::steady_clock::now() + std::chrono::milliseconds(20))) {
      }
      if (waitpid(pid_, &status_, WNOHANG) == pid_) {
        exited_ = true;
        while (read_some(std::chrono::steady_clock::now() + std::chrono::milliseconds(20))) {
        }
        return true;
      }
      if (std::chrono::steady_clock::now() >= deadline) return false;
    }
  }

  // Reads the screen output for `duration`, whatever comes.
  void read_for(std::chrono::milliseconds duration) {
    const auto deadline = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < deadline) read_some(deadline);
  }

  // Stops the program (SIGSTOP, as Ctrl-Z does) and waits until it is
  // stopped; false when it ended instead.
  bool stop() {
    if (kill(pid_, SIGSTOP) != 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WUNTRACED) != pid_) return false;
    if (WIFSTOPPED(status)) return true;
    status_ = status;
    exited_ = true;
    return false;
  }

  // Continues the stopped program (SIGCONT, as fg does) and waits until the
  // system reports it continued; false when it ended instead.
  bool resume() {
    if (kill(pid_, SIGCONT) != 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WCONTINUED) != pid_) return false;
    if (WIFCONTINUED(status)) return true;
    status_ = status;
    exited_ = true;
    return false;
  }

  // Waits until the terminal is in raw mode (no line editing), as a program
  // that reads keys one by one sets it; false when it is not within `timeout`.
  bool wait_for_raw_mode(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      termios settings{};
      if (tcgetattr(master_, &settings) == 0 && (settings.c_lflag & ICANON) == 0) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      read_some(std::chrono::steady_clock::now() + std::chrono::milliseconds(5));
    }
  }

  const std::string& output() const { return output_; }
  pid_t pid() const { return pid_; }
  int status() const { return status_; }
  bool exited_with(int code) const {
    return exited_ && WIFEXITED(status_) && WEXITSTATUS(status_) == code;
  }

 private:
  // One read of available output before `deadline`; false on timeout or end.
  bool read_some(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd waiting{master_, POLLIN, 0};
    if (poll(&waiting, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[65536];
    const ssize_t got = read(master_, buffer, sizeof buffer);
    if (got <= 0) return false;
    output_.append(buffer, static_cast<size_t>(got));
    return true;
  }

  int master_ = -1;
  pid_t pid_ = -1;
  int status_ = 0;
  bool exited_ = false;
  std::string output_;
};

}  // namespace tidlist::test_support

#endif  // TIDLIST_TESTS_SUPPORT_PROGRAM_H_
