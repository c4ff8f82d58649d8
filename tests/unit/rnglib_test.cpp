/*
 * Pins a 64-bit linear congruential generator and the boot-offset walk built on it to literal
 * tables, and checks both against slower or independent forms of the same arithmetic. lcg_next
 * makes one step, lcg_jump and lcg_advance make k steps at once, and draw turns a state into a
 * number below a range. A CalcOffset object carries an advance count and a final state: bw1 and
 * bw2 set both, while execute_pt, execute_extra, advance and next take a state, return the new one
 * and add to the count. The tests therefore run bw1 before they measure a single step, and compare
 * differences of get_offset rather than totals.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <type_traits>

#include "rnglib/calc_offset.h"
#include "rnglib/lcg.h"

namespace {

using RNGLib::CalcOffset;

TEST(LcgTest, StepsAndDraws) {
  struct Case {
    uint64_t state;
    uint64_t next;
    uint32_t draw101;
    uint32_t draw15;
  };
  const Case cases[] = {
      {0, 0x0000000000269EC3ULL, 0, 0},
      {0x0123456789ABCDEFULL, 0x1DB90D64B7ACC50EULL, 11, 1},
  };
  // From state 0 the product vanishes and the next state is the increment alone, 0x269EC3. Its
  // upper half is 0, so both draws are 0.
  for (const Case& c : cases) {
    const uint64_t next = RNGLib::lcg_next(c.state);
    EXPECT_EQ(next, c.next);
    EXPECT_EQ(RNGLib::draw(next, 101), c.draw101);
    EXPECT_EQ(RNGLib::draw(next, 15), c.draw15);
  }
}

TEST(LcgTest, DrawReadsOnlyTheUpperHalf) {
  const uint64_t a = 0x89ABCDEF00000000ULL;
  const uint64_t b = 0x89ABCDEFFFFFFFFFULL;
  // The two states differ in their low 32 bits only, so equal draws at a small, a middle and the
  // largest 32-bit range show that those bits do not leak into the result.
  for (uint32_t range : {15u, 101u, 0xFFFFFFFFu})
    EXPECT_EQ(RNGLib::draw(a, range), RNGLib::draw(b, range));
  // The low half still matters to the step: the multiplier is odd, so distinct states have
  // distinct successors.
  EXPECT_NE(RNGLib::lcg_next(a), RNGLib::lcg_next(b));
  // The largest upper half must give 100, the top of 0..100, and not 101.
  EXPECT_EQ(RNGLib::draw(0xFFFFFFFF00000000ULL, 101), 100u);
}

TEST(LcgTest, JumpConstantsMatchTheTable) {
  struct Case {
    unsigned k;
    uint64_t multiplier;
    uint64_t increment;
  };
  const Case cases[] = {
      {1, 0x5D588B656C078965ULL, 0x0000000000269EC3ULL},
      {2, 0x722C73D8054341D9ULL, 0x7188D00C55AE9CB2ULL},
      {3, 0x328AA1466AB51B9DULL, 0x0AF528D3A0C3B2FDULL},
      {4, 0x355BC66E0285E9F1ULL, 0x0A8B4E34C910A194ULL},
  };
  for (const Case& c : cases) {
    // Two steps in one are a*(a*s + c) + c, so the jump for k = 2 has multiplier a*a and increment
    // a*c + c, modulo 2^64. The row for k = 1 is the plain step.
    const RNGLib::LcgJump jump = RNGLib::lcg_jump(c.k);
    EXPECT_EQ(jump.multiplier, c.multiplier) << c.k;
    EXPECT_EQ(jump.increment, c.increment) << c.k;
  }
  // Zero steps must be the identity, s*1 + 0.
  static_assert(RNGLib::lcg_jump(0).multiplier == 1 && RNGLib::lcg_jump(0).increment == 0);
}

TEST(LcgTest, JumpEqualsRepeatedSteps) {
  std::mt19937_64 random(1);
  for (unsigned k = 0; k < 64; ++k) {
    uint64_t state = random();
    // Computed before the loop below overwrites state with the stepwise result. At k = 0 the loop
    // does not run and the jump must return its input.
    const uint64_t jumped = RNGLib::lcg_advance(state, k);
    for (unsigned i = 0; i < k; ++i) state = RNGLib::lcg_next(state);
    EXPECT_EQ(jumped, state) << k;
  }
}

TEST(CalcOffsetTest, PtAndExtraSteps) {
  struct Case {
    uint64_t state;
    uint64_t pt_offset;
    uint64_t pt_state;
    uint64_t extra_offset;
    uint64_t extra_state;
  };
  const Case cases[] = {
      {0, 6, 0x0C45453A2B8A2726ULL, 9, 0x38C7575F507CB74BULL},
      {0x0123456789ABCDEFULL, 8, 0x007BD8B34C689CF7ULL, 3, 0xC971BCEFBDD43390ULL},
  };
  for (const Case& c : cases) {
    CalcOffset pt;
    pt.bw1(c.state, false, false);  // any run leaves a known offset to add to
    // execute_pt hands the new state back to its caller and leaves the stored seed as bw1 set it,
    // so it is compared before and after.
    const uint64_t seed = pt.get_seed();
    const uint64_t before = pt.get_offset();
    EXPECT_EQ(pt.execute_pt(c.state), c.pt_state);
    EXPECT_EQ(pt.get_offset() - before, c.pt_offset);
    EXPECT_EQ(pt.get_seed(), seed) << "steps leave seed alone";

    // A second object keeps the PT advances out of the extra step's count.
    CalcOffset extra;
    extra.bw1(c.state, false, false);
    const uint64_t extra_before = extra.get_offset();
    EXPECT_EQ(extra.execute_extra(c.state), c.extra_state);
    EXPECT_EQ(extra.get_offset() - extra_before, c.extra_offset);
  }
  CalcOffset all_ones;
  all_ones.bw1(0, false, false);
  const uint64_t before = all_ones.get_offset();
  // A start of all one bits costs 11 advances, close to the most a PT step can take, which is 12.
  EXPECT_EQ(all_ones.execute_pt(0xFFFFFFFFFFFFFFFFULL), 0x4242337F11C2FD48ULL);
  EXPECT_EQ(all_ones.get_offset() - before, 11u);
}

// The PT step against its per-row form: row 2 takes 1 advance if the first draw
// is at most 50, else 2; row 3 the same with 30; row 4 checks 25 then 30; row 5
// checks 20, 25 then 33. Seeds are drawn at random and also chosen so that draws
// fall exactly on the entries, where "at most" and "below" differ.
uint64_t pt_advances_by_rows(uint64_t state) {
  uint64_t advances = 0;
  // Captures by reference: a call moves the local state and the count together, so the number of
  // calls evaluated is the number of advances.
  auto advance_and_draw = [&] {
    state = RNGLib::lcg_next(state);
    ++advances;
    return RNGLib::draw(state, 101);
  };
  advance_and_draw();  // row 1: one advance, its draw never matters
  if (advance_and_draw() > 50) advance_and_draw();
  if (advance_and_draw() > 30) advance_and_draw();
  // The && stops at the first draw that is low enough, and draws not evaluated are not counted.
  // Row 4 thus takes 1 advance on a first draw of 25, 2 on 26 then 30, and 3 on 26 then 31.
  if (advance_and_draw() > 25 && advance_and_draw() > 30) advance_and_draw();
  // Row 5 takes 1 to 4 advances: a draw of 20 ends it at once, while 21, 26 and 34 lead to the
  // fourth. With row 1 at one advance, the whole step lies between 1+1+1+1+1 = 5 and 1+2+2+3+4 =
  // 12.
  if (advance_and_draw() > 20 && advance_and_draw() > 25 && advance_and_draw() > 33) {
    advance_and_draw();
  }
  return advances;
}

TEST(CalcOffsetTest, PtStepMatchesItsPerRowForm) {
  std::mt19937_64 random(7);
  int draws_on_an_entry = 0;
  for (int i = 0; i < 200000; ++i) {
    const uint64_t state = random();
    CalcOffset calc;
    calc.bw1(0, false, false);
    const uint64_t before = calc.get_offset();
    const uint64_t after = calc.execute_pt(state);
    const uint64_t advances = calc.get_offset() - before;
    ASSERT_EQ(advances, pt_advances_by_rows(state)) << std::hex << state;
    // The returned state must agree with the count, not just the count with the rows.
    ASSERT_EQ(after, RNGLib::lcg_advance(state, static_cast<unsigned>(advances)));
    // Row 1 uses up the first advance, so the state two steps on supplies row 2's first draw, the
    // one compared with 50.
    const uint32_t second_draw = RNGLib::draw(RNGLib::lcg_advance(state, 2), 101);
    draws_on_an_entry += second_draw == 50;
  }
  // One draw in 101 should be 50, about 1980 of the 200000, so a bound of 1000 leaves wide room.
  EXPECT_GT(draws_on_an_entry, 1000) << "the boundary draw must occur in the sample";
}

// Every counted advance adds to one 64-bit count: carried past 2^32 and on
// through bit 48 by plain advances (the top bits are out of a test's reach),
// then added to by a single step and a PT step, the count still holds each
// advance, and the state is the start's advanced that many times.
TEST(CalcOffsetTest, OffsetIsAFull64BitCounter) {
  static_assert(std::is_same_v<decltype(CalcOffset().get_offset()), uint64_t>);
  CalcOffset calc;
  calc.bw1(0, false, false);
  const uint64_t start = calc.get_offset();
  // (2^16 + 1) * (2^32 - 1) is 2^48 + 2^32 - 2^16 - 1. Without the extra jump the total would be
  // 2^48 - 2^16 and bit 48 would never be set.
  constexpr uint64_t kJumps = (uint64_t{1} << 16) + 1;
  uint64_t state = 0;
  for (uint64_t i = 0; i < kJumps; ++i) state = calc.advance(state, 0xFFFFFFFFu);
  const uint64_t jumped = kJumps * 0xFFFFFFFFull;  // above 2^48
  EXPECT_EQ(calc.get_offset(), start + jumped);
  EXPECT_EQ(state, RNGLib::lcg_advance(0, jumped));
  state = calc.next(state);
  EXPECT_EQ(calc.get_offset(), start + jumped + 1);
  // A PT step adds to the large count what it adds to a small one.
  CalcOffset fresh;
  fresh.bw1(0, false, false);
  const uint64_t fresh_before = fresh.get_offset();
  fresh.execute_pt(state);
  const uint64_t pt_advances = fresh.get_offset() - fresh_before;
  calc.execute_pt(state);
  EXPECT_EQ(calc.get_offset(), start + jumped + 1 + pt_advances);
  EXPECT_GE(pt_advances, 5u);
  EXPECT_LE(pt_advances, 12u);
}

// One row for both boot tables. bw1 takes no skip_advance, so that field stays false in its rows;
// after is the state get_seed must report.
struct BootCase {
  uint64_t state;
  bool five_pt;
  bool skip_pt;
  bool skip_advance;
  uint64_t offset;
  uint64_t after;
};

TEST(CalcOffsetTest, Bw1Table) {
  // In these rows skip_pt shortens the walk only when five_pt is off: state 0 goes from 26 to 17
  // advances without it, but stays at 39 with it.
  const BootCase cases[] = {
      {0, false, false, false, 26, 0x99D6470AFD60D6AAULL},
      {0, false, true, false, 17, 0x36360093ECE6E6D3ULL},
      {0, true, false, false, 39, 0x17E440D33010FBE1ULL},
      {0, true, true, false, 39, 0x17E440D33010FBE1ULL},
      {0x0123456789ABCDEFULL, false, false, false, 28, 0x2F85DDEEAB1CB72BULL},
      {0x0123456789ABCDEFULL, false, true, false, 21, 0x0F125F9FCD167C12ULL},
      {0x0123456789ABCDEFULL, true, false, false, 42, 0x1EEA33E10A6B8E31ULL},
      {0x0123456789ABCDEFULL, true, true, false, 42, 0x1EEA33E10A6B8E31ULL},
      {0xFFFFFFFFFFFFFFFFULL, false, false, false, 34, 0xE642013605B303F9ULL},
      {0xFFFFFFFFFFFFFFFFULL, false, true, false, 24, 0xBBA9BBF6F42DCC17ULL},
      {0xFFFFFFFFFFFFFFFFULL, true, false, false, 47, 0x3003A401307E45FCULL},
      {0xFFFFFFFFFFFFFFFFULL, true, true, false, 47, 0x3003A401307E45FCULL},
  };
  for (const BootCase& c : cases) {
    CalcOffset calc;
    EXPECT_EQ(calc.bw1(c.state, c.five_pt, c.skip_pt), c.offset) << std::hex << c.state;
    EXPECT_EQ(calc.get_offset(), c.offset);
    EXPECT_EQ(calc.get_seed(), c.after) << std::hex << c.state;
  }
}

TEST(CalcOffsetTest, Bw2Table) {
  // From state 0, skip_advance changes nothing while skip_pt is off (35 both times) and saves 3
  // advances when it is on (25 against 22). From 0x0123456789ABCDEF it makes no difference even
  // then, so the saving depends on the draws.
  const BootCase cases[] = {
      {0, false, false, false, 35, 0x5531C0A479D87A1DULL},
      {0, false, false, true, 35, 0x5531C0A479D87A1DULL},
      {0, false, true, false, 25, 0xFE6019CA82454D5BULL},
      {0, false, true, true, 22, 0x6FF68634849C6076ULL},
      {0, true, false, false, 46, 0x47835E8436A89CEEULL},
      {0, true, true, true, 46, 0x47835E8436A89CEEULL},
      {0x0123456789ABCDEFULL, false, false, true, 36, 0x88C6FE214D344AB3ULL},
      {0x0123456789ABCDEFULL, false, true, false, 23, 0x84045412B5F459F4ULL},
      {0x0123456789ABCDEFULL, false, true, true, 23, 0x84045412B5F459F4ULL},
      {0x0123456789ABCDEFULL, true, false, true, 45, 0x46BC4F422F5E120AULL},
      {0xFFFFFFFFFFFFFFFFULL, false, false, false, 40, 0xE94A66F952A6D727ULL},
      {0xFFFFFFFFFFFFFFFFULL, false, true, true, 27, 0x43DC5B3507A34A18ULL},
      {0xFFFFFFFFFFFFFFFFULL, true, true, false, 50, 0xF0CB0ED582C23289ULL},
      {3, false, false, false, 36, 0x6E362AF769FEA987ULL},
      {3, false, true, false, 27, 0x5C39AF3A6C9F490CULL},
      {3, false, true, true, 23, 0x0B861AB1D27E66F8ULL},
      {3, true, false, false, 50, 0x44C2318BD8D556EDULL},
      {3, true, true, true, 44, 0xF9FE36C78FDF7D8FULL},
      {4, true, false, true, 53, RNGLib::lcg_advance(4, 53)},
  };
  for (const BootCase& c : cases) {
    CalcOffset calc;
    EXPECT_EQ(calc.bw2(c.state, c.five_pt, c.skip_pt, c.skip_advance), c.offset)
        << std::hex << c.state << " " << c.five_pt << c.skip_pt << c.skip_advance;
    EXPECT_EQ(calc.get_seed(), c.after) << std::hex << c.state;
  }
}

TEST(CalcOffsetTest, CallOperatorDispatchesByConstructionFlags) {
  CalcOffset by_default;
  EXPECT_EQ(by_default(0), 39u);  // bw1 with five PT steps
  EXPECT_EQ(by_default.get_seed(), 0x17E440D33010FBE1ULL);

  for (int flags = 0; flags < 16; ++flags) {
    // Bits 8, 4, 2 and 1 select the flags: 13 = 8 + 4 + 1 means bw1 with five_pt and skip_advance,
    // without skip_pt.
    const bool use_bw1 = flags & 8, five_pt = flags & 4, skip_pt = flags & 2,
               skip_advance = flags & 1;
    CalcOffset dispatch(use_bw1, five_pt, skip_pt, skip_advance);
    CalcOffset direct;
    // State 3 tells flags apart, as its five rows in Bw2Table have five different offsets. On the
    // bw1 side skip_advance has no place to go, so flags 8 and 9 must give the same result.
    const uint64_t expected =
        use_bw1 ? direct.bw1(3, five_pt, skip_pt) : direct.bw2(3, five_pt, skip_pt, skip_advance);
    EXPECT_EQ(dispatch(3), expected) << flags;
    EXPECT_EQ(dispatch.get_offset(), expected);
    EXPECT_EQ(dispatch.get_seed(), direct.get_seed()) << flags;
  }
}

// After any run the state is the input advanced `offset` times, and a reused
// object gives the same results as a fresh one.
TEST(CalcOffsetTest, SeedIsInputAdvancedOffsetTimesAndRunsAreIndependent) {
  std::mt19937_64 random(2024);
  CalcOffset reused;
  for (int i = 0; i < 3000; ++i) {
    const uint64_t state = random();
    // The low four bits of i run through all 16 flag combinations; i = 10 is bw1 with skip_pt
    // alone.
    const bool five_pt = i & 1, skip_pt = i & 2, skip_advance = i & 4, bw1 = i & 8;
    CalcOffset fresh;
    const uint64_t offset =
        bw1 ? fresh.bw1(state, five_pt, skip_pt) : fresh.bw2(state, five_pt, skip_pt, skip_advance);
    ASSERT_EQ(fresh.get_seed(), RNGLib::lcg_advance(state, static_cast<unsigned>(offset)));
    // reused still holds the count and state of the previous run, often of the other kind, so
    // equality here means a run starts its count afresh.
    const uint64_t again = bw1 ? reused.bw1(state, five_pt, skip_pt)
                               : reused.bw2(state, five_pt, skip_pt, skip_advance);
    ASSERT_EQ(again, offset);
    ASSERT_EQ(reused.get_seed(), fresh.get_seed());
    if (bw1 && !five_pt) {
      // The two pairs of bounds differ by exactly one PT step: 13 + 5 = 18 at the low end and 27 +
      // 12 = 39 at the high end.
      ASSERT_GE(offset, skip_pt ? 13u : 18u);
      ASSERT_LE(offset, skip_pt ? 27u : 39u);
    }
  }
}

// The whole walk is constexpr: the list builder's call can be checked at compile time.
static_assert([] {
  CalcOffset calc;
  // && evaluates left to right, so get_seed reads the state that bw1 has just left.
  return calc.bw1(0, false, false) == 26 && calc.get_seed() == 0x99D6470AFD60D6AAULL;
}());

}  // namespace
