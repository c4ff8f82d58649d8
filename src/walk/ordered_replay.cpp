#include "src/walk/ordered_replay.h"

#include <algorithm>

namespace tidlist::walk {
namespace {

// Capacity of the candidate lists made before the walk starts: enough for the
// chunks of a walk with different Timer0 values, which lower a slot for a few
// candidates per thousand date-times.
constexpr size_t kSpareListCapacity = 1024;

}  // namespace

OrderedReplay::OrderedReplay(const ChunkPlan& chunks, const SmallestPerTid<BothKey>& both,
                             ProgressSink& progress)
    : chunks_(chunks), both_(both), progress_(progress), results_(chunks.chunk_count()) {
  spare_lists_.reserve(chunks.chunk_count());
  for (unsigned n = 0; n < 2 * chunks.threads(); ++n) {
    spare_lists_.emplace_back().reserve(kSpareListCapacity);
  }
}

std::vector<Candidate> OrderedReplay::spare_list() {
  std::lock_guard lock(mutex_);
  if (spare_lists_.empty()) return {};
  std::vector<Candidate> list = std::move(spare_lists_.back());
  spare_lists_.pop_back();
  return list;
}

void OrderedReplay::complete(uint64_t chunk, std::vector<Candidate> lowered) {
  std::lock_guard lock(mutex_);
  results_[chunk].lowered = std::move(lowered);
  results_[chunk].done = true;
  while (replayed_ < results_.size() && results_[replayed_].done && !finished()) {
    replay(replayed_);
    std::vector<Candidate>& list = results_[replayed_].lowered;
    list.clear();
    spare_lists_.push_back(std::move(list));
    ++replayed_;
  }
}

// Every chunk before `chunk` is done, and later ones hold only larger keys, so
// a slot that still holds a key of this chunk holds its final value.
void OrderedReplay::replay(uint64_t chunk) {
  auto& lowered = results_[chunk].lowered;
  std::sort(lowered.begin(), lowered.end(),
            [](const Candidate& a, const Candidate& b) { return a.key < b.key; });
  uint64_t reported = chunks_.begin(chunk);  // first position not yet reported
  size_t i = 0;
  while (i < lowered.size()) {
    const uint64_t position = lowered[i].key.position();
    uint32_t finds = 0;
    for (; i < lowered.size() && lowered[i].key.position() == position; ++i) {
      if (both_[lowered[i].tid] == lowered[i].key) ++finds;
    }
    if (finds == 0) continue;
    progress_.after_date_times(position - reported, found_count_);
    found_count_ += finds;
    reported = position + 1;
    if (found_count_ == kTidCount) {
      // As in the plain walk, the finishing date-time itself is not reported.
      finish_position_ = position;
      finished_.store(true, std::memory_order_relaxed);
      return;
    }
    progress_.after_date_time(found_count_);
  }
  progress_.after_date_times(chunks_.end(chunk) - reported, found_count_);
}

}  // namespace tidlist::walk
