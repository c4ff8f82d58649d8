#include "src/platform/console.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace tidlist::console {

void print(const char* format, ...) {
  char small[256];
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (length < 0) {
    va_end(again);
    return;
  }
  if (static_cast<size_t>(length) < sizeof small) {
    va_end(again);
    write(std::string_view(small, length));
    return;
  }
  std::vector<char> large(static_cast<size_t>(length) + 1);
  std::vsnprintf(large.data(), large.size(), format, again);
  va_end(again);
  write(std::string_view(large.data(), length));
}

void message(std::string_view cp932) {
  write(cp932);
  write("\n");
  flush();
}

}  // namespace tidlist::console
