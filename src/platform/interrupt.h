// Interrupts: a clean ending, and the count of continues after a stop.
//
// Every signal whose default action ends the process and that can be caught
// (Ctrl-C, SIGTERM, the closing of the terminal, a write to a closed pipe, the
// real-time signals and the rest) first removes the temporary file that a
// result.txt being written lives in, so no half-written file is left behind
// and an earlier result.txt stays as it was. A signal ignored when the tool
// starts (as nohup does for SIGHUP) stays ignored. A file-size limit (SIGXFSZ)
// does not kill the tool: the write fails and is reported instead.
//
// A fault of the program itself (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP,
// SIGSYS or SIGABRT raised within the process) removes the file too, then ends
// as it would have without this module: by the signal's default action (a core
// dump where enabled) or through the handler installed before, such as a
// sanitizer's report. The same signals sent by another process are requests to
// end like the others.
//
// On Windows the console's events take the place of the signals: Ctrl-C and
// Ctrl-Break end the tool like SIGINT, the closing of the console, a log-off
// and a shutdown like SIGHUP. They arrive on a thread of their own, which
// removes the file and ends the process at once, without running exit
// handlers while the walk's threads still run. Ctrl-C at a prompt cuts the
// console's read short before that thread starts: the reader waits for it
// (terminal::read_input_byte), so the status is the event's. A stop and
// continue does not exist there.
#ifndef TIDLIST_PLATFORM_INTERRUPT_H_
#define TIDLIST_PLATFORM_INTERRUPT_H_

#include <atomic>
#include <cstdint>

namespace tidlist {

// Installs the handling described above. A requested ending exits with
// status 130 after SIGINT or SIGTERM (Ctrl-C, Ctrl-Break), 129 after SIGHUP
// (the console closed) and 128 + the signal's number after any other; it
// writes a line end first when standard output is a terminal, so the shell
// prompt starts on a line of its own. Call once, early in main(); later calls
// do nothing.
void install_interrupt_handling();

// Records `path` (relative to the working directory, which the tool never
// changes) as the file to remove on an ending signal, replacing any earlier
// one. A signal arriving during the call sees either the old record or the new
// one, never a mix. A path longer than 4095 bytes cannot be recorded and
// clears the record instead. Called from one thread.
void set_pending_file(const char* path);

// Forgets the recorded file (after it has been renamed or removed).
void clear_pending_file();

// Ends the process at once with `status`, as a requested ending does: the
// recorded file is removed first, and no exit handler runs, since other
// threads may still be using what they would tear down. Any thread.
[[noreturn]] void end_at_once(int status);

// How many times the process has been continued (SIGCONT) since the handling
// was installed, for example after Ctrl-Z and fg; always 0 on Windows.
// Lock-free; any thread.
uint64_t continue_count();

// Holds back the requested endings above (not the faults) for its lifetime,
// so that recording a file with set_pending_file() and creating it happen as
// one step; a held ending is handled when the object goes away. On POSIX
// systems the signals are held in the calling thread (the others must not be
// running then), on Windows the console events for the process. Made and
// destroyed in one thread, in nested scopes when more than one.
class InterruptsHeld {
 public:
  InterruptsHeld();
  ~InterruptsHeld();
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;
};

// For its lifetime the first Ctrl-C (SIGINT; on Windows Ctrl-C or
// Ctrl-Break) sets the flag of requested() instead of ending the tool, so that
// a long search can stop and keep what it found; a second one ends the tool
// as usual. Made in one thread, one at a time.
class InterruptStops {
 public:
  InterruptStops();
  ~InterruptStops();
  InterruptStops(const InterruptStops&) = delete;
  InterruptStops& operator=(const InterruptStops&) = delete;

  // Set once a Ctrl-C has asked to stop.
  static const std::atomic<bool>& requested();
};

}  // namespace tidlist

#endif  // TIDLIST_PLATFORM_INTERRUPT_H_
