/*
 * Builds message() from the write() and flush() that each platform supplies.
 */
#include "src/platform/console.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace tidlist::console {

void message(std::string_view cp932) {
  write(cp932);
  write("\n");
  flush();
}

}  // namespace tidlist::console
