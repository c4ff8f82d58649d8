// Folder src/web: what the web page calls, compiled to WebAssembly with the
// same walk, result and configuration code as the console tool. It uses
// config, walk (its core), kernels, boot, results, platform and text.
//
// The page's walk. A browser gives each Web Worker an engine of its own and
// no memory they share, so the walk is split in two:
// - ChunkWalker, one per worker, walks the chunks of walk positions it is
//   handed (in walk order) with the walk core (src/walk/walk_core.h), as a
//   thread of the console tool's walk does, and reports, per TID, its first
//   both-Timer0 candidate and its first fallback position; the entries
//   merged so far, handed to it with its chunks, spare it drift messages;
// - ListMerger, on the page, takes the chunks' reports in walk order, as the
//   console tool's ordered replay does, keeps each TID's first entry, tells
//   the early finish and makes the same merged table as the console tool.
// A report is a list of 32-bit words: the count of both-Timer0 candidates,
// the count of fallback positions, then per both-Timer0 candidate (TID,
// position's high word, position's low word, No count) in walk order, then
// per fallback position (TID, high word, low word) in walk order.
#ifndef TIDLIST_WEB_CHUNK_WALK_H_
#define TIDLIST_WEB_CHUNK_WALK_H_

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "rnglib/parameters.h"
#include "src/results/list_record.h"
#include "src/results/result_table.h"
#include "src/walk/batch_scan.h"
#include "src/walk/walk_plan.h"
#include "src/walk/walk_slots.h"

namespace tidlist::web {

class ChunkWalker {
 public:
  // Walks the list `record` (within its limits) describes.
  explicit ChunkWalker(const ListRecord& record);

  uint64_t size() const { return plan_.size(); }

  // Takes in both-Timer0 entries that the merged walk already has, as
  // ListMerger::found() gives them: a date-time whose frequent message gives
  // only TIDs settled before it needs no drift message (the walk's drift
  // policy, walk::BatchScan), and a TID settled before a chunk is not
  // reported for it.
  void settle(std::span<const uint32_t> found);

  // Walks positions [begin, end) and returns its report; a TID this walker
  // has reported or been given before (from an earlier chunk, as chunks come
  // in walk order) is left out, since its earlier position wins. The report
  // stays valid until the next call.
  std::span<const uint32_t> walk(uint64_t begin, uint64_t end);
  // The report of the last walk().
  std::span<const uint32_t> report() const { return report_; }

 private:
  struct Finds;

  RNGLib::Parameters params_;
  walk::WalkPlan plan_;
  // Per TID the first both-Timer0 key this walker found or was given, where
  // the scan reads them; in a place of their own, so that a walker can move.
  std::unique_ptr<walk::BothSlots> slots_ = std::make_unique<walk::BothSlots>();
  walk::BatchScan scan_;
  std::vector<uint32_t> report_;
  std::vector<uint32_t> fallback_part_;
};

class ListMerger {
 public:
  // The merge of a list of seconds `lower_second` to `upper_second`.
  ListMerger(uint32_t lower_second, uint32_t upper_second);

  // Takes the report of the next chunk in walk order. After the early finish
  // (every TID has a both-Timer0 entry) nothing more counts.
  void add(std::span<const uint32_t> report);

  // The walk positions of the range.
  uint64_t size() const { return plan_.size(); }

  uint32_t found_count() const { return found_count_; }
  bool finished() const { return found_count_ == kTidCount; }
  // Per TID, 1 when its line is its first find under both Timer0 values.
  const std::vector<uint8_t>& found_both() const { return found_both_; }
  // The both-Timer0 entries taken so far, in the order they were taken: per
  // entry (TID, position's high word, position's low word, No count).
  std::span<const uint32_t> found() const { return found_; }

  // The merged table (walk::write_merged_line).
  ResultTable table() const;
  // The bytes of the result file of table(), as write_result_file() writes
  // them, made in one buffer: the page takes the list as bytes.
  std::string file_bytes() const;

 private:
  walk::WalkPlan plan_;
  uint32_t found_count_ = 0;
  std::vector<uint8_t> found_both_;
  std::vector<walk::BothKey> both_;  // per TID its both-Timer0 entry, or none
  std::vector<uint64_t> fallback_;   // per TID its fallback entry, or kNoPosition
  std::vector<uint32_t> found_;
};

}  // namespace tidlist::web

#endif  // TIDLIST_WEB_CHUNK_WALK_H_
