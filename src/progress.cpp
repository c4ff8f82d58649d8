/*
 * Counts the date-times a walk has visited and writes its progress and closing lines through the
 * console functions.
 */
#include "src/progress.h"

#include <cstdio>
#include <string>

#include "src/console.h"
#include "src/texts.h"

namespace tidlist {

ProgressReporter::ProgressReporter(uint64_t total_date_times) : total_(total_date_times) {}

void ProgressReporter::after_date_times(uint64_t count, uint32_t found_count) {
  visited_ += count;
  // A found count of 0 passes this test too, so lines are also written while nothing is found.
  if (found_count % 10000 != 0 || count == 0) return;
  // The same line repeats for every such date-time; write it in blocks.
  char line[64];
  const int length = std::snprintf(line, sizeof line, texts::kProgressFormat, found_count);
  std::string block;
  const uint64_t per_block = 4096;
  for (uint64_t i = 0; i < per_block && i < count; ++i) block.append(line, length);
  while (count > 0) {
    // Every line in the block has the same length, so the cut falls between lines: a count of
    // 10000 goes out as 4096, 4096 and 1808 lines.
    const uint64_t lines = count < per_block ? count : per_block;
    console::write(std::string_view(block).substr(0, lines * length));
    count -= lines;
  }
}

void ProgressReporter::finish(uint32_t found_count) {
  console::write("\n");
  console::print(texts::kClosingFormat, found_count);
  console::flush();
}

}  // namespace tidlist
