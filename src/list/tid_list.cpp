#include "src/list/tid_list.h"

#include "src/list/engine/fast_walk.h"

namespace tidlist {

ResultTable build_tid_list(const RNGLib::Parameters& params, const RNGLib::DateTimeRange& range,
                           unsigned no_count_limit) {
  const engine::WalkPlan plan(range);
  ProgressReporter progress(plan.size());
  engine::WalkOptions options;
  options.no_count_limit = no_count_limit;
  return engine::fast_walk(params, plan, options, progress).table;
}

}  // namespace tidlist
