// Clean ending on an interrupt.
//
// Ctrl-C (SIGINT), SIGTERM and the closing of the terminal (SIGHUP) end the
// tool at once, but first remove the temporary file that a result.txt being
// written lives in, so no half-written file is left behind. A file-size limit
// (SIGXFSZ) does not kill the tool: the write fails and is reported instead.
#ifndef TIDLIST_INTERRUPT_H_
#define TIDLIST_INTERRUPT_H_

#include <signal.h>

namespace tidlist {

// Installs the signal handling described above. Exit status 130 after SIGINT
// or SIGTERM, 129 after SIGHUP. Call once, early in main().
void install_interrupt_handling();

// Records `path` (relative to the working directory, which the tool never
// changes) as the file to remove on an interrupt, replacing any earlier one.
// A signal arriving during the call sees either the old record or the new
// one, never a mix. A path longer than 4095 bytes cannot be recorded and
// clears the record instead. Called from one thread.
void set_pending_file(const char* path);

// Forgets the recorded file (after it has been renamed or removed).
void clear_pending_file();

// Holds back the interrupts above in the calling thread for its lifetime, so
// that creating a file and recording it with set_pending_file() happen as one
// step; a held interrupt is handled when the object goes away.
class InterruptsHeld {
 public:
  InterruptsHeld();
  ~InterruptsHeld();
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace tidlist

#endif  // TIDLIST_INTERRUPT_H_
