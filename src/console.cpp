/*
 * Sends text through the buffer of stdout, which message() flushes after its line end.
 */
#include "src/console.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <string>

namespace tidlist::console {

// Goes by length, since a view need not end in a NUL.
void write(std::string_view cp932) { std::fwrite(cp932.data(), 1, cp932.size(), stdout); }

void print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stdout, format, args);
  va_end(args);
}

void message(std::string_view cp932) {
  write(cp932);
  write("\n");
  flush();
}

void flush() { std::fflush(stdout); }

bool is_terminal() { return isatty(STDOUT_FILENO) == 1; }

}  // namespace tidlist::console
