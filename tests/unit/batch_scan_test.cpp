#include "src/walk/batch_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "rnglib/lcg.h"
#include "src/boot/boot_state.h"
#include "src/kernels/boot_kernel.h"
#include "src/kernels/day_messages.h"
#include "src/results/result_table.h"
#include "src/walk/walk_slots.h"
#include "tests/support/kernel_guard.h"
#include "tests/support/parameters.h"

namespace tidlist::walk {
namespace {

using kernels::DriftHashing;
using kernels::Kernel;

// What a scan offers, only counted: the walk's slots are set up beforehand.
struct CountingOffers {
  uint64_t frequent_finds = 0;
  uint64_t matches = 0;
  void frequent(uint64_t, uint32_t) { ++frequent_finds; }
  void both(uint64_t, uint64_t, unsigned) { ++matches; }
};

// A walk of kBatches batches over the seconds of one day, from position 1 on,
// where an earlier part of the walk has given every TID but one in
// kUnsettledEvery its both-Timer0 entry at position 0: a long walk's state
// once most TIDs are settled. Gives the drift messages the scan hashed.
constexpr size_t kBatches = 12;
constexpr uint32_t kUnsettledEvery = 64;

uint64_t drift_messages_of_walk(DriftHashing drift_hashing, double split_below) {
  SmallestPerTid<BothKey> both(BothKey::none());
  FilledTids filled;
  for (uint32_t tid = 0; tid < kTidCount; ++tid) {
    if (tid % kUnsettledEvery == 0) continue;
    both.lower(tid, BothKey(0, 0));
    filled.mark(tid);
  }
  BatchScan scan(both, filled, kMaxNoCount, drift_hashing, split_below);
  const kernels::DayMessages day =
      kernels::day_messages(test_support::example_parameters(), {14, 3, 9, 0, 0, 0});
  std::vector<uint32_t> words;
  for (uint32_t second = 0; words.size() < kBatches * kBatch; ++second) {
    words.push_back(time_word(second / 3600, second / 60 % 60, second % 60));
  }
  CountingOffers offers;
  for (size_t b = 0; b < kBatches; ++b) {
    scan.scan(day, 1 + b * kBatch, words.data() + b * kBatch, kBatch, offers);
  }
  EXPECT_GT(offers.frequent_finds, 0u);
  return scan.drift_messages_hashed();
}

// With nearly every TID settled, a date-time needs its drift message only
// where one of its ten TIDs is still open (about one in seven): an adaptive
// walk that never split a batch would hash every drift message, and give
// the same list, only slower. Counted, not timed, with every kernel's own
// share to split below.
TEST(BatchScanTest, AnAdaptiveWalkSkipsTheDriftMessagesOfSettledIds) {
  test_support::KernelGuard guard;
  const uint64_t every = uint64_t{kBatches} * kBatch;
  for (Kernel kernel : kernels::kAllKernels) {
    if (!kernels::kernel_supported(kernel)) continue;
    SCOPED_TRACE(kernels::kernel_name(kernel));
    ASSERT_TRUE(kernels::force_kernel(kernel));
    const double split_below = kernels::kernel_split_below(kernel);
    EXPECT_EQ(drift_messages_of_walk(DriftHashing::kEveryDateTime, split_below), every);
    // The first batch is hashed whole, to learn the share; the rest split.
    EXPECT_LT(drift_messages_of_walk(DriftHashing::kAdaptive, split_below), every / 3);
    EXPECT_LT(drift_messages_of_walk(DriftHashing::kOnlyWhereNeeded, split_below), every / 3);
  }
}

// What a scan offers, kept: the positions of the matches it offers.
struct MatchOffers {
  std::vector<uint64_t> matched;
  void frequent(uint64_t, uint32_t) {}
  void both(uint64_t position, uint64_t, unsigned) { matched.push_back(position); }
};

// At a long walk's end a few TIDs are left, whose keys the scan compares one
// by one instead of reading the marks of all: it must still hash the drift
// message of exactly the date-times whose frequent message gives one of them
// at some No count (TIDs 65535 and 0 among them: key 0 stands for both), and
// offer each match of those. Checked against the states one by one, on every
// kernel.
TEST(BatchScanTest, FewUnsettledIdsAreComparedKeyByKey) {
  constexpr size_t kScanned = 8;
  const RNGLib::Parameters params = test_support::example_parameters();
  const RNGLib::DateTime day{14, 3, 9, 0, 0, 0};
  std::vector<uint32_t> words;
  std::vector<uint64_t> frequent, drift;
  for (uint32_t second = 0; words.size() < kScanned * kBatch; ++second) {
    const RNGLib::DateTime when{14, 3, 9, second / 3600, second / 60 % 60, second % 60};
    words.push_back(time_word(when.hour, when.minute, when.second));
    frequent.push_back(boot_state(params, params.timer0_frequent, when));
    drift.push_back(boot_state(params, params.timer0_shifted, when));
  }
  // Left open: the TIDs of the first matches past the first batch (so that the
  // test offers some) and the two of key 0.
  std::vector<uint32_t> unsettled = {0, 65535};
  for (size_t i = kBatch; i < frequent.size() && unsettled.size() < 5; ++i) {
    uint64_t f = frequent[i], d = drift[i];
    for (unsigned n = 0; n <= kMaxNoCount; ++n, f = RNGLib::lcg_next(f), d = RNGLib::lcg_next(d)) {
      if (tid_of_state(f) == tid_of_state(d)) unsettled.push_back(tid_of_state(f));
    }
  }
  std::vector<uint64_t> expected_drifts, expected_matches;
  for (size_t i = 0; i < frequent.size(); ++i) {
    uint64_t f = frequent[i], d = drift[i];
    bool needed = false, matched = false;
    for (unsigned n = 0; n <= kMaxNoCount; ++n, f = RNGLib::lcg_next(f), d = RNGLib::lcg_next(d)) {
      // Key 0 (TIDs 65535, and 0 from a high half of 0) stays open while either is.
      const uint32_t key = static_cast<uint16_t>(f >> 32);
      needed |= key == 0 || std::find(unsettled.begin(), unsettled.end(),
                                      (key + kTidCount - 1) % kTidCount) != unsettled.end();
      matched |= tid_of_state(f) == tid_of_state(d);
    }
    // The first batch is hashed whole: the scan has yet to learn how few need it.
    needed |= i < kBatch;
    if (needed) expected_drifts.push_back(1 + i);
    if (needed && matched) expected_matches.push_back(1 + i);
  }
  ASSERT_GT(expected_drifts.size(), kBatch);
  ASSERT_GT(expected_matches.back(), kBatch);
  test_support::KernelGuard guard;
  for (Kernel kernel : kernels::kAllKernels) {
    if (!kernels::force_kernel(kernel)) continue;
    SCOPED_TRACE(kernels::kernel_name(kernel));
    SmallestPerTid<BothKey> both(BothKey::none());
    FilledTids filled;
    for (uint32_t tid = 0; tid < kTidCount; ++tid) {
      if (std::find(unsettled.begin(), unsettled.end(), tid) != unsettled.end()) continue;
      both.lower(tid, BothKey(0, 0));
      filled.mark(tid);
    }
    BatchScan scan(both, filled, kMaxNoCount, DriftHashing::kOnlyWhereNeeded, 0);
    const kernels::DayMessages messages = kernels::day_messages(params, day);
    MatchOffers offers;
    for (size_t b = 0; b < kScanned; ++b) {
      scan.scan(messages, 1 + b * kBatch, words.data() + b * kBatch, kBatch, offers);
    }
    EXPECT_EQ(scan.drift_messages_hashed(), expected_drifts.size());
    EXPECT_EQ(offers.matched, expected_matches);
  }
}

}  // namespace
}  // namespace tidlist::walk
