// Folder src/platform: everything that depends on the operating system
// (terminal output, interrupts, file access, the processor count), so that the
// folders above it never ask which system they run on. Each header is the one
// interface of every system; the build picks a source of the system for it,
// named for what it needs: _posix where POSIX calls do (terminal output with
// iconv and nl_langinfo, interrupts with sigaction and a thread's signal mask),
// _linux where Linux's own do (file access: O_TMPFILE, linkat of
// /proc/self/fd or AT_EMPTY_PATH, fdatasync, flock; the processor count:
// sched_getaffinity), _windows for Windows. Of the program it uses only the
// character classes of text (char_class.h).
//
// A new POSIX system takes the _posix sources as they are and brings
// file_access_<system>.cpp and processors_<system>.cpp: a file written whole
// before it takes its name (an unnamed file linked in, or a named temporary
// one renamed over the old), its data and its directory flushed to the disk,
// an exclusive lock that a killed process drops, and the processors the
// process may run on.
//
// Console output of the tool, and what the readers of typed answers need to
// know of standard input. Texts are handed in as CP932 bytes and reach
// standard output in the order written; message() adds the line end and flush
// that every message of the dialogue has.
//
// On a terminal every text is converted just before it is written to the
// codeset of the terminal's locale (terminal_codeset()), so the Japanese texts
// read correctly there; a CP932 (Shift-JIS) locale gets the bytes as given, as
// do pipes and files.
//
// On Windows a console window is given every text as UTF-16 (WriteConsoleW),
// so it reads correctly whatever the console's code page; pipes and files get
// the CP932 bytes, each LF written as CR LF.
#ifndef TIDLIST_PLATFORM_TERMINAL_H_
#define TIDLIST_PLATFORM_TERMINAL_H_

#include <cstdio>
#include <string>
#include <string_view>

namespace tidlist::terminal {

// What happens when a write or a flush of standard output fails (a full
// disk, a pipe whose reader is gone while SIGPIPE is ignored, a console that
// refuses text): the handler is called with the errno value of the failure
// and does not return. Until one is set such a failure goes unnoticed. Any
// thread may meet the failure: the handler must be safe for that.
using OutputFailureHandler = void (*)(int error);
void set_output_failure_handler(OutputFailureHandler handler);

// For the system's sources: hands a failure of standard output to the
// handler (errno `error`, EIO when 0).
void output_failed(int error);

// Writes CP932 text (no line end, no flush). Each call is converted on its
// own, so callers write whole characters.
void write(std::string_view cp932);

// The text, a line end and a flush.
void message(std::string_view cp932);

void flush();

// Writes CP932 text to standard error, unbuffered; converted as write()
// converts for standard output when standard error is a terminal.
void write_error(std::string_view cp932);

// Writes command-line argument `index` (argv[index], given as `argument`) to
// standard error as the user typed it: in the user's own encoding on POSIX
// systems; at a Windows console from the wide command line, so that every
// character of a file name shows.
void write_error_argument(int index, std::string_view argument);

// True when standard output is a terminal (the live progress display and the
// conversion apply only there); on Windows, a console window (the C
// runtime's isatty() would also say so of NUL).
bool is_terminal();

// The same of standard error, where a search's live progress goes.
bool is_error_terminal();

// The codeset texts are converted to on their way to standard output: the
// terminal's (see terminal_codeset()), or "CP932" when they go out as given.
// Decided at the first call and fixed for the rest of the run. On Windows
// always "CP932": a console window is given UTF-16.
std::string output_codeset();

// The codeset of a terminal whose locale is named by the values of LC_ALL,
// LC_CTYPE and LANG (each null when unset; the first that is set and not
// empty names it). The codeset the name gives, whether or not that locale is
// installed: "UTF-8", "EUC-JP", "CP932" for the Shift-JIS names (texts go
// out unchanged) or the codeset as the name spells it. A name without one
// ("ja_JP") takes `installed_codeset`, the installed locale's own (null when
// it is not installed). C, POSIX, no name at all and plain ASCII give "UTF-8",
// what terminals show today.
std::string terminal_codeset(const char* lc_all, const char* lc_ctype, const char* lang,
                             const char* installed_codeset);

// The UTF-8 form of CP932 text. Bytes that do not form a CP932 character
// (including a lead byte cut off at the end) each become '?'; the rest of the
// text is still converted.
std::string cp932_to_utf8(std::string_view cp932);

// How the characters typed at standard input are encoded, as far as the
// readers need it to take full-width digits, letters and spaces.
enum class InputEncoding {
  kCp932,
  kUtf8,
  kEucJp,
  kOther,  // one byte a character as far as the readers know
};

// The encoding of a codeset name as terminal_codeset() gives it.
InputEncoding encoding_of_codeset(std::string_view codeset);

// The encoding of standard input: at a terminal the terminal's own (its
// locale's codeset; on Windows the console's input code page), on pipes and
// files CP932, the tool's own. Decided once.
InputEncoding input_encoding();

// The next byte typed on `in`, or EOF; what the readers read with. At a
// Windows console the end of input is Ctrl-Z and a read that Ctrl-C or
// Ctrl-Break cuts short ends the program with the interrupt's status (130),
// never as the end of input; elsewhere it is std::getc().
int read_input_byte(std::FILE* in);

// True when the tool is the only program of its console window (started by a
// double-click or a file dropped onto it), so the window closes the moment
// the tool ends. Always false on POSIX systems.
bool is_alone_in_its_window();

// Waits for Enter (or the end of input) at the console, so that a window the
// tool is alone in stays open until its last message is read. Does nothing
// on POSIX systems.
void wait_for_enter();

}  // namespace tidlist::terminal

#endif  // TIDLIST_PLATFORM_TERMINAL_H_
