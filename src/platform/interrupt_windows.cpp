#include "src/platform/interrupt.h"

#include <io.h>
#include <windows.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "src/platform/windows_support.h"

namespace tidlist {
namespace {

constexpr std::size_t kMaxPath = 4096;
// How long a console read cut short waits for its event's thread: far longer
// than the system takes to start it, so only a read that no event cut short
// runs into it.
constexpr DWORD kCutReadEventMilliseconds = 10000;

// Held by every InterruptsHeld and taken for good by an ending, which thus
// waits for a held section to close.
SRWLOCK hold = SRWLOCK_INIT;
thread_local unsigned held_depth = 0;

// The file to remove on an ending, guarded by its own lock: it is recorded
// and forgotten outside held sections too.
SRWLOCK pending_lock = SRWLOCK_INIT;
wchar_t pending_path[kMaxPath];
bool pending = false;

// Set once an ending has begun; never reset.
HANDLE ending_started = nullptr;

bool is_console(int fd) {
  DWORD mode;
  return GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &mode) != 0;
}

// While an InterruptStops lives, the first Ctrl-C only sets stop_requested.
std::atomic<bool> stops_on_interrupt{false};
std::atomic<bool> stop_requested{false};

void remove_pending_file() {
  AcquireSRWLockExclusive(&pending_lock);
  if (pending) windows::retry_while_held([] { return DeleteFileW(pending_path) != 0; });
  pending = false;
  ReleaseSRWLockExclusive(&pending_lock);
}

// Runs on a thread the system starts for the event. The file goes first, then
// the process ends at once: exit handlers would tear down what the walk's
// threads still use.
BOOL WINAPI on_console_event(DWORD event) {
  UINT status;
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      if (stops_on_interrupt.load() && !stop_requested.exchange(true)) return TRUE;
      status = 130;
      break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      status = 129;
      break;
    default:
      return FALSE;
  }
  if (ending_started != nullptr) SetEvent(ending_started);
  AcquireSRWLockExclusive(&hold);
  remove_pending_file();
  // Leave the prompt on a line of its own after the live progress line.
  if (is_console(1)) {
    DWORD wrote;
    WriteConsoleW(reinterpret_cast<HANDLE>(_get_osfhandle(1)), L"\n", 1, &wrote, nullptr);
  }
  TerminateProcess(GetCurrentProcess(), status);
  return TRUE;
}

// A fault of the program: the file goes, and the fault ends the process as it
// would have without this module.
LONG WINAPI on_fault(EXCEPTION_POINTERS*) {
  if (TryAcquireSRWLockExclusive(&pending_lock)) {
    if (pending) DeleteFileW(pending_path);
    pending = false;
    ReleaseSRWLockExclusive(&pending_lock);
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

extern "C" void on_abort(int signal_number) {
  on_fault(nullptr);
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

}  // namespace

void install_interrupt_handling() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  ending_started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // A process started with Ctrl-C ignored gets no such event: it stays ignored.
  SetConsoleCtrlHandler(on_console_event, TRUE);
  SetUnhandledExceptionFilter(on_fault);
  std::signal(SIGABRT, on_abort);
}

void set_pending_file(const char* path) {
  const std::wstring wide = windows::wide_path(path);
  AcquireSRWLockExclusive(&pending_lock);
  pending = !wide.empty() && wide.size() < kMaxPath;
  if (pending) std::memcpy(pending_path, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
  ReleaseSRWLockExclusive(&pending_lock);
}

void clear_pending_file() {
  AcquireSRWLockExclusive(&pending_lock);
  pending = false;
  ReleaseSRWLockExclusive(&pending_lock);
}

void end_at_once(int status) {
  remove_pending_file();
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  std::_Exit(status);
}

InterruptStops::InterruptStops() {
  stop_requested.store(false);
  stops_on_interrupt.store(true);
}

InterruptStops::~InterruptStops() { stops_on_interrupt.store(false); }

const std::atomic<bool>& InterruptStops::requested() { return stop_requested; }

uint64_t continue_count() { return 0; }

namespace windows {

void await_console_ending() {
  if (ending_started == nullptr) return;
  // Once the event's thread runs it ends the process; this thread stays out
  // of its way until then.
  if (WaitForSingleObject(ending_started, kCutReadEventMilliseconds) == WAIT_OBJECT_0) {
    Sleep(INFINITE);
  }
}

}  // namespace windows

InterruptsHeld::InterruptsHeld() {
  if (held_depth++ == 0) AcquireSRWLockExclusive(&hold);
}

InterruptsHeld::~InterruptsHeld() {
  if (--held_depth == 0) ReleaseSRWLockExclusive(&hold);
}

}  // namespace tidlist
