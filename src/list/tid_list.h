// Folder src/list: the ID list builder. This header is its entry for the
// front end; beside it lie the drift hold and the plain reference walk
// (make_tid_list, a library of its own that only tests and benchmarks link).
// It uses walk (the multi-core walk and the progress sink it reports
// through), kernels, boot, results, platform, text and rnglib.
//
// The ID list of one creation: the walk that make_result runs.
#ifndef TIDLIST_LIST_TID_LIST_H_
#define TIDLIST_LIST_TID_LIST_H_

#include <cstdint>

#include "rnglib/parameters.h"
#include "src/results/list_record.h"
#include "src/results/result_table.h"
#include "src/walk/progress_sink.h"

namespace tidlist {

// The number of date-times a walk of `range` visits unless it finishes early.
uint64_t date_times_in(const RNGLib::DateTimeRange& range);

// A finished ID list and the threads its walk ran on: fewer walked than
// planned when some could not be started (the list is whole either way).
struct BuiltList {
  ResultTable table;
  unsigned threads_planned = 0;
  unsigned threads_walked = 0;
};

// Walks the date-times of `record` (within its limits) with its walk
// parameters and No counts 0 to its No limit, reporting to `progress` after
// the date-times it visits and at its end, and returns the merged table: for
// every TID its both-Timer0 entry, else its fallback entry.
BuiltList build_tid_list(const ListRecord& record, ProgressSink& progress);

// What a walk started now runs on: the boot kernel the dispatch picks on this
// CPU (timing the kernels briefly on the first call) and the number of
// threads it spreads over.
struct WalkSetup {
  const char* kernel;  // the kernel's short name, such as "avx2"
  unsigned threads;
};
WalkSetup walk_setup();

}  // namespace tidlist

#endif  // TIDLIST_LIST_TID_LIST_H_
