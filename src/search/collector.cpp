/*
 * Keeps the best entries per TID in bounded heaps, one for singles and one for the rest, while
 * counting what was found. A Collector gathers entries and tallies locally and passes them on in
 * batches, to a shared KeptEntries or one of its own. The store takes entries under striped locks
 * and publishes each full heap's worst key, which lets may_keep() turn entries away without
 * locking. Flush the collectors before take(), which sorts the heaps and hands the entries out.
 */
#include "src/search/collector.h"

#include <algorithm>
#include <bit>
#include <tuple>

namespace tidlist::search {
namespace {

// A key whose order follows comes_before's up to its last tie-breaks: equal
// keys for entries it puts apart by keys, TID or values held only.
uint64_t order_key(const SearchEntry& e) {
  const RNGLib::DateTime& t = e.when;
  // Smaller keys come first, so the hold count is subtracted to put more holds ahead. Each later
  // field must fit its shift (year below 128, No count below 32), or its bits would run into the
  // field above.
  uint64_t key = kMaxTimer0Values - e.hold_count();
  key = key << 4 | static_cast<unsigned>(std::popcount(e.keys));
  key = key << 5 | e.no_count;
  key = key << 7 | t.year;
  key = key << 4 | t.month;
  key = key << 5 | t.day;
  key = key << 5 | t.hour;
  key = key << 6 | t.minute;
  return key << 6 | t.second;
}

}  // namespace

KeptEntries::KeptEntries(const std::vector<uint16_t>& tids, size_t entry_cap, size_t single_cap)
    : entry_cap_(entry_cap),
      single_cap_(single_cap),
      slot_of_(65536),
      slots_(std::make_unique<Slot[]>(tids.size())) {
  std::vector<bool> seen(65536);
  for (const uint16_t tid : tids) {
    // A repeated TID keeps its first slot. TIDs not asked for stay at 0 in slot_of_, which is also
    // the first TID's slot.
    if (seen[tid]) continue;
    seen[tid] = true;
    slot_of_[tid] = static_cast<uint16_t>(tids_.size());
    tids_.push_back(tid);
  }
}

bool KeptEntries::may_keep(uint32_t slot, const SearchEntry& entry, bool single) const {
  const Heap& heap = single ? slots_[slot].singles : slots_[slot].several;
  if ((single ? single_cap_ : entry_cap_) == 0) return false;
  // Equal keys pass because the tie-breaks may still favour the entry. A full heap's worst key can
  // only fall, so a stale value lets through too much, and keep_one() decides again under the
  // lock.
  return order_key(entry) <= heap.last_key.load(std::memory_order_relaxed);
}

void KeptEntries::count(uint32_t slot, uint64_t found, uint64_t singles) {
  slots_[slot].several.found.fetch_add(found, std::memory_order_relaxed);
  slots_[slot].singles.found.fetch_add(singles, std::memory_order_relaxed);
}

void KeptEntries::keep(const SearchEntry* entries, const uint32_t* slots, const bool* singles,
                       size_t count) {
  for (size_t i = 0; i < count; ++i) {
    // Slots with the same remainder share a lock, which covers both heaps of a slot.
    const std::lock_guard lock(locks_[slots[i] % kLocks]);
    Slot& slot = slots_[slots[i]];
    if (singles[i]) {
      keep_one(slot.singles, single_cap_, entries[i]);
    } else {
      keep_one(slot.several, entry_cap_, entries[i]);
    }
  }
}

namespace {

// comes_before's order, with the key first.
template <typename Keyed>
bool keyed_before(const Keyed& a, const Keyed& b) {
  if (a.key != b.key) return a.key < b.key;
  // The key holds just the number of keys pressed, so two different two-key combinations can tie
  // there and are separated here.
  return std::tie(a.entry.keys, a.entry.tid, a.entry.holds) <
         std::tie(b.entry.keys, b.entry.tid, b.entry.holds);
}

}  // namespace

// The heap has its worst entry in front, the one a better newcomer replaces once the cap is
// reached. The cap must not be 0, since front() needs an entry.
void KeptEntries::keep_one(Heap& heap, size_t cap, const SearchEntry& entry) {
  std::vector<Keyed>& kept = heap.entries;
  const Keyed keyed{order_key(entry), entry};
  const auto before = keyed_before<Keyed>;
  if (kept.size() < cap) {
    // Room for no more than the cap: a vector's own growth could double it.
    if (kept.size() == kept.capacity()) {
      // With a cap of 40 the room grows 16, 32, 40.
      kept.reserve(std::min(cap, std::max<size_t>(16, 2 * kept.size())));
    }
    kept.push_back(keyed);
    std::push_heap(kept.begin(), kept.end(), before);
  } else if (before(keyed, kept.front())) {
    std::pop_heap(kept.begin(), kept.end(), before);
    kept.back() = keyed;
    std::push_heap(kept.begin(), kept.end(), before);
  } else {
    return;
  }
  // Published only when full: below the cap, even a worse entry still has a place.
  if (kept.size() == cap) heap.last_key.store(kept.front().key, std::memory_order_relaxed);
}

// Takes no locks, so every keep() must have finished. Entries come out best first, singles after
// the others. The totals and last_key are not reset.
std::vector<IdEntries> KeptEntries::take() {
  std::vector<IdEntries> ids(tids_.size());
  for (size_t target = 0; target < tids_.size(); ++target) {
    IdEntries& id = ids[target];
    Slot& slot = slots_[target];
    id.tid = tids_[target];
    id.entries_found = slot.several.found.load(std::memory_order_relaxed);
    id.singles_found = slot.singles.found.load(std::memory_order_relaxed);
    id.entries.reserve(slot.several.entries.size() + slot.singles.entries.size());
    for (Heap* heap : {&slot.several, &slot.singles}) {
      std::sort_heap(heap->entries.begin(), heap->entries.end(), keyed_before<Keyed>);
      for (const Keyed& k : heap->entries) id.entries.push_back(k.entry);
      heap->entries = {};
    }
  }
  return ids;
}

size_t KeptEntries::entries_held() const {
  size_t held = 0;
  for (size_t target = 0; target < tids_.size(); ++target) {
    // Capacity counts reserved room too: 17 entries under a large cap count as 32.
    held += slots_[target].several.entries.capacity() + slots_[target].singles.entries.capacity();
  }
  return held;
}

Collector::Collector(const std::vector<uint16_t>& tids, size_t entry_cap, size_t single_cap)
    : tids_(&tids), entry_cap_(entry_cap), single_cap_(single_cap) {}

void Collector::keep_in(KeptEntries& store) {
  // keep_in_own() passes *own_ itself, which must survive this call.
  if (&store != own_.get()) own_.reset();
  store_ = &store;
  // Clears the tallies but not the gathered entries, so flush() belongs before a change of store.
  found_.assign(2 * store.targets(), 0);
}

void Collector::pass_gathered() {
  store_->keep(gathered_.data(), slots_.data(), singles_.data(), count_);
  count_ = 0;
}

void Collector::flush() {
  if (store_ == nullptr) return;
  if (count_ != 0) pass_gathered();
  // Slot 3 has its tallies at 6 (several) and 7 (singles). Zeroing them afterwards keeps a second
  // flush from counting twice.
  for (uint32_t slot = 0; 2 * slot < found_.size(); ++slot) {
    if (found_[2 * slot] != 0 || found_[2 * slot + 1] != 0) {
      store_->count(slot, found_[2 * slot], found_[2 * slot + 1]);
    }
  }
  std::fill(found_.begin(), found_.end(), 0);
}

void Collector::keep_in_own() {
  own_ = std::make_unique<KeptEntries>(*tids_, entry_cap_, single_cap_);
  keep_in(*own_);
}

}  // namespace tidlist::search
