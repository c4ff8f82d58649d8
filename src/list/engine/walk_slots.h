// What the threads of one multi-core walk share while they walk: per TID the
// smallest key any thread offered, and the key of a both-Timer0 find.
//
// A walk position is the index of a date-time in the walk's order (WalkPlan).
// A TID's first find under both Timer0 values is the smallest (position, No
// count) pair that gave it; BothKey packs that pair into one word so that one
// compare-and-swap keeps the smallest. SmallestPerTid may be offered values
// from any number of threads at once.
#ifndef TIDLIST_LIST_ENGINE_WALK_SLOTS_H_
#define TIDLIST_LIST_ENGINE_WALK_SLOTS_H_

#include <atomic>
#include <compare>
#include <cstdint>
#include <limits>
#include <vector>

#include "src/results/result_table.h"

namespace tidlist::engine {

// A position no walk reaches: the frequent-Timer0 slot of a TID not yet given.
inline constexpr uint64_t kNoPosition = std::numeric_limits<uint64_t>::max();

// A walk position and a No count (below 16) in one word, ordered as the pair
// (position first). The default key is none(), which orders after every other.
class BothKey {
 public:
  constexpr BothKey() = default;
  constexpr BothKey(uint64_t position, unsigned no_count)
      : packed_(position << kNoCountBits | no_count) {}

  static constexpr BothKey none() { return BothKey(); }

  constexpr bool is_none() const { return packed_ == kNonePacked; }
  constexpr uint64_t position() const { return packed_ >> kNoCountBits; }
  constexpr unsigned no_count() const { return static_cast<unsigned>(packed_ & kNoCountMask); }

  friend constexpr auto operator<=>(const BothKey&, const BothKey&) = default;

 private:
  static constexpr unsigned kNoCountBits = 4;
  static constexpr uint64_t kNoCountMask = (uint64_t{1} << kNoCountBits) - 1;
  static constexpr uint64_t kNonePacked = std::numeric_limits<uint64_t>::max();

  uint64_t packed_ = kNonePacked;
};

// A both-Timer0 candidate that lowered its TID's slot when it was offered.
struct Candidate {
  BothKey key;
  uint32_t tid;
};

// Per TID (kTidCount of them) the smallest value offered so far, starting at
// `none`. lower() may run on any number of threads at once; a read sees the
// final value once every thread that offers has been joined or synchronized with.
template <typename Value>
class SmallestPerTid {
 public:
  explicit SmallestPerTid(Value none) : slots_(kTidCount) {
    for (auto& slot : slots_) slot.store(none, std::memory_order_relaxed);
  }

  // Lowers the slot of `tid` to `value` if that is smaller; true when this call lowered it.
  bool lower(uint32_t tid, Value value) {
    std::atomic<Value>& slot = slots_[tid];
    Value current = slot.load(std::memory_order_relaxed);
    while (value < current) {
      if (slot.compare_exchange_weak(current, value, std::memory_order_relaxed)) return true;
    }
    return false;
  }

  Value operator[](uint32_t tid) const { return slots_[tid].load(std::memory_order_relaxed); }

 private:
  std::vector<std::atomic<Value>> slots_;
};

}  // namespace tidlist::engine

#endif  // TIDLIST_LIST_ENGINE_WALK_SLOTS_H_
