/*
 * Walks a list chunk by chunk and merges the chunks' reports into one table. ChunkWalker::walk()
 * runs the scan with a Finds object that writes into the walker's own report, while the slots
 * carry what is settled from one chunk to the next. ListMerger::add() keeps the first valid
 * position per TID, and table() and file_bytes() write their lines from what it kept.
 */
#include "src/web/chunk_walk.h"

#include <string>

#include "src/boot/boot_message.h"
#include "src/kernels/boot_kernel.h"
#include "src/results/result_file.h"
#include "src/results/result_line.h"
#include "src/walk/walk_core.h"

namespace tidlist::web {
namespace {

using walk::BothKey;
using walk::kNoPosition;

uint64_t position_of(uint32_t high, uint32_t low) { return (uint64_t{high} << 32) | low; }
uint32_t high_word(uint64_t position) { return static_cast<uint32_t>(position >> 32); }
uint32_t low_word(uint64_t position) { return static_cast<uint32_t>(position); }

}  // namespace

// What the walker's scan finds, into the report of its chunk.
struct ChunkWalker::Finds {
  ChunkWalker& walker;

  bool stopped() const { return false; }
  void fallback(uint64_t position, uint32_t tid) {
    // Kept apart while the scan runs, because both-Timer0 groups are still being appended to
    // report_; walk() joins this part on at the end.
    walker.fallback_part_.insert(walker.fallback_part_.end(),
                                 {tid, high_word(position), low_word(position)});
    ++walker.report_[1];
  }
  void both(uint64_t position, unsigned no_count, uint32_t tid) {
    // Words are added only when lower() returns true, and the count in word 0 rises with them, so
    // it matches the number of groups of four.
    if (walker.slots_->lower(tid, BothKey(position, no_count))) {
      walker.report_.insert(walker.report_.end(),
                            {tid, high_word(position), low_word(position), no_count});
      ++walker.report_[0];
    }
  }
};

// scan_ is built from *slots_, so slots_ must stay declared before it in the class: members are
// initialized in declaration order.
ChunkWalker::ChunkWalker(const ListRecord& record)
    : params_(record.walk_parameters()),
      plan_(record.date_times()),
      scan_(slots_->keys, slots_->filled, record.no_count_limit,
            kernels::kernel_drift_hashing(kernels::active_kernel()),
            kernels::kernel_split_below(kernels::active_kernel())) {}

void ChunkWalker::settle(std::span<const uint32_t> found) {
  // An incomplete last group is ignored: of 10 words, the groups at 0 and 4 are read and the last
  // 2 words are not.
  for (size_t k = 0; k + 4 <= found.size(); k += 4) {
    // Words that name no entry of a list are passed over.
    if (found[k + 3] > kMaxNoCount) continue;
    slots_->lower(found[k] % kTidCount,
                  BothKey(position_of(found[k + 1], found[k + 2]), found[k + 3]));
  }
}

std::span<const uint32_t> ChunkWalker::walk(uint64_t begin, uint64_t end) {
  // The first two words are the counts that Finds raises in place, so they must exist before the
  // scan starts.
  report_.assign(2, 0);
  fallback_part_.clear();
  Finds finds{*this};
  walk::scan_chunk(params_, plan_, begin, end, scan_, finds);
  report_.insert(report_.end(), fallback_part_.begin(), fallback_part_.end());
  return report_;
}

ListMerger::ListMerger(uint32_t lower_second, uint32_t upper_second)
    : plan_(list_date_times(lower_second, upper_second)),
      found_both_(kTidCount),
      both_(kTidCount, BothKey::none()),
      fallback_(kTidCount, kNoPosition) {
  // Each TID enters found_ at most once with four words, so this room is enough and the vector
  // does not reallocate while it grows.
  found_.reserve(kTidCount * 4);
}

void ListMerger::add(std::span<const uint32_t> report) {
  if (finished() || report.size() < 2) return;
  const uint64_t both_count = report[0];
  const uint64_t fallback_count = report[1];
  // The counts are widened to 64 bits so that the products cannot wrap. With 2 candidates and 1
  // fallback position the size must be 2 + 8 + 3 = 13 words; a report of another size is dropped
  // whole.
  if (report.size() != 2 + both_count * 4 + fallback_count * 3) return;
  const uint32_t* both = report.data() + 2;
  for (uint64_t k = 0; k < both_count && !finished(); ++k, both += 4) {
    const uint32_t tid = both[0] % kTidCount;
    const uint64_t position = position_of(both[1], both[2]);
    if (found_both_[tid] || position >= plan_.size() || both[3] > kMaxNoCount) continue;
    found_both_[tid] = 1;
    both_[tid] = BothKey(position, both[3]);
    found_.insert(found_.end(), {tid, both[1], both[2], both_[tid].no_count()});
    ++found_count_;
  }
  // Found from the count rather than from `both`, since the loop above can end early when the last
  // TID is found.
  const uint32_t* fallback = report.data() + 2 + both_count * 4;
  for (uint64_t k = 0; k < fallback_count; ++k, fallback += 3) {
    const uint32_t tid = fallback[0] % kTidCount;
    const uint64_t position = position_of(fallback[1], fallback[2]);
    if (fallback_[tid] == kNoPosition && position < plan_.size()) fallback_[tid] = position;
  }
}

ResultTable ListMerger::table() const {
  ResultTable table(kTidCount);
  char line[kMaxResultLineLength];
  for (uint32_t tid = 0; tid < kTidCount; ++tid) {
    table[tid].assign(line, walk::write_merged_line(plan_, both_[tid], fallback_[tid], line));
  }
  return table;
}

std::string ListMerger::file_bytes() const {
  std::string bytes;
  bytes.reserve(kResultFileBytes);
  char line[kMaxResultLineLength];
  for (uint32_t tid = 0; tid < kTidCount; ++tid) {
    char number[kTidDigits];
    // Fills from the right and runs for all digits even when value reaches 0, which gives the
    // leading zeros: TID 42 puts 2 in the last place, 4 before it and 0 in the rest.
    for (uint32_t value = tid, digit = kTidDigits; digit-- > 0; value /= 10) {
      number[digit] = static_cast<char>('0' + value % 10);
    }
    bytes.append(number, sizeof number).append(kTidSeparator);
    bytes.append(line, walk::write_merged_line(plan_, both_[tid], fallback_[tid], line));
    bytes.append(kResultLineEnd);
  }
  return bytes;
}

}  // namespace tidlist::web
