#include "src/interrupt.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>

namespace tidlist {
namespace {

constexpr std::size_t kMaxPath = 4096;
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t ending_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal_number : kEndingSignals) sigaddset(&set, signal_number);
  return set;
}

// Two slots: a new path is copied into the one the handler is not told about,
// then published by switching the index, so the handler never reads a path
// that is being overwritten.
char pending_paths[2][kMaxPath];
std::atomic<int> pending_slot{-1};  // -1: no file to remove
int last_written_slot = 1;          // only set_pending_file touches it
bool stdout_is_terminal = false;

static_assert(std::atomic<int>::is_always_lock_free, "the handler needs a lock-free flag");

extern "C" void on_interrupt(int signal_number) {
  const int slot = pending_slot.load(std::memory_order_acquire);
  if (slot >= 0) unlink(pending_paths[slot]);
  // Leave the shell prompt on a line of its own after the live progress line.
  if (stdout_is_terminal) {
    const ssize_t ignored = ::write(STDOUT_FILENO, "\n", 1);
    static_cast<void>(ignored);
  }
  _exit(signal_number == SIGHUP ? 129 : 130);
}

}  // namespace

void install_interrupt_handling() {
  stdout_is_terminal = isatty(STDOUT_FILENO) == 1;
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  // One ending at a time: the other interrupts wait while the handler runs.
  action.sa_mask = ending_signals();
  for (const int signal_number : kEndingSignals) {
    sigaction(signal_number, &action, nullptr);
  }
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

InterruptsHeld::InterruptsHeld() {
  const sigset_t held = ending_signals();
  pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

InterruptsHeld::~InterruptsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace tidlist
