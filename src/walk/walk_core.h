// The walk core: what one walker does with a chunk of a planned walk, and
// the merge of what a walk found. It needs no threads, so the console tool's
// threads (walk_execution.cpp) and the page's workers (src/web/chunk_walk.cpp)
// run this same code; they differ only in how they share what they find.
//
// The contract:
// - A walk visits the positions of a WalkPlan. A walker scans chunks of them
//   with a BatchScan of its own, in increasing order of position;
//   scan_chunk() cuts a chunk into batches (within one day, at most kBatch
//   date-times), makes the day's two boot messages and hashes them.
// - What a chunk gives goes to the walker's Finds, a type with
//     bool stopped();  // asked before each batch: true ends the chunk there
//     void fallback(uint64_t position, uint32_t tid);
//     void both(uint64_t position, unsigned no_count, uint32_t tid);
//   fallback(): the walker's first date-time that gives `tid` under the
//   frequent Timer0 with no No press (at most once per TID and walker);
//   both(): a date-time and No count that give `tid` under both Timer0
//   values. Each kind comes in walk order.
// - The ID list keeps each TID's first both() in the walk's BothSlots, from
//   which the walker's BatchScan learns which TIDs are settled and leaves out
//   the drift messages that cannot matter. A use that wants every both() of
//   the walk (a search for chosen IDs) lowers no slot, or hashes with
//   DriftHashing::kEveryDateTime: then nothing is left out.
// - for_each_batch() is the same cut into batches for a use that hashes
//   messages of its own (other Timer0 values, keys held at boot).
// - On several cores each walker is a part of run_parts() (walk_threads.h)
//   and takes chunks in walk order (ChunkPlan); on the page each worker is one.
#ifndef TIDLIST_WALK_WALK_CORE_H_
#define TIDLIST_WALK_WALK_CORE_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "rnglib/lcg.h"
#include "rnglib/parameters.h"
#include "src/boot/boot_state.h"
#include "src/kernels/day_messages.h"
#include "src/walk/batch_scan.h"
#include "src/walk/walk_plan.h"
#include "src/walk/walk_slots.h"

namespace tidlist::walk {

// Calls body(day, position, words, count) for the batches of positions
// [begin, end) of `plan` (end at most plan.size()) in walk order: `count`
// date-times from `position` on, all of the day `day` (hour..second unused),
// with time words `words`. A body that returns false ends the walk there.
template <typename Body>
void for_each_batch(const WalkPlan& plan, uint64_t begin, uint64_t end, Body&& body) {
  const uint64_t per_day = plan.times_per_day();
  end = std::min(end, plan.size());
  for (uint64_t position = begin; position < end;) {
    const uint64_t first_time = position % per_day;
    const size_t count = std::min<uint64_t>({end - position, per_day - first_time, kBatch});
    if (!body(plan.days()[position / per_day], position, &plan.time_words()[first_time], count)) {
      return;
    }
    position += count;
  }
}

// What a BatchScan offers, handed to a walker's Finds one TID at a time.
template <typename Finds>
struct FindsOffers {
  Finds& finds;

  void frequent(uint64_t position, uint32_t tid) { finds.fallback(position, tid); }
  // Out of line: matches are rare, and the scan's loops stay small without them.
  [[gnu::noinline]] void both(uint64_t position, uint64_t frequent_state, unsigned mask) {
    for (; mask != 0; mask &= mask - 1) {
      const unsigned n = static_cast<unsigned>(__builtin_ctz(mask));
      finds.both(position, n, tid_of_state(RNGLib::lcg_advance(frequent_state, n)));
    }
  }
};

// Scans positions [begin, end) of `plan` with the two Timer0 values of
// `params` through the walker's `batches`, telling `finds` what they give.
template <typename Finds>
void scan_chunk(const RNGLib::Parameters& params, const WalkPlan& plan, uint64_t begin,
                uint64_t end, BatchScan& batches, Finds& finds) {
  FindsOffers<Finds> offers{finds};
  for_each_batch(
      plan, begin, end,
      [&](const RNGLib::DateTime& day, uint64_t position, const uint32_t* words, size_t count) {
        if (finds.stopped()) return false;
        batches.scan(kernels::day_messages(params, day), position, words, count, offers);
        return true;
      });
}

// Writes the merged table's line of a TID at `out` (kMaxResultLineLength
// bytes) and returns its length: its both-Timer0 entry `both` when it has
// one, else its fallback entry at position `fallback`, else the no-entry
// line (BothKey::none() and kNoPosition: not found).
size_t write_merged_line(const WalkPlan& plan, BothKey both, uint64_t fallback, char* out);

}  // namespace tidlist::walk

#endif  // TIDLIST_WALK_WALK_CORE_H_
