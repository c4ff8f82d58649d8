#include "src/list/tid_list.h"

#include <utility>

#include "src/list/engine/boot_kernel.h"
#include "src/list/engine/fast_walk.h"
#include "src/platform/terminal.h"
#include "src/text/texts.h"

namespace tidlist {

ResultTable build_tid_list(const RNGLib::Parameters& params, const RNGLib::DateTimeRange& range,
                           unsigned no_count_limit) {
  const engine::WalkPlan plan(range);
  ProgressReporter progress(plan.size());
  engine::WalkOptions options;
  options.no_count_limit = no_count_limit;
  engine::WalkResult result = engine::fast_walk(params, plan, options, progress);
  // The list is whole either way; the user learns why the walk took longer.
  if (result.threads_walked < result.threads_planned) {
    terminal::message(texts::threads_not_started(result.threads_planned, result.threads_walked));
  }
  return std::move(result.table);
}

WalkSetup walk_setup() {
  return {engine::kernel_name(engine::active_kernel()), engine::usable_cpus()};
}

}  // namespace tidlist
