#include "src/platform/interrupt.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace tidlist {
namespace {

constexpr std::size_t kMaxPath = 4096;

// Signals that end the process by default and come from outside it: a user, a
// terminal, a timer, a resource limit or a closed pipe. The real-time signals
// join them at run time.
constexpr int kRequestSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGUSR1, SIGUSR2,   SIGPIPE,
    SIGALRM,   SIGTERM, SIGXCPU, SIGIO,   SIGVTALRM, SIGPROF,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

// Signals that end the process by default and also report a fault of the
// program itself.
constexpr int kFaultSignals[] = {SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGSYS};

sigset_t request_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal_number : kRequestSignals) sigaddset(&set, signal_number);
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    sigaddset(&set, signal_number);
  }
  return set;
}

sigset_t ending_signals() {
  sigset_t set = request_signals();
  for (const int signal_number : kFaultSignals) sigaddset(&set, signal_number);
  return set;
}

bool is_fault_signal(int signal_number) {
  for (const int fault : kFaultSignals) {
    if (fault == signal_number) return true;
  }
  return false;
}

// True when the process raised the signal itself: the kernel reporting a fault
// (a positive code), or the process sending it to itself (abort(), raise()).
bool raised_within_process(const siginfo_t* info) {
  if (info->si_code > 0) return true;
  const bool sent =
      info->si_code == SI_USER || info->si_code == SI_QUEUE || info->si_code == SI_TKILL;
  return sent && info->si_pid == getpid();
}

// True when returning from the handler runs the faulting instruction again,
// which faults again, so that the next handler sees the fault itself. The tool
// maps no files, so these faults do recur.
bool recurs_on_return(int signal_number, const siginfo_t* info) {
  return info->si_code > 0 && (signal_number == SIGSEGV || signal_number == SIGBUS ||
                               signal_number == SIGILL || signal_number == SIGFPE);
}

int exit_status(int signal_number) {
  if (signal_number == SIGINT || signal_number == SIGTERM) return 130;
  if (signal_number == SIGHUP) return 129;
  return 128 + signal_number;
}

// Two slots: a new path is copied into the one the handler is not told about,
// then published by switching the index, so the handler never reads a path
// that is being overwritten.
char pending_paths[2][kMaxPath];
std::atomic<int> pending_slot{-1};  // -1: no file to remove
int last_written_slot = 1;          // only set_pending_file touches it
bool stdout_is_terminal = false;
std::atomic<uint64_t> continues{0};
// What each fault signal did before the handler below replaced it.
struct sigaction replaced_actions[NSIG];
// The calling thread's signal mask from before its outermost InterruptsHeld.
thread_local sigset_t mask_before_held;
thread_local unsigned held_depth = 0;

static_assert(std::atomic<int>::is_always_lock_free, "the handler needs a lock-free flag");
static_assert(std::atomic<uint64_t>::is_always_lock_free, "the handler needs a lock-free count");

// While an InterruptStops lives, the first SIGINT only sets stop_requested.
std::atomic<bool> stops_on_interrupt{false};
std::atomic<bool> stop_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the handler needs a lock-free flag");

extern "C" void on_ending_signal(int signal_number, siginfo_t* info, void*) {
  const int saved_errno = errno;
  if (signal_number == SIGINT && stops_on_interrupt.load(std::memory_order_acquire) &&
      !stop_requested.exchange(true)) {
    errno = saved_errno;
    return;
  }
  const int slot = pending_slot.load(std::memory_order_acquire);
  if (slot >= 0) unlink(pending_paths[slot]);
  if (is_fault_signal(signal_number) && raised_within_process(info)) {
    // The program's own fault: let it end as it would have without us, with
    // its core dump or a sanitizer's report.
    sigaction(signal_number, &replaced_actions[signal_number], nullptr);
    if (!recurs_on_return(signal_number, info)) raise(signal_number);  // delivered on return
    errno = saved_errno;
    return;
  }
  // Leave the shell prompt on a line of its own after the live progress line.
  if (stdout_is_terminal) {
    const ssize_t ignored = ::write(STDOUT_FILENO, "\n", 1);
    static_cast<void>(ignored);
  }
  _exit(exit_status(signal_number));
}

extern "C" void on_continue(int) { continues.fetch_add(1, std::memory_order_relaxed); }

void handle_unless_ignored(int signal_number, const struct sigaction& action) {
  struct sigaction previous {};
  if (sigaction(signal_number, nullptr, &previous) != 0) return;
  if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_IGN) return;
  replaced_actions[signal_number] = previous;
  sigaction(signal_number, &action, nullptr);
}

}  // namespace

void install_interrupt_handling() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  stdout_is_terminal = isatty(STDOUT_FILENO) == 1;

  struct sigaction ending {};
  ending.sa_sigaction = on_ending_signal;
  // One ending at a time: the other signals wait while the handler runs. On
  // the alternate stack where one is set up (sanitizers do), so that even a
  // stack overflow is cleaned up.
  ending.sa_flags = SA_SIGINFO | SA_ONSTACK;
  ending.sa_mask = ending_signals();
  for (const int signal_number : kRequestSignals) handle_unless_ignored(signal_number, ending);
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    handle_unless_ignored(signal_number, ending);
  }
  for (const int signal_number : kFaultSignals) handle_unless_ignored(signal_number, ending);

  // Counting only; interrupted reads (a prompt waiting at Ctrl-Z) go on.
  struct sigaction continued {};
  continued.sa_handler = on_continue;
  continued.sa_flags = SA_RESTART;
  sigemptyset(&continued.sa_mask);
  sigaction(SIGCONT, &continued, nullptr);

  std::signal(SIGXFSZ, SIG_IGN);
}

void set_pending_file(const char* path) {
  const std::size_t length = std::strlen(path);
  if (length >= kMaxPath) {
    clear_pending_file();
    return;
  }
  const int next = 1 - last_written_slot;
  std::memcpy(pending_paths[next], path, length + 1);
  last_written_slot = next;
  pending_slot.store(next, std::memory_order_release);
}

void clear_pending_file() { pending_slot.store(-1, std::memory_order_release); }

void end_at_once(int status) {
  const int slot = pending_slot.load(std::memory_order_acquire);
  if (slot >= 0) unlink(pending_paths[slot]);
  _exit(status);
}

InterruptStops::InterruptStops() {
  stop_requested.store(false);
  stops_on_interrupt.store(true, std::memory_order_release);
}

InterruptStops::~InterruptStops() { stops_on_interrupt.store(false, std::memory_order_release); }

const std::atomic<bool>& InterruptStops::requested() { return stop_requested; }

uint64_t continue_count() { return continues.load(std::memory_order_relaxed); }

InterruptsHeld::InterruptsHeld() {
  if (held_depth++ > 0) return;
  const sigset_t held = request_signals();
  pthread_sigmask(SIG_BLOCK, &held, &mask_before_held);
}

InterruptsHeld::~InterruptsHeld() {
  if (--held_depth > 0) return;
  pthread_sigmask(SIG_SETMASK, &mask_before_held, nullptr);
}

}  // namespace tidlist
