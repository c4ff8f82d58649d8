// Test helpers that run code or the built program in a child process and
// collect what it writes: through a pipe, or through a pseudo-terminal as a
// user at the keyboard would see it.
#ifndef TIDLIST_TESTS_CHILD_PROCESS_H_
#define TIDLIST_TESTS_CHILD_PROCESS_H_

#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tidlist::test_support {

// CP932 bytes of UTF-8 text (the test sources are UTF-8); aborts on text that
// has no CP932 form, which would be a fault in the test itself.
inline std::string utf8_to_cp932(std::string_view utf8) {
  iconv_t descriptor = iconv_open("CP932", "UTF-8");
  if (descriptor == reinterpret_cast<iconv_t>(-1)) std::abort();
  std::string out(utf8.size() * 2 + 4, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t in_left = utf8.size();
  char* out_next = out.data();
  size_t out_left = out.size();
  if (iconv(descriptor, &in, &in_left, &out_next, &out_left) == static_cast<size_t>(-1)) {
    std::abort();
  }
  iconv_close(descriptor);
  out.resize(out.size() - out_left);
  return out;
}

// A fresh directory under the system's temporary directory, removed with
// everything in it at the end of the scope.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tidlist-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Names of the entries in the directory, sorted.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::filesystem::path path_;
};

// What a child process wrote and how it ended (a waitpid status).
struct ChildResult {
  std::string output;
  int status = 0;
  bool timed_out = false;  // killed for running past its time

  bool exited_with(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
};

// Reads `fd` until end of file (or EIO, which a pseudo-terminal gives once the
// child has closed its side).
inline std::string read_all(int fd) {
  std::string data;
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
      data.append(buffer, static_cast<size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      return data;
    }
  }
}

// A pseudo-terminal pair in raw mode (no line-end translation, no echo).
struct RawPty {
  int master = -1;
  int slave = -1;

  RawPty() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) std::abort();
    slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    if (slave < 0) std::abort();
    termios settings{};
    tcgetattr(slave, &settings);
    cfmakeraw(&settings);
    tcsetattr(slave, TCSANOW, &settings);
  }
};

// Runs `body` in a child whose standard output is a pipe (`on_terminal`
// false) or a raw pseudo-terminal, with LC_ALL set to `lc_all`.
inline ChildResult run_in_child(bool on_terminal, const char* lc_all,
                                const std::function<void()>& body) {
  int read_end = -1;
  int write_end = -1;
  RawPty* pty = nullptr;
  if (on_terminal) {
    pty = new RawPty;
    read_end = pty->master;
    write_end = pty->slave;
  } else {
    int fds[2];
    if (pipe(fds) != 0) std::abort();
    read_end = fds[0];
    write_end = fds[1];
  }
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    close(read_end);
    dup2(write_end, STDOUT_FILENO);
    close(write_end);
    setenv("LC_ALL", lc_all, 1);
    body();
    std::fflush(stdout);
    _exit(0);
  }
  close(write_end);
  ChildResult result;
  result.output = read_all(read_end);
  close(read_end);
  delete pty;
  waitpid(pid, &result.status, 0);
  return result;
}

// What run_program sets up in the child besides its pipes.
struct ProgramSetup {
  long long file_size_limit = -1;      // RLIMIT_FSIZE in bytes, when 0 or more
  long long address_space_limit = -1;  // RLIMIT_AS in bytes, when 0 or more
  int closed_descriptor = -1;          // 0, 1 or 2: the program starts with it closed
  // The program is killed when it runs longer (ChildResult::timed_out).
  std::chrono::milliseconds timeout = std::chrono::minutes(2);
};

// Sets `resource` to `bytes` (soft and hard) when `bytes` is 0 or more.
inline void limit_resource(int resource, long long bytes) {
  if (bytes < 0) return;
  const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
  setrlimit(resource, &limit);
}

// Runs `binary` (no arguments) in `dir` with `input` as its whole standard
// input and a pipe as standard output, set up as `setup` says. A closed
// standard input gets no `input`; a closed standard output gives no output.
inline ChildResult run_program(const std::string& binary, const std::filesystem::path& dir,
                               std::string_view input, const ProgramSetup& setup) {
  int in_fds[2];
  int out_fds[2];
  if (pipe(in_fds) != 0 || pipe(out_fds) != 0) std::abort();
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in_fds[0], STDIN_FILENO);
    dup2(out_fds[1], STDOUT_FILENO);
    close(in_fds[0]);
    close(in_fds[1]);
    close(out_fds[0]);
    close(out_fds[1]);
    if (setup.closed_descriptor >= 0) close(setup.closed_descriptor);
    if (chdir(dir.c_str()) != 0) _exit(127);
    limit_resource(RLIMIT_FSIZE, setup.file_size_limit);
    limit_resource(RLIMIT_AS, setup.address_space_limit);
    execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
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

// Runs `body` in a child process and returns its exit code, or nullopt when it
// did not finish within `timeout` (it is then killed) or ended by a signal.
// For calls that could block for ever if a fault came back.
inline std::optional<int> exit_code_within(std::chrono::milliseconds timeout,
                                           const std::function<int()>& body) {
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  for (pid_t waited; (waited = waitpid(pid, &status, WNOHANG)) != pid;) {
    if (waited < 0 && errno != EINTR) return std::nullopt;
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!WIFEXITED(status)) return std::nullopt;
  return WEXITSTATUS(status);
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
      if (chdir(dir.c_str()) != 0) _exit(127);
      setenv("LANG", locale, 1);
      setenv("LC_ALL", locale, 1);
      setenv("TERM", "xterm", 1);
      signal(SIGINT, SIG_DFL);
      execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
      _exit(127);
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

// Sets every ignored signal back to its default action and unblocks all, as
// in a fresh shell: a test run in the background of a script inherits SIGINT
// and SIGQUIT ignored, which the tool would keep. Handlers (a sanitizer's) stay.
inline void reset_signal_dispositions() {
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    struct sigaction current {};
    if (sigaction(signal_number, nullptr, &current) != 0) continue;
    if ((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN) {
      signal(signal_number, SIG_DFL);
    }
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Makes the system call `number` fail with `error` in this process and every
// program it starts, for the rest of its life (a seccomp filter). With `flag`
// nonzero only calls whose argument `argument` has one of the bits of `flag`
// set fail. Returns false where such filters are not available.
inline bool fail_system_call(long number, int error, unsigned argument = 0, uint32_t flag = 0) {
#if defined(__x86_64__)
  constexpr uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
  constexpr uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
  return false;
#endif
  const uint32_t argument_offset =
      static_cast<uint32_t>(offsetof(seccomp_data, args) + argument * sizeof(uint64_t));
  const uint32_t fail = SECCOMP_RET_ERRNO | (static_cast<uint32_t>(error) & SECCOMP_RET_DATA);
  std::vector<sock_filter> program = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(number), 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  if (flag != 0) {
    // The low 32 bits of the argument (little-endian).
    program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argument_offset));
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, flag, 1, 0));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  }
  program.push_back(BPF_STMT(BPF_RET | BPF_K, fail));
  const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

// The O_TMPFILE bit without the O_DIRECTORY bit that the flag includes.
inline constexpr uint32_t kTmpfileFlag = O_TMPFILE & ~O_DIRECTORY;

// Makes O_TMPFILE fail with `error` in this process and the programs it
// starts, as on a file system or kernel without it.
inline bool fail_unnamed_files(int error) {
  return fail_system_call(SYS_openat, error, 2, kTmpfileFlag);
}

// The names of entries created in a directory, as they are created (inotify).
class DirectoryWatch {
 public:
  explicit DirectoryWatch(const std::filesystem::path& dir)
      : fd_(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
    if (fd_ < 0 || inotify_add_watch(fd_, dir.c_str(), IN_CREATE | IN_MOVED_TO) < 0) std::abort();
  }
  ~DirectoryWatch() { close(fd_); }
  DirectoryWatch(const DirectoryWatch&) = delete;
  DirectoryWatch& operator=(const DirectoryWatch&) = delete;

  // The name of the next entry created, or "" when none is within `timeout`.
  std::string next_created(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (names_.empty()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return {};
      pollfd waiting{fd_, POLLIN, 0};
      if (poll(&waiting, 1, static_cast<int>(left.count())) <= 0) continue;
      alignas(inotify_event) char buffer[4096];
      const ssize_t got = read(fd_, buffer, sizeof buffer);
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0) names_.emplace_back(event->name);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    std::string name = names_.front();
    names_.erase(names_.begin());
    return name;
  }

 private:
  int fd_;
  std::vector<std::string> names_;
};

// Starts `binary` (no arguments) in `dir` with `in_fd`, `out_fd` and `err_fd`
// as its standard input, output and error, no other descriptor open and every
// signal at its default action; `before_exec` runs in the child just before the program starts (to
// set a limit or a filter). Returns the process id; the caller waits for it.
inline pid_t start_program(const std::string& binary, const std::filesystem::path& dir, int in_fd,
                           int out_fd, int err_fd, const std::function<void()>& before_exec = {}) {
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in_fd, STDIN_FILENO);
    dup2(out_fd, STDOUT_FILENO);
    dup2(err_fd, STDERR_FILENO);
    // Nothing else of the test's: a pipe end left open would keep the pipe alive.
    syscall(SYS_close_range, 3u, ~0u, 0u);
    if (chdir(dir.c_str()) != 0) _exit(127);
    reset_signal_dispositions();
    if (before_exec) before_exec();
    execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// The program under test, from the environment CTest sets.
inline std::string program_path() {
  const char* path = std::getenv("TIDLIST_BINARY");
  return path == nullptr ? std::string() : std::string(path);
}

}  // namespace tidlist::test_support

#endif  // TIDLIST_TESTS_CHILD_PROCESS_H_
