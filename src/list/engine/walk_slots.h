// What the threads of one multi-core walk share while they walk: per TID the
// smallest key any thread offered, and the key of a both-Timer0 find; and
// what one thread learns from them about the TIDs that are settled.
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

// One thread's record of the TIDs that already have a both-Timer0 entry from
// a position before the one it walks: a later date-time cannot give such a
// TID its first entry, so the walk need not hash that date-time's drift
// message when its frequent message gives only such TIDs.
//
// Why reading the shared slots is enough, in whatever order the threads walk:
// a slot only ever holds keys that some thread offered for a real match, and
// it only ever gets lower. If it holds a key at a position q < p when read
// (even by a relaxed load: whatever value the load returns was stored there),
// the TID's final key is at q or before, and no No count at p can be its
// first; what any thread offers afterwards only lowers the slot further. A
// key at a position q >= p proves nothing: another thread may have walked a
// later chunk first, and the date-time at p may still give the TID a smaller
// key. So only a key from before p settles a TID, never a mere "found".
//
// A TID settled before p is settled before every later position; a thread's
// positions only grow (it takes chunks in walk order), so the thread keeps
// the answer in a bit of its own: 8 KiB that stay in the nearest cache, where
// the shared 512 KiB of slots do not. Not shared: one per thread.
class SettledTids {
 public:
  // `both` is the walk's slots of first both-Timer0 keys; it must outlive this.
  explicit SettledTids(const SmallestPerTid<BothKey>& both) : both_(&both), bits_(kTidCount / 64) {}

  // True when `tid` has a both-Timer0 entry from a position before
  // `position`. From one call to the next, `position` must not decrease.
  bool before(uint32_t tid, uint64_t position) {
    uint64_t& word = bits_[tid / 64];
    const uint64_t bit = uint64_t{1} << (tid % 64);
    if ((word & bit) != 0) return true;
    const BothKey key = (*both_)[tid];
    if (key.is_none() || key.position() >= position) return false;
    word |= bit;
    return true;
  }

 private:
  const SmallestPerTid<BothKey>* both_;
  std::vector<uint64_t> bits_;  // bit t: TID t settled before the last position asked
};

}  // namespace tidlist::engine

#endif  // TIDLIST_LIST_ENGINE_WALK_SLOTS_H_
