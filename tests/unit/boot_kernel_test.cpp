#include "src/kernels/boot_kernel.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <span>
#include <vector>

#include "rnglib/calc_offset.h"
#include "rnglib/lcg.h"
#include "rnglib/parameters.h"
#include "src/boot/boot_seed.h"
#include "src/kernels/boot_kernel_match.h"
#include "src/kernels/boot_kernel_offset.h"
#include "src/kernels/boot_kernel_time_rows.h"
#include "src/kernels/day_messages.h"
#include "tests/support/guarded_buffer.h"
#include "tests/support/kernel_guard.h"
#include "tests/support/parameters.h"

namespace tidlist::kernels {
namespace {

using RNGLib::DateTime;
using RNGLib::Parameters;
using tidlist::test_support::GuardedBuffer;
using tidlist::test_support::KernelGuard;
using tidlist::test_support::random_parameters;

// A day and its times, each with its time word.
struct DayCase {
  Parameters params;
  DateTime day;
  std::vector<DateTime> times;
  std::vector<uint32_t> time_words;
};

DayCase random_day(std::mt19937_64& rng, bool same_timer0, size_t count) {
  DayCase day_case;
  day_case.params = random_parameters(rng, same_timer0);
  static constexpr uint32_t kDays[] = {1, 28, 29, 30, 31};
  static constexpr uint32_t kHours[] = {0, 11, 12, 23};
  day_case.day = {static_cast<uint32_t>(rng() % 100),
                  static_cast<uint32_t>(1 + rng() % 12),
                  kDays[rng() % 5],
                  0,
                  0,
                  0};
  for (size_t i = 0; i < count; ++i) {
    DateTime when = day_case.day;
    when.hour = i < 4 ? kHours[i] : static_cast<uint32_t>(rng() % 24);
    when.minute = rng() % 60;
    when.second = rng() % 100;
    day_case.times.push_back(when);
    day_case.time_words.push_back(time_word(when.hour, when.minute, when.second));
  }
  return day_case;
}

uint64_t reference_state(Parameters params, const DateTime& when, uint32_t timer0) {
  params.date_time = when;
  params.timer0 = timer0;
  return boot_state(params);
}

uint16_t reference_mask(uint64_t drift, uint64_t frequent, unsigned limit) {
  uint16_t mask = 0;
  for (unsigned n = 0; n <= limit; ++n) {
    if (tid_of_state(drift) == tid_of_state(frequent)) mask |= static_cast<uint16_t>(1u << n);
    drift = RNGLib::lcg_next(drift);
    frequent = RNGLib::lcg_next(frequent);
  }
  return mask;
}

// Frequent states to match the drift states `drift` against, cycling
// through the real ones (`frequent`), the drift state itself (equal TIDs at
// every No count), the drift state a few steps on (equal TIDs from some No
// count up, where the two streams meet), a state whose TID alone agrees, and
// a random one.
std::vector<uint64_t> matching_partners(std::mt19937_64& rng, const std::vector<uint64_t>& drift,
                                        const std::vector<uint64_t>& frequent) {
  std::vector<uint64_t> partners(drift.size());
  for (size_t i = 0; i < drift.size(); ++i) {
    switch (i % 5) {
      case 0:
        partners[i] = frequent[i];
        break;
      case 1:
        partners[i] = drift[i];
        break;
      case 2:
        partners[i] = RNGLib::lcg_advance(drift[i], 1 + rng() % 3);
        break;
      case 3:
        partners[i] = drift[i] ^ (static_cast<uint64_t>(rng() % 0x10000) << 48);
        break;
      default:
        partners[i] = rng();
    }
  }
  return partners;
}

TEST(PtBoundTest, SeparatesPassingFromFailingDraws) {
  for (const auto& row : RNGLib::pt_table) {
    for (uint32_t percent : row) {
      if (percent == 100) continue;
      const uint64_t bound = internal::pt_bound(percent);
      // The draw only grows with the state, so the two states around the bound decide.
      EXPECT_LE(RNGLib::draw(bound - 1, 101), percent) << percent;
      EXPECT_GT(RNGLib::draw(bound, 101), percent) << percent;
      EXPECT_EQ(bound & 0xFFFFFFFFu, 0u);
    }
  }
}

// Both formulations of the branch-free boot offset. Random seeds reach every
// path of the PT walk, draws equal to an entry included (about one draw in a
// hundred hits its entry exactly).
// The state after the boot offset of one scalar lane through the stages the
// vector kernels take.
uint64_t staged_boot_offset_state(uint64_t initial_seed) {
  return [&]<size_t... S>(std::index_sequence<S...>) {
    uint64_t s = initial_seed;
    int64_t drawn = -1;
    (internal::boot_offset_stage_pending<S>(s, drawn), ...);
    return s;
  }
  (std::make_index_sequence<internal::kBootOffsetStages>{});
}

TEST(BootOffsetStateTest, MatchesCalcOffsetOnRandomSeeds) {
  std::mt19937_64 rng(1);
  std::vector<uint64_t> seeds = {0, 1, ~0ull, 0x0123456789ABCDEFull};
  for (int i = 0; i < 100000; ++i) seeds.push_back(rng());
  for (uint64_t seed : seeds) {
    RNGLib::CalcOffset calc_offset;
    calc_offset.bw1(RNGLib::lcg_next(seed), false, false);
    ASSERT_EQ(internal::boot_offset_state(seed), calc_offset.get_seed()) << seed;
    ASSERT_EQ(staged_boot_offset_state(seed), calc_offset.get_seed()) << seed;
  }
}

TEST(BootKernelTest, WorkedExample) {
  const Parameters params = tidlist::test_support::example_parameters();
  const DateTime when{14, 12, 28, 13, 5, 9};
  const DayMessages day = day_messages(params, when);
  const uint32_t word = time_word(13, 5, 9);
  KernelGuard guard;
  for (Kernel kernel : kAllKernels) {
    if (!kernel_supported(kernel)) continue;
    ASSERT_TRUE(force_kernel(kernel));
    uint64_t drift = 0, frequent = 0;
    boot_states(day, &word, 1, &drift, &frequent);
    EXPECT_EQ(drift, 0x914F25BCE8C91AA2u) << kernel_name(kernel);
    EXPECT_EQ(frequent, 0xD18F50E2ADE48FB7u) << kernel_name(kernel);
    uint16_t mask = 0xFFFF;
    match_masks(&drift, &frequent, 1, 9, &mask);
    EXPECT_EQ(mask, 0) << kernel_name(kernel);  // no No count gives equal TIDs
    uint64_t frequent_alone = 0;
    frequent_states(day, &word, 1, &frequent_alone);
    EXPECT_EQ(frequent_alone, 0xD18F50E2ADE48FB7u) << kernel_name(kernel);
    mask = 0xFFFF;
    drift_match(day, &word, &frequent, 1, 9, &mask);
    EXPECT_EQ(mask, 0) << kernel_name(kernel);
    // Against its own state the drift pass matches at every No count.
    drift_match(day, &word, &drift, 1, 9, &mask);
    EXPECT_EQ(mask, 0x3FF) << kernel_name(kernel);
  }
}

TEST(BootKernelTest, PortableMatchesReferenceStatesAndMasks) {
  KernelGuard guard;
  ASSERT_TRUE(force_kernel(Kernel::kPortable));
  std::mt19937_64 rng(2);
  for (int round = 0; round < 40; ++round) {
    const bool same_timer0 = round % 4 == 0;
    const DayCase day_case = random_day(rng, same_timer0, 50);
    const DayMessages day = day_messages(day_case.params, day_case.day);
    const size_t count = day_case.times.size();
    std::vector<uint64_t> drift(count), frequent(count);
    boot_states(day, day_case.time_words.data(), count, drift.data(), frequent.data());
    for (size_t i = 0; i < count; ++i) {
      const DateTime& when = day_case.times[i];
      ASSERT_EQ(drift[i], reference_state(day_case.params, when, day_case.params.timer0_shifted));
      ASSERT_EQ(frequent[i],
                reference_state(day_case.params, when, day_case.params.timer0_frequent));
    }
    std::vector<uint64_t> frequent_alone(count);
    frequent_states(day, day_case.time_words.data(), count, frequent_alone.data());
    ASSERT_EQ(frequent_alone, frequent);
    // Frequent states the drift pass is matched against: the real ones, and
    // states that share TIDs with the drift ones at some No counts.
    const std::vector<uint64_t> partners = matching_partners(rng, drift, frequent);
    for (unsigned limit : {0u, 4u, 9u}) {
      std::vector<uint16_t> masks(count), drift_masks(count);
      match_masks(drift.data(), frequent.data(), count, limit, masks.data());
      drift_match(day, day_case.time_words.data(), partners.data(), count, limit,
                  drift_masks.data());
      for (size_t i = 0; i < count; ++i) {
        ASSERT_EQ(masks[i], reference_mask(drift[i], frequent[i], limit)) << limit;
        ASSERT_EQ(drift_masks[i], reference_mask(drift[i], partners[i], limit)) << limit;
      }
    }
  }
}

// The multiplicative inverse modulo 2^64 of an odd number (Newton's iteration).
uint64_t inverse_of_odd(uint64_t odd) {
  uint64_t inverse = odd;  // correct to 3 bits; each step doubles that
  for (int i = 0; i < 5; ++i) inverse *= 2 - odd * inverse;
  return inverse;
}

// States whose TIDs are close calls: high halves 0 and 1 both give TID 0, and
// high halves that agree only in their low 16 bits give equal TIDs.
std::vector<std::pair<uint64_t, uint64_t>> edge_state_pairs(std::mt19937_64& rng) {
  std::vector<std::pair<uint64_t, uint64_t>> pairs = {
      {0, 0},
      {0, 1ull << 32},
      {0, 0x10001ull << 32},
      {0, 0xFFFFull << 32},
      {1ull << 32, 0x10001ull << 32},
      {0xFFFFFFFFull << 32, 0xFFFFull << 32},
      {~0ull, ~0ull - 0xFFFFFFFFull},
  };
  for (int i = 0; i < 2000; ++i) {
    const uint64_t a = rng();
    pairs.push_back({a, a ^ (static_cast<uint64_t>(rng() % 0x10000) << 48)});  // same TID
    pairs.push_back({a, rng()});
  }
  // Pairs that agree at No count n > 0: step both back n steps from states with equal TIDs.
  for (unsigned n = 1; n <= 9; ++n) {
    const RNGLib::LcgJump jump = RNGLib::lcg_jump(n);
    const uint64_t inverse = inverse_of_odd(jump.multiplier);
    for (int i = 0; i < 50; ++i) {
      const uint64_t x = rng();
      const uint64_t y = x ^ (static_cast<uint64_t>(rng() % 0x10000) << 48);
      pairs.push_back({(x - jump.increment) * inverse, (y - jump.increment) * inverse});
    }
  }
  return pairs;
}

TEST(BootKernelTest, MasksOfEdgeStatesMatchReference) {
  KernelGuard guard;
  std::mt19937_64 rng(3);
  const auto pairs = edge_state_pairs(rng);
  std::vector<uint64_t> drift, frequent;
  for (const auto& [a, b] : pairs) {
    drift.push_back(a);
    frequent.push_back(b);
  }
  for (Kernel kernel : kAllKernels) {
    if (!kernel_supported(kernel)) continue;
    ASSERT_TRUE(force_kernel(kernel));
    for (unsigned limit = 0; limit <= 9; ++limit) {
      std::vector<uint16_t> masks(pairs.size());
      match_masks(drift.data(), frequent.data(), pairs.size(), limit, masks.data());
      for (size_t i = 0; i < pairs.size(); ++i) {
        ASSERT_EQ(masks[i], reference_mask(drift[i], frequent[i], limit))
            << kernel_name(kernel) << " limit " << limit << " pair " << i;
      }
    }
  }
}

class KernelVariantTest : public testing::TestWithParam<Kernel> {
 protected:
  void SetUp() override {
    if (!kernel_supported(GetParam())) GTEST_SKIP() << "not supported on this CPU";
  }
  KernelGuard guard_;
};

TEST_P(KernelVariantTest, AgreesWithPortable) {
  std::mt19937_64 rng(4);
  for (size_t count : {0, 1, 7, 8, 9, 15, 16, 17, 1000}) {
    for (bool same_timer0 : {false, true}) {
      const DayCase day_case = random_day(rng, same_timer0, count);
      const DayMessages day = day_messages(day_case.params, day_case.day);
      // Inputs end at a guard page, which catches reads beyond their end;
      // guard values past `count` catch writes beyond the end of the outputs.
      const GuardedBuffer<uint32_t> guarded_words(day_case.time_words);
      const uint32_t* words = guarded_words.data();
      const uint64_t kGuard = 0x5A5A5A5A5A5A5A5Aull;
      std::vector<uint64_t> drift(count + 1, kGuard), frequent(count + 1, kGuard);
      std::vector<uint64_t> expected_drift(count + 1, kGuard), expected_frequent(count + 1, kGuard);
      ASSERT_TRUE(force_kernel(Kernel::kPortable));
      boot_states(day, words, count, expected_drift.data(), expected_frequent.data());
      ASSERT_TRUE(force_kernel(GetParam()));
      boot_states(day, words, count, drift.data(), frequent.data());
      ASSERT_EQ(drift, expected_drift) << count << " " << same_timer0;
      ASSERT_EQ(frequent, expected_frequent) << count << " " << same_timer0;
      if (same_timer0) {
        ASSERT_EQ(drift, frequent);
      }

      const GuardedBuffer<uint64_t> drift_in{std::span<const uint64_t>(drift).first(count)};
      const GuardedBuffer<uint64_t> frequent_in{std::span<const uint64_t>(frequent).first(count)};
      for (unsigned limit : {0u, 1u, 5u, 9u}) {
        std::vector<uint16_t> expected_masks(count + 1, 0xA5A5), masks(count + 1, 0xA5A5);
        ASSERT_TRUE(force_kernel(Kernel::kPortable));
        match_masks(drift_in.data(), frequent_in.data(), count, limit, expected_masks.data());
        ASSERT_TRUE(force_kernel(GetParam()));
        match_masks(drift_in.data(), frequent_in.data(), count, limit, masks.data());
        ASSERT_EQ(masks, expected_masks) << count << " " << limit;

        std::vector<uint16_t> fused_masks(count + 1, 0xA5A5);
        std::vector<uint64_t> fused_frequent(count + 1, kGuard);
        boot_match(day, words, count, limit, fused_masks.data(), fused_frequent.data());
        ASSERT_EQ(fused_masks, expected_masks) << count << " " << limit;
        ASSERT_EQ(fused_frequent, expected_frequent) << count << " " << limit;
      }

      std::vector<uint64_t> frequent_alone(count + 1, kGuard);
      frequent_states(day, words, count, frequent_alone.data());
      ASSERT_EQ(frequent_alone, expected_frequent) << count << " " << same_timer0;
    }
  }
}

// The drift pass of the date-times a walk still needs, compacted: every
// subset size around the block widths, any frequent states beside them.
TEST_P(KernelVariantTest, DriftMatchAgreesWithPortable) {
  std::mt19937_64 rng(6);
  for (size_t count : {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 1000}) {
    for (bool same_timer0 : {false, true}) {
      const DayCase day_case = random_day(rng, same_timer0, count + count / 2 + 1);
      const DayMessages day = day_messages(day_case.params, day_case.day);
      // `count` time words picked from the day's, in order.
      std::vector<uint32_t> words;
      for (size_t i = 0; i < day_case.time_words.size() && words.size() < count; ++i) {
        if (rng() % 3 != 0 || day_case.time_words.size() - i == count - words.size()) {
          words.push_back(day_case.time_words[i]);
        }
      }
      ASSERT_EQ(words.size(), count);
      std::vector<uint64_t> drift(count), frequent(count);
      ASSERT_TRUE(force_kernel(Kernel::kPortable));
      boot_states(day, words.data(), count, drift.data(), frequent.data());
      const GuardedBuffer<uint64_t> partners(matching_partners(rng, drift, frequent));
      const GuardedBuffer<uint32_t> words_in(words);
      for (unsigned limit : {0u, 2u, 9u}) {
        std::vector<uint16_t> expected(count + 1, 0xA5A5), masks(count + 1, 0xA5A5);
        ASSERT_TRUE(force_kernel(Kernel::kPortable));
        drift_match(day, words_in.data(), partners.data(), count, limit, expected.data());
        ASSERT_TRUE(force_kernel(GetParam()));
        drift_match(day, words_in.data(), partners.data(), count, limit, masks.data());
        ASSERT_EQ(masks, expected) << count << " " << same_timer0 << " " << limit;
      }
    }
  }
}

// Time words in the order a walk makes them: for each hour and minute, the
// seconds from `first_second` to `last_second`.
std::vector<uint32_t> walked_time_words(std::initializer_list<uint32_t> hours,
                                        uint32_t first_minute, uint32_t last_minute,
                                        uint32_t first_second, uint32_t last_second) {
  std::vector<uint32_t> words;
  for (uint32_t hour : hours) {
    for (uint32_t minute = first_minute; minute <= last_minute; ++minute) {
      for (uint32_t second = first_second; second <= last_second; ++second) {
        words.push_back(time_word(hour, minute, second));
      }
    }
  }
  return words;
}

// Runs of time words as walks make them, where kernels may take the schedule
// from rows (boot_kernel_time_rows.h) instead of its recurrence: against the
// reference for every kernel, whole and thinned out as the drift pass of a
// long walk sees them.
TEST_P(KernelVariantTest, WalkedTimeWordsAgreeWithReference) {
  std::mt19937_64 rng(7);
  const std::vector<std::vector<uint32_t>> walks = {
      walked_time_words({11, 12}, 58, 59, 0, 59),    // every second, across noon
      walked_time_words({0, 9, 23}, 0, 59, 30, 30),  // one second a minute
      walked_time_words({19}, 0, 9, 10, 13),         // four seconds a minute
      walked_time_words({5}, 7, 7, 0, 2),            // too short a run
  };
  ASSERT_TRUE(force_kernel(GetParam()));
  for (const std::vector<uint32_t>& all_words : walks) {
    for (size_t thin : {1, 3, 20}) {
      std::vector<uint32_t> words;
      for (size_t i = 0; i < all_words.size(); i += thin) words.push_back(all_words[i]);
      const DayCase day_case = random_day(rng, false, 0);
      const DayMessages day = day_messages(day_case.params, day_case.day);
      const size_t count = words.size();
      std::vector<uint64_t> expected_drift, expected_frequent;
      for (uint32_t word : words) {
        DateTime when = day_case.day;
        when.hour = (word >> 24 & 0x3F) / 16 * 10 + (word >> 24 & 0xF);
        when.minute = (word >> 16 & 0xFF) / 16 * 10 + (word >> 16 & 0xF);
        when.second = (word >> 8 & 0xFF) / 16 * 10 + (word >> 8 & 0xF);
        ASSERT_EQ(time_word(when.hour, when.minute, when.second), word);
        expected_drift.push_back(
            reference_state(day_case.params, when, day_case.params.timer0_shifted));
        expected_frequent.push_back(
            reference_state(day_case.params, when, day_case.params.timer0_frequent));
      }
      const GuardedBuffer<uint32_t> words_in(words);
      std::vector<uint64_t> drift(count), frequent(count), frequent_alone(count);
      boot_states(day, words_in.data(), count, drift.data(), frequent.data());
      ASSERT_EQ(drift, expected_drift) << count << " " << thin;
      ASSERT_EQ(frequent, expected_frequent) << count << " " << thin;
      frequent_states(day, words_in.data(), count, frequent_alone.data());
      ASSERT_EQ(frequent_alone, expected_frequent) << count << " " << thin;
      const GuardedBuffer<uint64_t> partners(matching_partners(rng, drift, frequent));
      std::vector<uint16_t> masks(count), expected_masks(count);
      for (size_t i = 0; i < count; ++i)
        expected_masks[i] = reference_mask(drift[i], partners.data()[i], 9);
      drift_match(day, words_in.data(), partners.data(), count, 9, masks.data());
      ASSERT_EQ(masks, expected_masks) << count << " " << thin;
      std::vector<uint64_t> fused_frequent(count);
      boot_match(day, words_in.data(), count, 9, masks.data(), fused_frequent.data());
      for (size_t i = 0; i < count; ++i)
        expected_masks[i] = reference_mask(drift[i], frequent[i], 9);
      ASSERT_EQ(masks, expected_masks) << count << " " << thin;
      ASSERT_EQ(fused_frequent, expected_frequent) << count << " " << thin;
    }
  }
}

// Two equal messages not flagged as such take the two-pass path, where every
// No count must match: this exercises the mask work with masks that are not 0.
TEST_P(KernelVariantTest, EqualMessagesOnTwoPassPathMatchEverywhere) {
  std::mt19937_64 rng(5);
  for (size_t count : {1, 7, 17, 1000}) {
    DayCase day_case = random_day(rng, /*same_timer0=*/true, count);
    DayMessages day = day_messages(day_case.params, day_case.day);
    day.same_timer0 = false;
    ASSERT_TRUE(force_kernel(GetParam()));
    const GuardedBuffer<uint32_t> words(day_case.time_words);
    for (unsigned limit : {0u, 3u, 9u}) {
      std::vector<uint16_t> masks(count + 1, 0xA5A5);
      std::vector<uint64_t> frequent(count + 1, 0);
      boot_match(day, words.data(), count, limit, masks.data(), frequent.data());
      std::vector<uint16_t> expected(count, static_cast<uint16_t>((1u << (limit + 1)) - 1));
      expected.push_back(0xA5A5);
      ASSERT_EQ(masks, expected) << count << " " << limit;
      std::vector<uint64_t> drift(count), frequent_again(count);
      boot_states(day, words.data(), count, drift.data(), frequent_again.data());
      ASSERT_EQ(drift, frequent_again);
      frequent.pop_back();
      ASSERT_EQ(frequent, frequent_again);
      const GuardedBuffer<uint64_t> frequent_in(frequent);
      std::vector<uint16_t> drift_masks(count + 1, 0xA5A5);
      drift_match(day, words.data(), frequent_in.data(), count, limit, drift_masks.data());
      ASSERT_EQ(drift_masks, expected) << count << " " << limit;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllVariants, KernelVariantTest, testing::ValuesIn(kAllKernels),
                         [](const testing::TestParamInfo<Kernel>& info) {
                           std::string name = kernel_name(info.param);
                           std::erase(name, '-');
                           return name;
                         });

TEST(KernelDispatchTest, ForceAndChoose) {
  KernelGuard guard;
  EXPECT_TRUE(kernel_supported(Kernel::kPortable));
  // Preferred: AVX-512, then SHA-NI, then AVX2, then the portable variant.
  Kernel preferred = Kernel::kPortable;
  for (Kernel kernel : {Kernel::kAvx2, Kernel::kShaNi, Kernel::kAvx512}) {
    if (kernel_supported(kernel)) preferred = kernel;
  }
  EXPECT_EQ(preferred_kernel(), preferred);
  // The timed choice is a vector variant wherever one runs, and stays.
  const Kernel best = best_kernel();
  EXPECT_TRUE(kernel_supported(best));
  EXPECT_EQ(best == Kernel::kPortable, preferred == Kernel::kPortable);
  EXPECT_EQ(best_kernel(), best);
  // How long the timing takes depends on the machine and its load: a figure
  // the benchmarks print, not one a test can hold to.
  EXPECT_GE(kernel_timing_seconds(), 0.0);
  for (Kernel kernel : kAllKernels) {
    if (!kernel_supported(kernel)) continue;
    ASSERT_TRUE(force_kernel(kernel));
    EXPECT_EQ(active_kernel(), kernel);
  }
}

// Each variant is found by its name, and one this CPU cannot run is refused
// with the variant in use kept.
TEST(KernelDispatchTest, NamesAndRefusals) {
  KernelGuard guard;
  for (Kernel kernel : kAllKernels) {
    const Kernel before = active_kernel();
    if (kernel_supported(kernel)) {
      EXPECT_EQ(kernel_named(kernel_name(kernel)), kernel);
    } else {
      EXPECT_FALSE(force_kernel(kernel)) << kernel_name(kernel);
      EXPECT_EQ(active_kernel(), before) << kernel_name(kernel);
    }
    EXPECT_GT(kernel_split_below(kernel), 0.0) << kernel_name(kernel);
  }
  for (const char* name : {"", "AVX2", "sha_ni", "avx512 ", "all"}) {
    EXPECT_EQ(kernel_named(name), std::nullopt) << '"' << name << '"';
  }
}

// The chooser on made-up timings: each kernel's best round counts, rounds
// take turns, and a later kernel wins a tie.
TEST(KernelDispatchTest, FastestKernelTakesEachKernelsBestRound) {
  using Timings = std::map<Kernel, std::vector<double>>;
  struct Case {
    const char* name;
    std::vector<Kernel> candidates;
    Timings timings;  // per kernel, one per round
    Kernel expected;
  };
  const Kernel avx2 = Kernel::kAvx2, shani = Kernel::kShaNi, avx512 = Kernel::kAvx512;
  const Case cases[] = {
      {"one candidate", {shani}, {{shani, {3, 2, 4}}}, shani},
      {"plainly faster", {avx2, shani}, {{avx2, {2, 2, 2}}, {shani, {1, 1, 1}}}, shani},
      {"earlier faster", {avx2, shani}, {{avx2, {1, 1, 1}}, {shani, {2, 2, 2}}}, avx2},
      {"a slow moment on the faster one's rounds",
       {avx2, shani},
       {{avx2, {2, 2, 2}}, {shani, {9, 9, 1}}},
       shani},
      {"the slower one's lucky round",
       {shani, avx512},
       {{shani, {5, 1, 5}}, {avx512, {2, 2, 2}}},
       shani},
      {"tie goes to the later",
       {avx2, shani, avx512},
       {{avx2, {3, 3, 3}}, {shani, {2, 2, 2}}, {avx512, {2, 3, 2}}},
       avx512},
  };
  for (const Case& c : cases) {
    std::map<Kernel, size_t> calls;
    std::vector<Kernel> order;
    const Kernel chosen = fastest_kernel(c.candidates, 3, [&](Kernel kernel) {
      order.push_back(kernel);
      return c.timings.at(kernel).at(calls[kernel]++);
    });
    EXPECT_EQ(chosen, c.expected) << c.name;
    // Round by round: every candidate once in its order, three times.
    std::vector<Kernel> expected_order;
    for (int round = 0; round < 3; ++round) {
      expected_order.insert(expected_order.end(), c.candidates.begin(), c.candidates.end());
    }
    EXPECT_EQ(order, expected_order) << c.name;
  }
}

}  // namespace
}  // namespace tidlist::kernels

namespace tidlist::kernels {
namespace {

// The single-lane match test rules pairs out by the difference of the states;
// pairs whose TIDs agree must never be ruled out, including those where a high
// half of 0 counts as 1 and the low halves borrow.
// Which runs of time words take their schedule from rows: only runs that
// step one byte, every word of them with rows (the tables have none for a
// second of 60 or more), on average four or more to a base.
TEST(TimeRowsTest, WalksThatTakeRows) {
  using internal::kMinuteShift;
  using internal::kSecondShift;
  struct Case {
    const char* name;
    std::vector<uint32_t> words;
    bool use_rows;
    unsigned shift;  // when use_rows
  };
  std::vector<uint32_t> with_bad_second = walked_time_words({3}, 0, 2, 0, 59);
  with_bad_second[70] = time_word(3, 1, 60);
  std::vector<uint32_t> odd_low_byte = walked_time_words({3}, 0, 2, 0, 59);
  odd_low_byte[5] |= 1;
  std::mt19937_64 rng(8);
  std::vector<uint32_t> random_words;
  for (int i = 0; i < 100; ++i)
    random_words.push_back(time_word(rng() % 24, rng() % 60, rng() % 60));
  const Case cases[] = {
      {"seconds of each minute", walked_time_words({0, 12, 23}, 0, 59, 0, 59), true, kSecondShift},
      {"one second of each minute", walked_time_words({10, 11}, 0, 59, 7, 7), true, kMinuteShift},
      {"four seconds a minute", walked_time_words({1}, 0, 59, 20, 23), true, kSecondShift},
      {"three seconds a minute", walked_time_words({1}, 0, 59, 20, 22), false, 0},
      {"second 60", with_bad_second, false, 0},
      {"a word with its low byte set", odd_low_byte, false, 0},
      {"random times", random_words, false, 0},
      {"too few", walked_time_words({1}, 0, 0, 0, 2), false, 0},
  };
  for (const Case& c : cases) {
    const internal::TimeByteWalk walk = internal::time_byte_walk(c.words.data(), c.words.size());
    EXPECT_EQ(walk.use_rows, c.use_rows) << c.name;
    if (c.use_rows) {
      EXPECT_EQ(walk.shift, c.shift) << c.name;
    }
  }
}

TEST(BootKernelTest, SingleLaneMatchNeverMissesEqualTids) {
  struct Pair {
    uint64_t drift;
    uint64_t frequent;
  };
  std::vector<Pair> pairs = {
      {0x0000000000000000ULL, 0x0001000100000001ULL},  // h 0 vs h = 1 (mod 2^16), borrow
      {0x0001000100000001ULL, 0x0000000000000000ULL},
      {0x0000000000000005ULL, 0x0000000100000003ULL},  // h 0 vs h 1, no borrow
      {0x0000000100000003ULL, 0x0000000000000005ULL},
      {0x1234ABCD00000000ULL, 0x9876ABCDFFFFFFFFULL},  // same low 16 of h, borrow
      {0x9876ABCDFFFFFFFFULL, 0x1234ABCD00000000ULL},
  };
  std::mt19937_64 rng(99);
  for (int i = 0; i < 100000; ++i) {
    const uint64_t a = rng();
    const uint64_t b = (rng() & 0xFFFF0000FFFFFFFFULL) | (a & 0x0000FFFF00000000ULL);
    pairs.push_back({a, b});
    pairs.push_back({a, rng()});
  }
  for (const Pair& pair : pairs) {
    const bool equal = tid_of_state(pair.drift) == tid_of_state(pair.frequent);
    ASSERT_EQ(internal::match_bit<0>(pair.drift, pair.frequent) != 0, equal)
        << std::hex << pair.drift << " " << pair.frequent;
    const bool equal_after_three = tid_of_state(RNGLib::lcg_advance(pair.drift, 3)) ==
                                   tid_of_state(RNGLib::lcg_advance(pair.frequent, 3));
    ASSERT_EQ(internal::match_bit<3>(pair.drift, pair.frequent) != 0, equal_after_three);
  }
}

}  // namespace
}  // namespace tidlist::kernels
