/*
 * Scans chunks of the date-time range for TIDs and merges the chunk reports into one result list.
 * In walk(), each batch goes to scan_, which hands its finds to Offers; these fill report_ and
 * frequent_part_, joined at the end. The slots outlive a chunk, so entries from settle() or an
 * earlier walk() hold for later ones. ListMerger::add() keeps the first valid position per TID and
 * therefore needs the reports in walk order; table() and file_bytes() turn the kept positions back
 * into date-times.
 */
#include "src/web/chunk_walk.h"

#include <algorithm>
#include <string>

#include "rnglib/lcg.h"
#include "src/boot/boot_message.h"
#include "src/boot/boot_seed.h"
#include "src/kernels/boot_kernel.h"
#include "src/kernels/day_messages.h"
#include "src/list/tid_list.h"
#include "src/results/result_file.h"
#include "src/results/result_line.h"

namespace tidlist::web {
namespace {

// Marks a TID without a frequent position. It can't clash with a real one, since add() stores only
// positions below plan_.size().
constexpr uint64_t kNoPosition = UINT64_MAX;

// Widened before the shift, because shifting a 32-bit value by 32 is undefined. High 1 and low 5
// give 4294967301.
uint64_t position_of(uint32_t high, uint32_t low) { return (uint64_t{high} << 32) | low; }
uint32_t high_word(uint64_t position) { return static_cast<uint32_t>(position >> 32); }
uint32_t low_word(uint64_t position) { return static_cast<uint32_t>(position); }

// The console tool's range: seconds `lower` to `upper` of every minute of the century.
RNGLib::DateTimeRange century(uint32_t lower_second, uint32_t upper_second) {
  return {{0, 1, 1, 0, 0, lower_second}, {99, 12, 31, 23, 59, upper_second}};
}

}  // namespace

// What the walker's scan finds, into the report of its chunk.
struct ChunkWalker::Offers {
  ChunkWalker& walker;

  // These words wait in a list of their own, because a report holds its both-Timer0 entries first
  // and more of those may still come in this chunk. Repeats of a TID are harmless: the merger
  // takes the first.
  void frequent(uint64_t position, uint32_t tid) {
    walker.frequent_part_.insert(walker.frequent_part_.end(),
                                 {tid, high_word(position), low_word(position)});
    ++walker.report_[1];
  }
  void both(uint64_t position, uint64_t frequent_state, unsigned mask) {
    // Each set bit n stands for n No presses, and mask & (mask - 1) clears the lowest one, so
    // counts come in rising order: 0b101 gives n = 0, then n = 2.
    for (; mask != 0; mask &= mask - 1) {
      const unsigned n = static_cast<unsigned>(__builtin_ctz(mask));
      const uint32_t tid = tid_of_state(RNGLib::lcg_advance(frequent_state, n));
      // The slot decides: when lower() returns false, neither the report nor the filled mark
      // changes.
      if (walker.slots_->both.lower(tid, walk::BothKey(position, n))) {
        walker.slots_->filled.mark(tid);
        walker.report_.insert(walker.report_.end(),
                              {tid, high_word(position), low_word(position), n});
        ++walker.report_[0];
      }
    }
  }
};

// scan_ is built from the contents of slots_, so slots_ must stay declared before scan_ in the
// class: members are initialised in declaration order.
ChunkWalker::ChunkWalker(const RNGLib::Parameters& walk_params, uint32_t lower_second,
                         uint32_t upper_second, unsigned no_count_limit)
    : params_(walk_params),
      plan_(century(lower_second, upper_second)),
      scan_(slots_->both, slots_->filled, no_count_limit,
            kernels::kernel_drift_hashing(kernels::active_kernel()),
            kernels::kernel_split_below(kernels::active_kernel())) {
  time_words_.reserve(plan_.times().size());
  // Same order as plan_.times(), so that walk() can use one index for both.
  for (const RNGLib::DateTime& t : plan_.times()) {
    time_words_.push_back(time_word(t.hour, t.minute, t.second));
  }
}

void ChunkWalker::settle(std::span<const uint32_t> found) {
  // Reads whole groups of four words; of 6 words, the last 2 are ignored.
  for (size_t k = 0; k + 4 <= found.size(); k += 4) {
    // The remainder keeps any input word inside the per-TID tables.
    const uint32_t tid = found[k] % kTidCount;
    if (slots_->both.lower(tid, walk::BothKey(position_of(found[k + 1], found[k + 2]),
                                              std::min(found[k + 3], kMaxNoCount)))) {
      slots_->filled.mark(tid);
    }
  }
}

std::span<const uint32_t> ChunkWalker::walk(uint64_t begin, uint64_t end) {
  // The two counts come first and start at zero; an empty range returns just these two words.
  report_.assign(2, 0);
  frequent_part_.clear();
  end = std::min(end, plan_.size());
  const uint64_t per_day = plan_.times_per_day();
  Offers offers{*this};
  uint64_t index = begin;
  while (index < end) {
    const uint64_t day = index / per_day;
    const uint64_t first_time = index % per_day;
    // A batch never crosses midnight, since its messages are made for one day. With 86400 times
    // per day and index 86390, at most 10 positions are taken, and the next batch starts the
    // following day.
    const size_t count = std::min<uint64_t>({end - index, per_day - first_time, walk::kBatch});
    const kernels::DayMessages messages = kernels::day_messages(params_, plan_.days()[day]);
    scan_.scan(messages, index, &time_words_[first_time], count, offers);
    index += count;
  }
  report_.insert(report_.end(), frequent_part_.begin(), frequent_part_.end());
  return report_;
}

ListMerger::ListMerger(uint32_t lower_second, uint32_t upper_second)
    : plan_(century(lower_second, upper_second)),
      found_both_(kTidCount),
      both_position_(kTidCount, kNoPosition),
      both_no_count_(kTidCount),
      frequent_position_(kTidCount, kNoPosition) {
  // A TID adds its four words at most once, so found_ never outgrows this reserve and its data
  // pointer stays the same across add() calls.
  found_.reserve(kTidCount * 4);
}

void ListMerger::add(std::span<const uint32_t> report) {
  if (finished() || report.size() < 2) return;
  const uint64_t both_count = report[0];
  const uint64_t frequent_count = report[1];
  // A report whose length disagrees with its counts is dropped whole, before any entry is read.
  // Counts 2 and 1 need 2 + 8 + 3 = 13 words. The sum is done in 64 bits, so large counts can't
  // wrap to a matching length.
  if (report.size() != 2 + both_count * 4 + frequent_count * 3) return;
  const uint32_t* both = report.data() + 2;
  for (uint64_t k = 0; k < both_count && !finished(); ++k, both += 4) {
    const uint32_t tid = both[0] % kTidCount;
    const uint64_t position = position_of(both[1], both[2]);
    // The range check here is what lets table() and file_bytes() call plan_.at() without one.
    if (found_both_[tid] || position >= plan_.size()) continue;
    found_both_[tid] = 1;
    both_position_[tid] = position;
    both_no_count_[tid] = static_cast<uint8_t>(std::min(both[3], kMaxNoCount));
    found_.insert(found_.end(), {tid, both[1], both[2], both_no_count_[tid]});
    ++found_count_;
  }
  // Computed from the start of the report, not taken from `both`, which stops short of the
  // frequent part when the loop above ends early.
  const uint32_t* frequent = report.data() + 2 + both_count * 4;
  for (uint64_t k = 0; k < frequent_count; ++k, frequent += 3) {
    const uint32_t tid = frequent[0] % kTidCount;
    const uint64_t position = position_of(frequent[1], frequent[2]);
    if (frequent_position_[tid] == kNoPosition && position < plan_.size()) {
      frequent_position_[tid] = position;
    }
  }
}

ResultTable ListMerger::table() const {
  ResultTable table(kTidCount);
  const std::string no_entry = no_entry_line();
  char line[kMaxResultLineLength];
  for (uint32_t tid = 0; tid < kTidCount; ++tid) {
    if (found_both_[tid]) {
      table[tid].assign(
          line, write_result_line(plan_.at(both_position_[tid]), both_no_count_[tid], line));
    } else if (frequent_position_[tid] != kNoPosition) {
      // A frequent position is recorded without a No count, so its line is written with 0.
      table[tid].assign(line, write_result_line(plan_.at(frequent_position_[tid]), 0, line));
    } else {
      table[tid] = no_entry;
    }
  }
  return table;
}

// Chooses each TID's line in the same order as table(); a change to one must be made in the other.
std::string ListMerger::file_bytes() const {
  std::string bytes;
  bytes.reserve(kResultFileBytes);
  const std::string no_entry = no_entry_line();
  char line[kMaxResultLineLength];
  for (uint32_t tid = 0; tid < kTidCount; ++tid) {
    char number[kTidDigits];
    // Fills the digits from the right, leaving leading zeros: with five digits, 42 becomes 00042.
    // The array has no terminating null, hence the explicit size in the append.
    for (uint32_t value = tid, digit = kTidDigits; digit-- > 0; value /= 10) {
      number[digit] = static_cast<char>('0' + value % 10);
    }
    bytes.append(number, sizeof number).append(kTidSeparator);
    if (found_both_[tid]) {
      bytes.append(line,
                   write_result_line(plan_.at(both_position_[tid]), both_no_count_[tid], line));
    } else if (frequent_position_[tid] != kNoPosition) {
      bytes.append(line, write_result_line(plan_.at(frequent_position_[tid]), 0, line));
    } else {
      bytes.append(no_entry);
    }
    bytes.append(kResultLineEnd);
  }
  return bytes;
}

}  // namespace tidlist::web
