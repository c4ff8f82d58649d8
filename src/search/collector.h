// What a search keeps of the entries its threads find.
//
// One KeptEntries holds, for every target ID, the first entries of several
// Timer0 values up to one cap and the first of one value alone up to
// another, in comes_before order, and counts all of them. Each thread adds
// through a Collector of its own, which gathers a few entries and passes
// them on under the store's lock: memory is bounded by the caps, whatever
// the range and the thread count. The store finds an ID's place through an
// index of every TID, so a search for thousands of IDs pays nothing per ID.
#ifndef TIDLIST_SEARCH_COLLECTOR_H_
#define TIDLIST_SEARCH_COLLECTOR_H_

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "src/search/search.h"

namespace tidlist::search {

// The store of one search, shared by its threads.
class KeptEntries {
 public:
  // Duplicates in `tids` share the place of their first occurrence.
  KeptEntries(const std::vector<uint16_t>& tids, size_t entry_cap, size_t single_cap);
  KeptEntries(const KeptEntries&) = delete;
  KeptEntries& operator=(const KeptEntries&) = delete;

  // The distinct targets, and the place of `tid`, one of them.
  size_t targets() const { return tids_.size(); }
  uint32_t slot_of(uint16_t tid) const { return slot_of_[tid]; }

  // Whether an entry of `slot` may be kept: whether it may come before the
  // last of those kept so far (read without the lock, so it can say yes
  // where keep() then says no, never the other way).
  bool may_keep(uint32_t slot, const SearchEntry& entry, bool single) const;

  // Adds `found` entries of several Timer0 values and `singles` of one to
  // the counts of `slot`.
  void count(uint32_t slot, uint64_t found, uint64_t singles);

  // Keeps `entries` (each of `slots`, `singles`) that come before the last
  // kept of their kind, under the locks of their places.
  void keep(const SearchEntry* entries, const uint32_t* slots, const bool* singles, size_t count);

  // Once every thread has passed its entries on: what was kept, per target
  // in the order given, each ID's entries in comes_before order (those of
  // several values, then single ones). Once.
  std::vector<IdEntries> take();

  // Entries held (room reserved included), for the memory bound; as take().
  size_t entries_held() const;

 private:
  // An entry with its order key (see order_key()), which settles most
  // comparisons at once.
  struct Keyed {
    uint64_t key;
    SearchEntry entry;
  };
  // The kept of one kind of one ID: a heap whose front is the last in
  // comes_before order, full at its cap.
  struct Heap {
    std::vector<Keyed> entries;
    // While full: the order key of the front, past which nothing is kept;
    // else the greatest key.
    std::atomic<uint64_t> last_key{UINT64_MAX};
    std::atomic<uint64_t> found{0};
  };
  struct Slot {
    Heap several;
    Heap singles;
  };
  void keep_one(Heap& heap, size_t cap, const SearchEntry& entry);

  std::vector<uint16_t> tids_;
  size_t entry_cap_;
  size_t single_cap_;
  std::vector<uint16_t> slot_of_;  // per TID
  std::unique_ptr<Slot[]> slots_;
  // Place k's lock is locks_[k % kLocks]: threads that keep entries of
  // different IDs seldom wait for each other.
  static constexpr size_t kLocks = 64;
  std::array<std::mutex, kLocks> locks_;
};

// One thread's entries on their way to a KeptEntries.
class Collector {
 public:
  // Without keep_in(), a collector keeps its entries in a store of its own.
  Collector(const std::vector<uint16_t>& tids, size_t entry_cap, size_t single_cap);

  // Adds to `store`, which outlives it, from now on; before the first add().
  void keep_in(KeptEntries& store);

  void add(const SearchEntry& entry, bool single) {
    if (store_ == nullptr) [[unlikely]]
      keep_in_own();
    const uint32_t slot = store_->slot_of(entry.tid);
    ++found_[2 * slot + single];
    if (!store_->may_keep(slot, entry, single)) return;
    gathered_[count_] = entry;
    slots_[count_] = slot;
    singles_[count_] = single;
    if (++count_ == kGathered) pass_gathered();
  }

  // Passes on what it gathered and counted.
  void flush();

 private:
  // Entries gathered before taking the lock: enough that the lock is rare.
  static constexpr size_t kGathered = 64;

  void keep_in_own();
  void pass_gathered();

  const std::vector<uint16_t>* tids_;
  size_t entry_cap_;
  size_t single_cap_;
  std::unique_ptr<KeptEntries> own_;
  KeptEntries* store_ = nullptr;
  std::array<SearchEntry, kGathered> gathered_{};
  std::array<uint32_t, kGathered> slots_{};
  std::array<bool, kGathered> singles_{};
  size_t count_ = 0;
  // Per target, entries found of several Timer0 values and of one: counted
  // here, not in the shared store, where every thread would write them.
  std::vector<uint64_t> found_;
};

}  // namespace tidlist::search

#endif  // TIDLIST_SEARCH_COLLECTOR_H_
