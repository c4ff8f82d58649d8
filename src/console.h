// Console output of the tool. Texts are handed in as CP932 bytes and reach
// standard output in the order written; message() adds the line end and flush
// that every message of the dialogue has.
#ifndef TIDLIST_CONSOLE_H_
#define TIDLIST_CONSOLE_H_

#include <string_view>

namespace tidlist::console {

// Writes CP932 text as it is (no line end, no flush).
void write(std::string_view cp932);

// Formatted print of a CP932 format; no line end beyond those in the format.
[[gnu::format(printf, 1, 2)]] void print(const char* format, ...);

// The text, a line end and a flush.
void message(std::string_view cp932);

void flush();

// True when standard output is a terminal (the live progress display and the
// UTF-8 conversion apply only there).
bool is_terminal();

}  // namespace tidlist::console

#endif  // TIDLIST_CONSOLE_H_
