/*
 * Turns what a walk found for one TID into its table line.
 */
#include "src/walk/walk_core.h"

#include <cstring>
#include <string>

#include "src/results/result_line.h"

namespace tidlist::walk {

size_t write_merged_line(const WalkPlan& plan, BothKey both, uint64_t fallback, char* out) {
  if (!both.is_none()) return write_result_line(plan.at(both.position()), both.no_count(), out);
  if (fallback != kNoPosition) return write_result_line(plan.at(fallback), 0, out);
  // Built once, on the first miss; merging threads that get here together wait for that one
  // initialization.
  static const std::string no_entry = no_entry_line();
  std::memcpy(out, no_entry.data(), no_entry.size());
  return no_entry.size();
}

}  // namespace tidlist::walk
