// One walker's hashing of the batches of its chunks: every date-time's
// frequent message, and the drift message where the walk's drift policy
// (kernels::DriftHashing) says it may still matter. Needs no threads: the
// multi-core walk gives each of its threads one, and so do the page's workers.
//
// What it finds goes to the walker's Offers, a type with
//   void frequent(uint64_t position, uint32_t tid);  // a TID's first frequent find here
//   void both(uint64_t position, uint64_t frequent_state, unsigned mask);  // a match
// where `mask` holds a bit per No count at which the two messages give the
// same TID (match_masks). Which TIDs are settled it learns from the walk's
// slots of first both-Timer0 keys (SettledTids), which the Offers lower.
#ifndef TIDLIST_WALK_BATCH_SCAN_H_
#define TIDLIST_WALK_BATCH_SCAN_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "rnglib/lcg.h"
#include "src/boot/boot_state.h"
#include "src/kernels/boot_kernel.h"
#include "src/kernels/day_messages.h"
#include "src/kernels/no_count_limit.h"
#include "src/results/result_table.h"
#include "src/walk/walk_slots.h"

namespace tidlist::walk {

// Date-times checked and offered together: the most one scan() takes.
inline constexpr size_t kBatch = 4096;

class BatchScan {
 public:
  // `both` are the walk's slots of first both-Timer0 keys, `filled` the marks
  // of the slots lowered; the two must outlive this. No counts 0 to
  // `no_count_limit` (at most kMaxNoCount); the drift hashing and the share below
  // which kAdaptive splits a batch as the kernels give them.
  BatchScan(const SmallestPerTid<BothKey>& both, const FilledTids& filled, unsigned no_count_limit,
            kernels::DriftHashing drift_hashing, double split_below)
      : limit_(no_count_limit),
        drift_hashing_(drift_hashing),
        split_below_(split_below),
        settled_(both, filled) {}

  // The drift messages the scans so far hashed.
  uint64_t drift_messages_hashed() const { return drift_messages_hashed_; }

  // Hashes the `count` (at most kBatch) date-times from walk position
  // `position` on, all of the day of `messages`, with time words `words`, and
  // tells `offers` what they give. From one call to the next, positions only
  // grow.
  template <typename Offers>
  void scan(const kernels::DayMessages& messages, uint64_t position, const uint32_t* words,
            size_t count, Offers& offers) {
    // Equal Timer0 values need one message anyway.
    if (messages.same_timer0 || drift_hashing_ == kernels::DriftHashing::kEveryDateTime ||
        (drift_hashing_ == kernels::DriftHashing::kAdaptive && drift_share_ >= split_below_)) {
      scan_whole(messages, position, words, count, offers);
    } else {
      scan_split(messages, position, words, count, offers);
    }
  }

 private:
  // The LCG jumps of No counts 0 .. kMaxNoCount.
  static constexpr auto kNoCountJumps = [] {
    std::array<RNGLib::LcgJump, kMaxNoCount + 1> jumps{};
    for (unsigned n = 0; n <= kMaxNoCount; ++n) jumps[n] = RNGLib::lcg_jump(n);
    return jumps;
  }();

  // While the message pair of every date-time is hashed, one date-time in this
  // many is checked, to tell when the drift message has become rare.
  static constexpr size_t kSampleStride = 32;
  // From this share of a split batch's date-times needing the drift message,
  // checking each of them costs more than the few drift messages it spares:
  // the drift message of every date-time is hashed, and a sample is checked,
  // as for a whole batch.
  static constexpr double kEveryDriftFrom = 0.95;

  // Offers position `position`, whose frequent state gives `tid` with no No
  // press, unless this walker offered `tid` before; `unoffered` counts the
  // TIDs not yet offered.
  template <typename Offers>
  [[gnu::always_inline]] static void offer_frequent(uint64_t position, uint32_t tid,
                                                    uint64_t* offered, size_t& unoffered,
                                                    Offers& offers) {
    const uint64_t bit = uint64_t{1} << (tid % 64);
    if ((offered[tid / 64] & bit) == 0) [[unlikely]] {
      offered[tid / 64] |= bit;
      --unoffered;
      offers.frequent(position, tid);
    }
  }

  // Whether the date-time whose frequent state is `state` may still give a
  // TID its first both-Timer0 entry: whether a TID its frequent message gives
  // for a No count up to kLimit is not yet known to be settled (see
  // SettledTids; the caller has caught up to a position at or before the
  // date-time's). The two tables are keyed by the frequent message's TID, so no
  // other TID can take an entry from it. Unrolled over the No counts with the
  // jumps as constants, and without branches: this runs for every date-time
  // of a split batch, and which of them need the drift message is not
  // predictable.
  template <unsigned kLimit>
  [[gnu::always_inline]] static bool may_find_both(uint64_t state, const SettledTids& settled) {
    // Through a pointer the optimizer cannot see through, the jumps' 64-bit
    // constants are memory operands of the multiply and the add instead of a
    // 10-byte move each.
    const RNGLib::LcgJump* jumps = kNoCountJumps.data();
    asm("" : "+r"(jumps));
    return [&]<size_t... N>(std::index_sequence<N...>) __attribute__((always_inline)) {
      return (static_cast<unsigned>(settled.known(jumps[N](state))) & ...) == 0;
    }
    (std::make_index_sequence<kLimit + 1>{});
  }

  // The message pair of every date-time. This and scan_split are kept out of
  // line: inlined into the walker's loop they slowed its offers (the long
  // job, whole_run_bench).
  template <typename Offers>
  [[gnu::noinline]] void scan_whole(const kernels::DayMessages& messages, uint64_t position,
                                    const uint32_t* words, size_t count, Offers& offers) {
    kernels::boot_match(messages, words, count, limit_, masks_.data(), frequent_.data());
    if (!messages.same_timer0) drift_messages_hashed_ += count;
    offer_every_date_time(position, count, offers);
    if (messages.same_timer0 || drift_hashing_ != kernels::DriftHashing::kAdaptive) return;
    settled_.catch_up(position);
    drift_share_ = sampled_drift_share(frequent_.data(), count);
  }

  // Offers the frequent find of each of the batch's `count` date-times and
  // every match their masks hold, all of them hashed as message pairs.
  template <typename Offers>
  void offer_every_date_time(uint64_t position, size_t count, Offers& offers) {
    // Plain pointers: through the vectors the loop below would reload their
    // data pointers after every store it makes.
    const uint64_t* const frequent = frequent_.data();
    const uint16_t* const masks = masks_.data();
    uint64_t* const offered = offered_.data();
    // Once every TID is offered (within the first million or so date-times
    // of a walker), only the masks are left to read.
    if (unoffered_ == 0) {
      size_t i = 0;
      // Four masks at a time: nearly all are 0.
      for (; i + 4 <= count; i += 4) {
        uint64_t four;
        std::memcpy(&four, masks + i, sizeof four);
        if (four == 0) [[likely]]
          continue;
        for (size_t j = i; j < i + 4; ++j) {
          if (masks[j] != 0) offers.both(position + j, frequent[j], masks[j]);
        }
      }
      for (; i < count; ++i) {
        if (masks[i] != 0) [[unlikely]]
          offers.both(position + i, frequent[i], masks[i]);
      }
      return;
    }
    size_t unoffered = unoffered_;
    for (size_t i = 0; i < count; ++i) {
      offer_frequent(position + i, tid_of_state(frequent[i]), offered, unoffered, offers);
      if (masks[i] != 0) [[unlikely]]
        offers.both(position + i, frequent[i], masks[i]);
    }
    unoffered_ = unoffered;
  }

  // The share of the `count` date-times of frequent states `frequent` that may
  // still need the drift message, from one in kSampleStride of them.
  double sampled_drift_share(const uint64_t* frequent, size_t count) const {
    size_t sampled = 0, needed = 0;
    kernels::with_no_count_limit(limit_, [&]<unsigned kLimit>() {
      for (size_t i = 0; i < count; i += kSampleStride, ++sampled) {
        needed += may_find_both<kLimit>(frequent[i], settled_);
      }
    });
    return static_cast<double>(needed) / static_cast<double>(sampled);
  }

  // The same with the drift message hashed only where it may still matter.
  template <typename Offers>
  [[gnu::noinline]] void scan_split(const kernels::DayMessages& messages, uint64_t position,
                                    const uint32_t* words, size_t count, Offers& offers) {
    const uint64_t* const frequent = frequent_.data();
    const uint16_t* const masks = masks_.data();
    uint64_t* const offered = offered_.data();
    uint32_t* const drift_words = drift_words_.data();
    uint64_t* const drift_frequent = drift_frequent_.data();
    uint32_t* const drift_at = drift_at_.data();
    kernels::frequent_states(messages, words, count, frequent_.data());
    settled_.catch_up(position);
    if (drift_share_ >= kEveryDriftFrom) {
      kernels::drift_match(messages, words, frequent, count, limit_, masks_.data());
      drift_messages_hashed_ += count;
      offer_every_date_time(position, count, offers);
      drift_share_ = sampled_drift_share(frequent, count);
      return;
    }
    size_t drifts = 0;
    size_t unoffered = unoffered_;
    if (kernel_picks_unsettled_) {
      if (unoffered != 0) {
        for (size_t i = 0; i < count; ++i) {
          offer_frequent(position + i, tid_of_state(frequent[i]), offered, unoffered, offers);
        }
      }
      drifts = kernels::unsettled_date_times(frequent, count, limit_, settled_.bits(), drift_at);
      for (size_t k = 0; k < drifts; ++k) {
        drift_words[k] = words[drift_at[k]];
        drift_frequent[k] = frequent[drift_at[k]];
      }
    } else {
      kernels::with_no_count_limit(limit_, [&]<unsigned kLimit>() {
        const SettledTids& settled = settled_;
        for (size_t i = 0; i < count; ++i) {
          offer_frequent(position + i, tid_of_state(frequent[i]), offered, unoffered, offers);
          // Written at the next free place whether needed or not, which only
          // the count below keeps.
          drift_words[drifts] = words[i];
          drift_frequent[drifts] = frequent[i];
          drift_at[drifts] = static_cast<uint32_t>(i);
          drifts += may_find_both<kLimit>(frequent[i], settled);
        }
      });
    }
    unoffered_ = unoffered;
    kernels::drift_match(messages, drift_words, drift_frequent, drifts, limit_, masks_.data());
    drift_messages_hashed_ += drifts;
    for (size_t k = 0; k < drifts; ++k) {
      if (masks[k] != 0) [[unlikely]]
        offers.both(position + drift_at[k], drift_frequent[k], masks[k]);
    }
    drift_share_ = static_cast<double>(drifts) / static_cast<double>(count);
  }

  const unsigned limit_;
  const kernels::DriftHashing drift_hashing_;
  // Whether the kernel picks a split batch's drift messages faster than the
  // loop above, which offers the frequent finds on the way.
  const bool kernel_picks_unsettled_ = kernels::kernel_picks_unsettled(kernels::active_kernel());
  const double split_below_;  // see kernels::kernel_split_below()
  std::vector<uint64_t> frequent_ = std::vector<uint64_t>(kBatch);
  std::vector<uint16_t> masks_ = std::vector<uint16_t>(kBatch);
  // Bit t set once this walker has offered a position for TID t's fallback:
  // its positions only grow, so no later one can come first. The 8 KiB of
  // bits stay in the nearest cache.
  std::vector<uint64_t> offered_ = std::vector<uint64_t>(kTidCount / 64);
  size_t unoffered_ = kTidCount;  // the TIDs whose bit above is clear
  SettledTids settled_;
  // The date-times of a split batch whose drift message is hashed: their
  // time words, frequent states and places in the batch.
  std::vector<uint32_t> drift_words_ = std::vector<uint32_t>(kBatch);
  std::vector<uint64_t> drift_frequent_ = std::vector<uint64_t>(kBatch);
  std::vector<uint32_t> drift_at_ = std::vector<uint32_t>(kBatch + kernels::kPickSlack);
  // The share of the last batch's date-times that needed the drift message.
  double drift_share_ = 1;
  uint64_t drift_messages_hashed_ = 0;
};

}  // namespace tidlist::walk

#endif  // TIDLIST_WALK_BATCH_SCAN_H_
