/*
 * Hands a record's parameters, date-times and No limit to the multi-core walk, then repackages its
 * result; no state is kept here.
 */
#include "src/list/tid_list.h"

#include <utility>

#include "src/kernels/boot_kernel.h"
#include "src/walk/fast_walk.h"

namespace tidlist {

// Builds a plan for the range just to read its size.
uint64_t date_times_in(const RNGLib::DateTimeRange& range) { return walk::WalkPlan(range).size(); }

BuiltList build_tid_list(const ListRecord& record, ProgressSink& progress) {
  walk::WalkOptions options;
  options.no_count_limit = record.no_count_limit;
  walk::WalkResult result =
      walk::fast_walk(record.walk_parameters(), record.date_times(), options, progress);
  // Moves the table out rather than copying it.
  return {std::move(result.table), result.threads_planned, result.threads_walked};
}

WalkSetup walk_setup() {
  return {kernels::kernel_name(kernels::active_kernel()), walk::usable_cpus()};
}

}  // namespace tidlist
