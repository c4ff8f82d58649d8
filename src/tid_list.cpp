/*
 * Builds the list by one walk of the range, whose size the progress reporter gets beforehand, and
 * keeps only the merged table.
 */
#include "src/tid_list.h"

#include "src/engine/fast_walk.h"

namespace tidlist {

ResultTable build_tid_list(const RNGLib::Parameters& params, const RNGLib::DateTimeRange& range,
                           unsigned no_count_limit) {
  ProgressReporter progress(engine::WalkPlan(range).size());
  engine::WalkOptions options;
  options.no_count_limit = no_count_limit;
  return engine::fast_walk(params, range, options, progress).table;
}

}  // namespace tidlist
