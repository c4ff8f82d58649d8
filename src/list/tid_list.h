// Folder src/list: the ID list builder. This header is its entry for the
// front end; beside it lie the progress lines, the drift hold and the plain
// reference walk (make_tid_list, a library of its own that only tests and
// benchmarks link). It uses walk (the multi-core walk), kernels, boot, results,
// platform, text and rnglib.
//
// The ID list of one creation: the walk that make_result runs.
#ifndef TIDLIST_LIST_TID_LIST_H_
#define TIDLIST_LIST_TID_LIST_H_

#include <cstdint>

#include "rnglib/parameters.h"
#include "src/boot/boot_message.h"
#include "src/results/result_table.h"

namespace tidlist {

// Walks `range` with both Timer0 values of `params` and No counts 0 to
// `no_count_limit` (at most 9), printing progress and the closing lines, and
// returns the merged table: for every TID the first date-time and No count
// that gave it under both Timer0 values, else the first date-time that gave it
// under the frequent one with no No press.
ResultTable build_tid_list(const RNGLib::Parameters& params, const RNGLib::DateTimeRange& range,
                           unsigned no_count_limit);

// What a walk started now runs on: the boot kernel the dispatch picks on this
// CPU (timing the kernels on the first call, well under a millisecond) and
// the number of threads it spreads over.
struct WalkSetup {
  const char* kernel;  // the kernel's short name, such as "avx2"
  unsigned threads;
};
WalkSetup walk_setup();

}  // namespace tidlist

#endif  // TIDLIST_LIST_TID_LIST_H_
