#include "src/kernels/boot_kernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "rnglib/calc_offset.h"
#include "rnglib/lcg.h"
#include "rnglib/parameters.h"
#include "src/boot/boot_state.h"
#include "src/kernels/day_messages.h"
#include "src/kernels/generic/match.h"
#include "src/kernels/generic/offset.h"
#include "src/kernels/generic/time_rows.h"
#include "src/kernels/kernel_entry.h"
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

uint64_t reference_state(const Parameters& params, const DateTime& when, uint32_t timer0) {
  return boot_state(params, timer0, when);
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

// The drift states of `words` through the entry points the walk uses: a
// day's frequent states are those of its frequent message, so a day whose
// frequent message is the drift one gives the drift states.
void drift_states(const DayMessages& day, const uint32_t* words, size_t count, uint64_t* out) {
  DayMessages drift_day = day;
  drift_day.frequent = day.drift;
  frequent_states(drift_day, words, count, out);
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
    drift_states(day, &word, 1, &drift);
    frequent_states(day, &word, 1, &frequent);
    EXPECT_EQ(drift, 0x914F25BCE8C91AA2u) << kernel_name(kernel);
    EXPECT_EQ(frequent, 0xD18F50E2ADE48FB7u) << kernel_name(kernel);
    uint16_t mask = 0xFFFF;
    uint64_t fused_frequent = 0;
    boot_match(day, &word, 1, 9, &mask, &fused_frequent);
    EXPECT_EQ(mask, 0) << kernel_name(kernel);  // no No count gives equal TIDs
    EXPECT_EQ(fused_frequent, 0xD18F50E2ADE48FB7u) << kernel_name(kernel);
    mask = 0xFFFF;
    drift_match(day, &word, &frequent, 1, 9, &mask);
    EXPECT_EQ(mask, 0) << kernel_name(kernel);
    // Against its own state the drift pass matches at every No count.
    drift_match(day, &word, &drift, 1, 9, &mask);
    EXPECT_EQ(mask, 0x3FF) << kernel_name(kernel);
  }
}

// The multiplicative inverse modulo 2^64 of an odd number (Newton's iteration).
uint64_t inverse_of_odd(uint64_t odd) {
  uint64_t inverse = odd;  // correct to 3 bits; each step doubles that
  for (int i = 0; i < 5; ++i) inverse *= 2 - odd * inverse;
  return inverse;
}

// Frequent states to match the drift states `drift` against, cycling
// through the real ones (`frequent`), the drift state itself (equal TIDs at
// every No count), the drift state a few steps on (equal TIDs from some No
// count up, where the two streams meet), a state whose TID alone agrees, one
// whose TID agrees with the drift state's only after n > 0 steps, high halves
// of 0 and 1 (both TID 0) and others that agree only in their low 16 bits,
// and a random one.
std::vector<uint64_t> matching_partners(std::mt19937_64& rng, const std::vector<uint64_t>& drift,
                                        const std::vector<uint64_t>& frequent) {
  static constexpr uint64_t kCloseHighHalves[] = {0, 1ull << 32, 0x10001ull << 32, 0xFFFFull << 32,
                                                  ~0ull};
  std::vector<uint64_t> partners(drift.size());
  for (size_t i = 0; i < drift.size(); ++i) {
    const uint64_t tid_bits = static_cast<uint64_t>(rng() % 0x10000) << 48;
    switch (i % 7) {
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
        partners[i] = drift[i] ^ tid_bits;
        break;
      case 4: {
        // Step back n steps from a state whose TID equals the drift state's after n.
        const unsigned n = 1 + static_cast<unsigned>(rng() % 9);
        const RNGLib::LcgJump jump = RNGLib::lcg_jump(n);
        const uint64_t met = RNGLib::lcg_advance(drift[i], n) ^ tid_bits;
        partners[i] = (met - jump.increment) * inverse_of_odd(jump.multiplier);
        break;
      }
      case 5:
        partners[i] = kCloseHighHalves[rng() % std::size(kCloseHighHalves)] | (rng() >> 32);
        break;
      default:
        partners[i] = rng();
    }
  }
  return partners;
}

// The date-time of `day` with time word `word`.
DateTime date_time_of(const DateTime& day, uint32_t word) {
  const auto bcd = [](uint32_t byte) { return byte / 16 * 10 + byte % 16; };
  DateTime when = day;
  when.hour = bcd(word >> 24 & 0x3F);
  when.minute = bcd(word >> 16 & 0xFF);
  when.second = bcd(word >> 8 & 0xFF);
  return when;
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

// One input of the kernel table: a day's messages and time words, their
// states by the reference, and frequent states to match the drift pass against.
struct KernelCase {
  std::string name;
  DayMessages day;
  std::vector<uint32_t> words;
  std::vector<uint64_t> drift, frequent;
  std::vector<uint64_t> partners;
};

KernelCase kernel_case(std::mt19937_64& rng, std::string name, const DayCase& day_case,
                       std::vector<uint32_t> words, bool flag_same_timer0 = true) {
  KernelCase c{
      std::move(name), day_messages(day_case.params, day_case.day), std::move(words), {}, {}, {}};
  if (!flag_same_timer0) c.day.same_timer0 = false;
  for (uint32_t word : c.words) {
    const DateTime when = date_time_of(day_case.day, word);
    c.drift.push_back(reference_state(day_case.params, when, day_case.params.timer0_shifted));
    c.frequent.push_back(reference_state(day_case.params, when, day_case.params.timer0_frequent));
  }
  c.partners = matching_partners(rng, c.drift, c.frequent);
  return c;
}

// The date-times of a whole day (seconds 0-59) whose drift state's TID is
// 0 from a high half of 0 or one that is 1 modulo 2^16, with partners whose
// high half is the other: the two ways a TID is 0, where the cheap test must
// still let the pair through.
KernelCase tid_zero_case(std::mt19937_64& rng) {
  for (;;) {
    const DayCase day_case = random_day(rng, false, 0);
    const std::vector<uint32_t> all = walked_time_words(
        {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}, 0,
        59, 0, 59);
    std::vector<uint32_t> words;
    for (uint32_t word : all) {
      const uint64_t drift = reference_state(day_case.params, date_time_of(day_case.day, word),
                                             day_case.params.timer0_shifted);
      if ((drift >> 32 & 0xFFFF) <= 1) words.push_back(word);
    }
    if (words.empty()) continue;
    KernelCase c = kernel_case(rng, "tid_zero", day_case, words);
    for (size_t i = 0; i < c.drift.size(); ++i) {
      const uint64_t other_high = (c.drift[i] >> 32) == 0 ? 0x10001 : 0;
      c.partners[i] = (other_high << 32) | (rng() >> 32);
    }
    return c;
  }
}

// Every input the table runs: days of every count around the block widths
// with two Timer0 values and with one, runs of time words as walks make them
// (where kernels may take the schedule from rows, generic/time_rows.h),
// whole and thinned out as the drift pass of a long walk sees them, equal
// messages not flagged as such (the two-message path, every No count
// matching), and the TID-0 edge.
const std::vector<KernelCase>& kernel_cases() {
  static const std::vector<KernelCase> cases = [] {
    std::mt19937_64 rng(4);
    std::vector<KernelCase> all;
    for (size_t count : {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 100, 1000}) {
      for (bool same_timer0 : {false, true}) {
        const DayCase day_case = random_day(rng, same_timer0, count);
        all.push_back(kernel_case(
            rng, "random_" + std::to_string(count) + (same_timer0 ? "_one_timer0" : "_two_timer0"),
            day_case, day_case.time_words));
      }
    }
    const std::pair<const char*, std::vector<uint32_t>> walks[] = {
        {"every_second_across_noon", walked_time_words({11, 12}, 58, 59, 0, 59)},
        {"one_second_a_minute", walked_time_words({0, 9, 23}, 0, 59, 30, 30)},
        {"four_seconds_a_minute", walked_time_words({19}, 0, 9, 10, 13)},
        {"too_short_a_run", walked_time_words({5}, 7, 7, 0, 2)},
        // Runs whose blocks of neighbouring values cross a minute or an hour.
        {"seconds_1_to_59", walked_time_words({7}, 0, 2, 1, 59)},
        {"one_second_a_minute_from_minute_2", walked_time_words({22, 23}, 2, 59, 30, 30)},
    };
    for (const auto& [name, walk] : walks) {
      for (size_t thin : {1, 3, 20}) {
        std::vector<uint32_t> words;
        for (size_t i = 0; i < walk.size(); i += thin) words.push_back(walk[i]);
        all.push_back(kernel_case(rng, std::string(name) + "_every_" + std::to_string(thin),
                                  random_day(rng, false, 0), words));
      }
    }
    for (size_t count : {1, 7, 17, 1000}) {
      const DayCase day_case = random_day(rng, true, count);
      all.push_back(kernel_case(rng, "equal_messages_unflagged_" + std::to_string(count), day_case,
                                day_case.time_words, false));
    }
    all.push_back(tid_zero_case(rng));
    return all;
  }();
  return cases;
}

#if defined(TIDLIST_AVX512_LOGIC_BUILD)
}  // namespace
}  // namespace tidlist::kernels

// The sixteen-lane kernel built for AVX2 (cmake/avx512_logic_test.cmake): its
// lane handling, padding and shuffles checked on CPUs without AVX-512.
namespace tidlist::kernels::internal {
extern const decltype(KernelEntry::boot_match) kAvx512LogicBootMatch;
extern const decltype(KernelEntry::frequent_states) kAvx512LogicFrequentStates;
extern const decltype(KernelEntry::drift_match) kAvx512LogicDriftMatch;
extern const decltype(KernelEntry::pair_states) kAvx512LogicPairStates;
extern const decltype(KernelEntry::date_times_with_tags) kAvx512LogicDateTimesWithTags;
}  // namespace tidlist::kernels::internal

namespace tidlist::kernels {
namespace {

const internal::KernelEntry kAvx512LogicEntry = {
    .name = "avx512-logic",
    .supported = internal::cpu_runs_avx2,
    .drift_hashing = DriftHashing::kEveryDateTime,
    .split_below = 0.5,
    .boot_match = internal::kAvx512LogicBootMatch,
    .frequent_states = internal::kAvx512LogicFrequentStates,
    .drift_match = internal::kAvx512LogicDriftMatch,
    // Its own is built for AVX-512 alone: the logic build leaves the scan's own loop.
    .unsettled_date_times = nullptr,
    .pair_states = internal::kAvx512LogicPairStates,
    // Likewise: the logic build has the generic vector form, eight lanes wide.
    .date_times_with_tags = internal::kAvx512LogicDateTimesWithTags};
#endif

// Every kernel this build holds: the dispatch's, and the test builds of one.
std::vector<const internal::KernelEntry*> kernel_builds() {
  std::vector<const internal::KernelEntry*> builds;
  for (Kernel kernel : kAllKernels) {
    if (const internal::KernelEntry* entry = internal::built_entry(kernel)) builds.push_back(entry);
  }
#if defined(TIDLIST_AVX512_LOGIC_BUILD)
  builds.push_back(&kAvx512LogicEntry);
#endif
  return builds;
}

enum class EntryPoint {
  kBootMatch,
  kFrequentStates,
  kDriftMatch,
  kUnsettledDateTimes,
  kPairStates,
  kDateTimesWithTags
};

const char* entry_point_name(EntryPoint point) {
  switch (point) {
    case EntryPoint::kBootMatch:
      return "boot_match";
    case EntryPoint::kFrequentStates:
      return "frequent_states";
    case EntryPoint::kDriftMatch:
      return "drift_match";
    case EntryPoint::kPairStates:
      return "pair_states";
    case EntryPoint::kDateTimesWithTags:
      return "date_times_with_tags";
    default:
      return "unsettled_date_times";
  }
}

// Marks of settled TIDs as the walk keeps them (a bit per value of the low 16
// bits of a state's high half): every one, none, or each with probability
// `share`.
std::vector<uint64_t> settled_marks(std::mt19937_64& rng, double share) {
  std::vector<uint64_t> marks(65536 / 64);
  std::bernoulli_distribution settled(share);
  for (uint64_t& word : marks) {
    for (unsigned bit = 0; bit < 64; ++bit) word |= uint64_t{settled(rng)} << bit;
  }
  return marks;
}

// The indices of `states` of which some state up to `limit` steps on has a
// tag (the low 16 bits of its high half) that `wanted` takes, one by one.
template <typename Wanted>
std::vector<uint32_t> reference_picks(const std::vector<uint64_t>& states, unsigned limit,
                                      Wanted&& wanted) {
  std::vector<uint32_t> picked;
  for (size_t i = 0; i < states.size(); ++i) {
    uint64_t state = states[i];
    for (unsigned n = 0; n <= limit; ++n, state = RNGLib::lcg_next(state)) {
      if (wanted(static_cast<uint16_t>(state >> 32))) {
        picked.push_back(static_cast<uint32_t>(i));
        break;
      }
    }
  }
  return picked;
}

// The date-times of `frequent` that unsettled_date_times picks.
std::vector<uint32_t> reference_unsettled(const std::vector<uint64_t>& frequent, unsigned limit,
                                          const std::vector<uint64_t>& marks) {
  return reference_picks(frequent, limit,
                         [&](uint16_t tag) { return (marks[tag / 64] >> (tag % 64) & 1) == 0; });
}

// The states of `states` that date_times_with_tags picks.
std::vector<uint32_t> reference_with_tags(const std::vector<uint64_t>& states, unsigned limit,
                                          const std::vector<uint16_t>& tags) {
  return reference_picks(states, limit, [&](uint16_t tag) {
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
  });
}

// Tag sets of 1 and of kMaxTestedTags tags, and some between: tags 0 and
// 0xFFFF (the high halves of partners' TID-0 and TID-65534 edges), and tags
// that `states` draw after a random number of steps up to 9 (hits at some
// limits, not at lower ones), the rest random.
std::vector<std::vector<uint16_t>> tag_sets(std::mt19937_64& rng,
                                            const std::vector<uint64_t>& states) {
  const auto drawn = [&] {
    if (states.empty()) return static_cast<uint16_t>(rng());
    const uint64_t state = states[rng() % states.size()];
    return static_cast<uint16_t>(RNGLib::lcg_advance(state, rng() % 10) >> 32);
  };
  std::vector<std::vector<uint16_t>> sets = {{0}, {0xFFFF}, {drawn()}};
  for (const size_t size : {size_t{2}, size_t{5}, kMaxTestedTags}) {
    std::vector<uint16_t> tags = {0, 0xFFFF};
    while (tags.size() < size) tags.push_back(tags.size() % 2 ? drawn() : uint16_t(rng()));
    std::shuffle(tags.begin(), tags.end(), rng);
    sets.push_back(tags);
  }
  return sets;
}

// Outputs past `count` hold these, which catch writes beyond the end.
constexpr uint64_t kStateGuard = 0x5A5A5A5A5A5A5A5Aull;
constexpr uint16_t kMaskGuard = 0xA5A5;

template <typename T>
std::vector<T> guarded(std::vector<T> items, T guard) {
  items.push_back(guard);
  return items;
}

// One entry point of one kernel build against the reference, on every input
// of the table. Inputs end at a guard page, which catches reads beyond their end.
class KernelTableTest
    : public testing::TestWithParam<std::tuple<const internal::KernelEntry*, EntryPoint>> {
 protected:
  void SetUp() override {
    if (!entry().supported()) GTEST_SKIP() << "not supported on this CPU";
  }
  const internal::KernelEntry& entry() const { return *std::get<0>(GetParam()); }
  EntryPoint point() const { return std::get<1>(GetParam()); }
};

TEST_P(KernelTableTest, AgreesWithTheReference) {
  for (const KernelCase& c : kernel_cases()) {
    SCOPED_TRACE(c.name);
    const size_t count = c.words.size();
    const GuardedBuffer<uint32_t> words(c.words);
    if (point() == EntryPoint::kFrequentStates) {
      std::vector<uint64_t> frequent(count + 1, kStateGuard);
      entry().frequent_states(c.day, words.data(), count, frequent.data());
      ASSERT_EQ(frequent, guarded(c.frequent, kStateGuard));
      continue;
    }
    if (point() == EntryPoint::kUnsettledDateTimes) {
      // Null where the scan's own loop serves (batch_scan_test, the walk tests).
      if (entry().unsettled_date_times == nullptr) GTEST_SKIP() << "the scan's own loop";
      std::mt19937_64 rng(count);
      const GuardedBuffer<uint64_t> frequent(c.frequent);
      for (const double share : {0.0, 0.5, 0.97, 1.0}) {
        const std::vector<uint64_t> marks = settled_marks(rng, share);
        for (unsigned limit : {0u, 1u, 5u, 9u}) {
          SCOPED_TRACE(testing::Message() << "share " << share << ", limit " << limit);
          std::vector<uint32_t> picked(count + kPickSlack);
          picked.resize(entry().unsettled_date_times(frequent.data(), count, limit, marks.data(),
                                                     picked.data()));
          ASSERT_EQ(picked, reference_unsettled(c.frequent, limit, marks));
        }
      }
      continue;
    }
    if (point() == EntryPoint::kPairStates) {
      std::vector<uint64_t> frequent(count + 1, kStateGuard), drift(count + 1, kStateGuard);
      entry().pair_states(c.day, words.data(), count, frequent.data(), drift.data());
      ASSERT_EQ(frequent, guarded(c.frequent, kStateGuard));
      ASSERT_EQ(drift, guarded(c.drift, kStateGuard));
      continue;
    }
    const GuardedBuffer<uint64_t> partners(c.partners);
    if (point() == EntryPoint::kDateTimesWithTags) {
      // The partners hold high halves of 0, 1 and 0xFFFF besides real states.
      std::mt19937_64 rng(count);
      for (const std::vector<uint16_t>& tags : tag_sets(rng, c.partners)) {
        const GuardedBuffer<uint16_t> guarded_tags(tags);
        for (unsigned limit : {0u, 1u, 5u, 9u}) {
          SCOPED_TRACE(testing::Message() << tags.size() << " tags, limit " << limit);
          std::vector<uint32_t> picked(count + kPickSlack);
          picked.resize(entry().date_times_with_tags(
              partners.data(), count, limit, guarded_tags.data(), tags.size(), picked.data()));
          ASSERT_EQ(picked, reference_with_tags(c.partners, limit, tags));
        }
      }
      continue;
    }
    for (unsigned limit : {0u, 1u, 5u, 9u}) {
      SCOPED_TRACE(limit);
      std::vector<uint16_t> masks(count + 1, kMaskGuard), expected;
      if (point() == EntryPoint::kBootMatch) {
        std::vector<uint64_t> frequent(count + 1, kStateGuard);
        entry().boot_match(c.day, words.data(), count, limit, masks.data(), frequent.data());
        ASSERT_EQ(frequent, guarded(c.frequent, kStateGuard));
        for (size_t i = 0; i < count; ++i)
          expected.push_back(reference_mask(c.drift[i], c.frequent[i], limit));
      } else {
        entry().drift_match(c.day, words.data(), partners.data(), count, limit, masks.data());
        for (size_t i = 0; i < count; ++i)
          expected.push_back(reference_mask(c.drift[i], c.partners[i], limit));
      }
      ASSERT_EQ(masks, guarded(expected, kMaskGuard));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryBuildAndEntryPoint, KernelTableTest,
    testing::Combine(testing::ValuesIn(kernel_builds()),
                     testing::Values(EntryPoint::kBootMatch, EntryPoint::kFrequentStates,
                                     EntryPoint::kDriftMatch, EntryPoint::kUnsettledDateTimes,
                                     EntryPoint::kPairStates, EntryPoint::kDateTimesWithTags)),
    [](const testing::TestParamInfo<KernelTableTest::ParamType>& info) {
      std::string name = std::string(std::get<0>(info.param)->name) + "_" +
                         entry_point_name(std::get<1>(info.param));
      std::erase(name, '-');
      return name;
    });

TEST(KernelDispatchTest, ForceAndChoose) {
  KernelGuard guard;
  EXPECT_TRUE(kernel_supported(Kernel::kPortable));
  // Preferred: AVX-512, then SHA-NI, then AVX2, then WebAssembly SIMD, then the portable variant.
  Kernel preferred = Kernel::kPortable;
  for (Kernel kernel : {Kernel::kWasmSimd128, Kernel::kAvx2, Kernel::kShaNi, Kernel::kAvx512}) {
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
    const internal::TimeByteSteps steps = internal::time_byte_steps(c.words.data(), c.words.size());
    EXPECT_EQ(steps.use_rows, c.use_rows) << c.name;
    if (c.use_rows) {
      EXPECT_EQ(steps.shift, c.shift) << c.name;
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
