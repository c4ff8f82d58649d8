// Test helpers that run code in a child process and see what it writes and
// how it ends: through a pipe or a pseudo-terminal, under a time limit, with
// system calls made to fail, or watching the files it creates. The built
// program itself is started by the helpers of tests/support/program.h.
#ifndef TIDLIST_TESTS_SUPPORT_CHILD_PROCESS_H_
#define TIDLIST_TESTS_SUPPORT_CHILD_PROCESS_H_

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tidlist::test_support {

// How long a test waits for an event (a line, a file, an exit): long enough
// that only a hang reaches it, however busy the machine.
inline constexpr std::chrono::seconds kHangBound{60};

// Whether this build runs under AddressSanitizer, which handles some faults
// itself and reserves terabytes of address space at start.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kUnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kUnderAddressSanitizer = true;
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif

// Sets `resource` to `bytes` (soft and hard) when `bytes` is 0 or more.
inline void limit_resource(int resource, long long bytes) {
  if (bytes < 0) return;
  const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
  setrlimit(resource, &limit);
}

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
  if (on_terminal) {
    const RawPty pty;
    read_end = pty.master;
    write_end = pty.slave;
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
  waitpid(pid, &result.status, 0);
  return result;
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

// The state letter of process `pid` (R running, S sleeping, T stopped...), or
// '?' when it cannot be read.
inline char process_state(pid_t pid) {
  std::FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (file == nullptr) return '?';
  char buffer[1024];
  const size_t got = std::fread(buffer, 1, sizeof buffer - 1, file);
  std::fclose(file);
  const std::string stat(buffer, got);
  const size_t end_of_name = stat.rfind(')');
  return end_of_name == std::string::npos || end_of_name + 2 >= stat.size() ? '?'
                                                                            : stat[end_of_name + 2];
}

// Waits until process `pid` is in state `state`; false when it is not within
// `timeout`. Polls: the state changes without an event to wait on.
inline bool wait_for_process_state(pid_t pid, char state, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (process_state(pid) != state) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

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

// Stops `pid` once `watch` reports a new entry and, when that entry is not
// `final_name` and is still there in `dir` (a file being written under a
// temporary name), sends it `signal_number`; then lets it go on and waits for
// its end. Returns whether the signal was sent; `status` receives the child's
// last waitpid status (its end, or an exit before it could be stopped).
inline bool signal_while_temporary_file_exists(pid_t pid, DirectoryWatch& watch,
                                               const std::filesystem::path& dir,
                                               const std::string& final_name, int signal_number,
                                               int& status) {
  const std::string created = watch.next_created(std::chrono::seconds(20));
  kill(pid, SIGSTOP);
  waitpid(pid, &status, WUNTRACED);
  if (!WIFSTOPPED(status)) return false;
  const bool temporary_file_there =
      !created.empty() && created != final_name && std::filesystem::exists(dir / created);
  if (temporary_file_there) kill(pid, signal_number);
  kill(pid, SIGCONT);
  waitpid(pid, &status, 0);
  return temporary_file_there;
}

}  // namespace tidlist::test_support

#endif  // TIDLIST_TESTS_SUPPORT_CHILD_PROCESS_H_
