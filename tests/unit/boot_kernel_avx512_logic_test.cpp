// The sixteen-lane kernel built for AVX2, one entry point to an object
// (boot_kernel_avx512_logic_entry.cpp), against the portable kernel. Its code
// is plain GCC vector arithmetic but for a few AVX-512 intrinsics, so this
// checks its lane handling, padding and shuffles on machines that cannot run
// AVX-512; the AVX-512 build is tested by boot_kernel_test where the CPU has
// AVX-512.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "src/boot/boot_seed.h"
#include "src/kernels/boot_kernel_entry.h"
#include "src/kernels/day_messages.h"
#include "tests/support/guarded_buffer.h"

namespace tidlist::kernels::internal {
extern const decltype(KernelEntry::boot_states) kAvx512LogicBootStates;
extern const decltype(KernelEntry::match_masks) kAvx512LogicMatchMasks;
extern const decltype(KernelEntry::boot_match) kAvx512LogicBootMatch;
extern const decltype(KernelEntry::frequent_states) kAvx512LogicFrequentStates;
extern const decltype(KernelEntry::drift_match) kAvx512LogicDriftMatch;
}  // namespace tidlist::kernels::internal

namespace tidlist::kernels {
namespace {

using tidlist::test_support::GuardedBuffer;

TEST(Avx512LogicTest, AgreesWithThePortableKernel) {
  if (!kernel_supported(Kernel::kAvx2)) GTEST_SKIP() << "the AVX2 build of the source needs AVX2";
  std::mt19937_64 rng(512);
  const internal::KernelEntry wide = {.name = "avx512 logic",
                                      .supported = [] { return true; },
                                      .drift_hashing = DriftHashing::kEveryDateTime,
                                      .split_below = 0.5,
                                      .boot_states = internal::kAvx512LogicBootStates,
                                      .match_masks = internal::kAvx512LogicMatchMasks,
                                      .boot_match = internal::kAvx512LogicBootMatch,
                                      .frequent_states = internal::kAvx512LogicFrequentStates,
                                      .drift_match = internal::kAvx512LogicDriftMatch};
  const internal::KernelEntry& plain = internal::kPortableEntry;
  for (int round = 0; round < 40; ++round) {
    const size_t count = std::vector<size_t>{0, 1, 7, 8, 9, 15, 16, 17, 100, 1000}[round % 10];
    RNGLib::Parameters params;
    params.nazo = RNGLib::nazo_from_base(static_cast<uint32_t>(rng()));
    params.vcount = rng() % 0x100;
    params.mac = {0x0A, 0x1B, 0x2C, 0x3D, 0x4E, static_cast<uint32_t>(rng() % 0x100)};
    params.timer0_frequent = 0xC00 + rng() % 0x100;
    params.timer0_shifted = round % 3 == 0 ? params.timer0_frequent : params.timer0_frequent + 1;
    params.date_time = {static_cast<uint32_t>(rng() % 100),
                        static_cast<uint32_t>(1 + rng() % 12),
                        static_cast<uint32_t>(1 + rng() % 31),
                        0,
                        0,
                        0};
    const DayMessages day = day_messages(params, params.date_time);
    std::vector<uint32_t> time_words(count);
    for (auto& word : time_words) word = time_word(rng() % 24, rng() % 60, rng() % 100);
    // Every input ends at a guard page: a read past its end faults.
    const GuardedBuffer<uint32_t> words(time_words);
    const unsigned limit = round % 2 ? 9 : static_cast<unsigned>(rng() % 10);

    std::vector<uint64_t> wide_drift(count), wide_frequent(count), plain_drift(count),
        plain_frequent(count);
    wide.boot_states(day, words.data(), count, wide_drift.data(), wide_frequent.data());
    plain.boot_states(day, words.data(), count, plain_drift.data(), plain_frequent.data());
    EXPECT_EQ(wide_drift, plain_drift) << round;
    EXPECT_EQ(wide_frequent, plain_frequent) << round;

    // Masks of pairs that match somewhere: the drift states of a pair are the
    // frequent ones moved by a few steps, so the TIDs agree at some No counts.
    std::vector<uint64_t> pairs = plain_frequent;
    for (size_t i = 0; i < count; i += 2) pairs[i] = plain_drift[i];
    const GuardedBuffer<uint64_t> drift(pairs);
    const GuardedBuffer<uint64_t> frequent(plain_frequent);
    std::vector<uint16_t> wide_masks(count), plain_masks(count);
    wide.match_masks(drift.data(), frequent.data(), count, limit, wide_masks.data());
    plain.match_masks(drift.data(), frequent.data(), count, limit, plain_masks.data());
    EXPECT_EQ(wide_masks, plain_masks) << round;

    std::vector<uint16_t> fused_wide(count), fused_plain(count);
    std::vector<uint64_t> fused_frequent(count);
    wide.boot_match(day, words.data(), count, limit, fused_wide.data(), fused_frequent.data());
    plain.boot_match(day, words.data(), count, limit, fused_plain.data(), plain_frequent.data());
    EXPECT_EQ(fused_wide, fused_plain) << round;
    EXPECT_EQ(fused_frequent, plain_frequent) << round;

    std::vector<uint64_t> frequent_alone(count);
    wide.frequent_states(day, words.data(), count, frequent_alone.data());
    EXPECT_EQ(frequent_alone, plain_frequent) << round;
    // The drift pass against frequent states that match it somewhere: its
    // own states in every other lane, the real frequent ones between.
    const GuardedBuffer<uint64_t> partners(pairs);
    std::vector<uint16_t> drift_wide(count), drift_plain(count);
    wide.drift_match(day, words.data(), partners.data(), count, limit, drift_wide.data());
    plain.drift_match(day, words.data(), partners.data(), count, limit, drift_plain.data());
    EXPECT_EQ(drift_wide, drift_plain) << round;
  }
}

}  // namespace
}  // namespace tidlist::kernels
