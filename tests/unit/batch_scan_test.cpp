#include "src/walk/batch_scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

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

}  // namespace
}  // namespace tidlist::walk
