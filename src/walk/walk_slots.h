// What the threads of one multi-core walk share while they walk: per TID the
// smallest key any thread offered, and the key of a both-Timer0 find; and
// what one thread learns from them about the TIDs that are settled.
//
// A walk position is the index of a date-time in the walk's order (WalkPlan).
// A TID's first find under both Timer0 values is the smallest (position, No
// count) pair that gave it; BothKey packs that pair into one word so that one
// compare-and-swap keeps the smallest. SmallestPerTid may be offered values
// from any number of threads at once.
#ifndef TIDLIST_WALK_WALK_SLOTS_H_
#define TIDLIST_WALK_WALK_SLOTS_H_

#include <atomic>
#include <bit>
#include <compare>
#include <cstdint>
#include <limits>
#include <vector>

#include "src/results/result_table.h"

namespace tidlist::walk {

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

// Bit t set once some thread has lowered TID t's both-Timer0 slot: which
// slots hold a key, in 8 KiB that stay in every core's nearest caches. A bit
// is set after its slot is lowered, and set bits are few and rarely new, so
// reading them costs a thread little where reading the slots themselves (512
// KiB, lines that other cores write) costs a trip to a shared cache. Any
// number of threads may mark and read at once.
class FilledTids {
 public:
  FilledTids() : words_(kTidCount / 64) {}

  void mark(uint32_t tid) {
    std::atomic<uint64_t>& word = words_[tid / 64];
    const uint64_t bit = uint64_t{1} << (tid % 64);
    if ((word.load(std::memory_order_relaxed) & bit) == 0) {
      word.fetch_or(bit, std::memory_order_relaxed);
    }
  }

  // The marks of TIDs 64 w .. 64 w + 63, TID 64 w in bit 0.
  uint64_t word(size_t w) const { return words_[w].load(std::memory_order_relaxed); }

  static constexpr size_t kWords = kTidCount / 64;

 private:
  std::vector<std::atomic<uint64_t>> words_;
};

// A walk's per-TID first both-Timer0 keys and the marks of the slots lowered.
struct BothSlots {
  SmallestPerTid<BothKey> keys{BothKey::none()};
  FilledTids filled;

  // Lowers the slot of `tid` to `key` if that is smaller, and marks it; true
  // when this call lowered it.
  bool lower(uint32_t tid, BothKey key) {
    if (!keys.lower(tid, key)) return false;
    filled.mark(tid);
    return true;
  }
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
// key. So only a key from before p settles a TID, never a mere "found". A
// mark of FilledTids not yet seen, or a slot read before its key arrives,
// only leaves a TID unsettled a little longer: it costs a hash, never a
// result.
//
// A TID settled before p is settled before every later position; a thread's
// positions only grow (it takes chunks in walk order), so the thread keeps
// the answer in a bit of its own. Not shared: one per thread. The thread
// catches up with the slots once per batch of date-times, so that the test
// of a date-time is a few bit lookups without branches; a key found while the
// batch is walked only waits for the next batch.
class SettledTids {
 public:
  // `both` are the walk's slots of first both-Timer0 keys, `filled` the marks
  // of the slots lowered; the two must outlive this.
  SettledTids(const SmallestPerTid<BothKey>& both, const FilledTids& filled)
      : both_(&both), filled_(&filled), known_(FilledTids::kWords), bits_(kTidCount / 64) {}

  // Takes in the TIDs that the slots show settled before `position`. From one
  // call to the next, `position` must not decrease. Reads the 8 KiB of marks
  // and the slots of the TIDs marked but not yet known to be settled.
  void catch_up(uint64_t position) {
    for (size_t w = 0; w < FilledTids::kWords; ++w) {
      for (uint64_t pending = filled_->word(w) & ~known_[w]; pending != 0; pending &= pending - 1) {
        const uint32_t tid = static_cast<uint32_t>(w * 64) + std::countr_zero(pending);
        const BothKey key = (*both_)[tid];
        if (!key.is_none() && key.position() < position) know(tid);
      }
    }
  }

  // True only when tid_of_state(state) has a both-Timer0 entry from a
  // position before the one of the last catch_up; false also while that is
  // not yet seen (FilledTids), and for TIDs 65535 and 0 until the two are
  // settled (see bits_).
  [[gnu::always_inline]] bool known(uint64_t state) const {
    const uint32_t index = static_cast<uint16_t>(state >> 32);
    return (bits_[index / 64] >> (index % 64) & 1) != 0;
  }

  // The bits known() reads, as kernels::unsettled_date_times takes them.
  const uint64_t* bits() const { return bits_.data(); }

 private:
  void know(uint32_t tid) {
    known_[tid / 64] |= uint64_t{1} << (tid % 64);
    const uint32_t index = (tid + 1) % kTidCount;
    if (index == 0 || index == 1) {
      // Bit 0 stands for TID 65535 and for TID 0 of a high half 0.
      const bool both_known = (known_.back() >> 63 & 1) != 0 && (known_.front() & 1) != 0;
      if (both_known) bits_[0] |= 1;
      if (index == 0) return;
    }
    bits_[index / 64] |= uint64_t{1} << (index % 64);
  }

  const SmallestPerTid<BothKey>* both_;
  const FilledTids* filled_;
  std::vector<uint64_t> known_;  // by TID, as FilledTids: settled before the last position
  // Indexed by the low 16 bits of a state's high half h: TID + 1 (mod 2^16)
  // for h >= 1, one shift where the TID takes several operations. Bit 0 also
  // stands for TID 0 of h = 0, and is set only once TIDs 65535 and 0 are
  // settled.
  std::vector<uint64_t> bits_;
};

}  // namespace tidlist::walk

#endif  // TIDLIST_WALK_WALK_SLOTS_H_
