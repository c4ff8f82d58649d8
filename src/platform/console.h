// Folder src/platform: everything that depends on the operating system
// (console output, interrupts, file access, the processor count), so that the
// folders above it never ask which system they run on. Each header is the one
// interface of every system; the build picks a POSIX or a Windows source for
// it. It uses nothing of the program.
//
// Console output of the tool. Texts are handed in as CP932 bytes and reach
// standard output in the order written; message() adds the line end and flush
// that every message of the dialogue has.
//
// On a terminal whose locale uses UTF-8 every text is converted to UTF-8 just
// before it is written, so the Japanese texts read correctly there. On pipes,
// files and other locales the bytes go out exactly as given.
//
// On Windows a console window is given every text as UTF-16 (WriteConsoleW),
// so it reads correctly whatever the console's code page; pipes and files get
// the CP932 bytes, each LF written as CR LF.
#ifndef TIDLIST_PLATFORM_CONSOLE_H_
#define TIDLIST_PLATFORM_CONSOLE_H_

#include <string>
#include <string_view>

namespace tidlist::console {

// Writes CP932 text (no line end, no flush). Each call is converted on its
// own, so callers write whole characters.
void write(std::string_view cp932);

// The text, a line end and a flush.
void message(std::string_view cp932);

void flush();

// Writes CP932 text to standard error, unbuffered; converted to UTF-8 when
// standard error is a terminal whose locale uses UTF-8, as write() does for
// standard output.
void write_error(std::string_view cp932);

// True when standard output is a terminal (the live progress display and the
// UTF-8 conversion apply only there); on Windows, a console window (the C
// runtime's isatty() would also say so of NUL).
bool is_terminal();

// True when texts are converted to UTF-8 on the way out: standard output is a
// terminal and the locale's character set is UTF-8. Decided once, at the first
// call (or the first write), and fixed for the rest of the run. Always false on
// Windows, whose console is given UTF-16.
bool converts_to_utf8();

// The UTF-8 form of CP932 text. Bytes that do not form a CP932 character
// (including a lead byte cut off at the end) each become '?'; the rest of the
// text is still converted.
std::string cp932_to_utf8(std::string_view cp932);

}  // namespace tidlist::console

#endif  // TIDLIST_PLATFORM_CONSOLE_H_
