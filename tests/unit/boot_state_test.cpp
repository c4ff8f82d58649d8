/*
 * Checks the chain that turns console parameters and a date-time into a TID. write_boot_message
 * fills 16 SHA-1 message words, extend_schedule and compress hash them, initial_seed joins two
 * digest words into a 64-bit seed, boot_state steps that seed on, and tid_of_state reads a TID
 * from a state. Two helpers rebuild the first stages from the example console, so a test can look
 * at the words or the seed alone. Fixed values pin the stages, and smaller tests cover the
 * encodings inside single words.
 */
#include "src/boot/boot_state.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>

#include "rnglib/calc_offset.h"
#include "rnglib/lcg.h"
#include "src/boot/sha1.h"
#include "tests/support/parameters.h"

namespace tidlist {
namespace {

// The example console: nazo base 0x02215F10, VCount 0x60, GxStat 6, Frame 8,
// MAC 0A-1B-2C-3D-4E-5F, booted 2014-12-28 13:05:09.
RNGLib::Parameters example_params(uint32_t timer0) {
  RNGLib::Parameters params = tidlist::test_support::example_parameters();
  params.timer0 = timer0;
  params.date_time = {14, 12, 28, 13, 5, 9};
  return params;
}

// The buffer has exactly 16 words, so the message writer must not write past word 15.
std::array<uint32_t, 16> message_of(const RNGLib::Parameters& params) {
  std::array<uint32_t, 16> words{};
  write_boot_message(params, params.timer0, params.date_time, words.data());
  return words;
}

// Goes through the steps behind the seed by hand. Their order matters: the message fills words
// 0-15, extend_schedule derives words 16-79 from them, and compress reads the full 80.
uint64_t initial_seed_of(const RNGLib::Parameters& params) {
  uint32_t schedule[80] = {};
  write_boot_message(params, params.timer0, params.date_time, schedule);
  sha1::extend_schedule(schedule);
  const std::array<uint32_t, 5> digest = sha1::compress(schedule);
  return initial_seed(digest[0], digest[1]);
}

TEST(BootStateTest, ExampleMessageWords) {
  // Words 0 to 5 are byte-swapped: word 5 joins VCount 0x60 and Timer0 0xC79 as 0x00600C79, which
  // becomes 0x790C6000. Word 7 carries GxStat and Frame in its top byte, 0x0A ^ 6 ^ 8 = 0x04.
  // Words 13 and 15 are SHA-1 padding: the end bit, and the length 13 * 32 = 416 = 0x1A0 bits.
  const std::array<uint32_t, 16> expected = {0x105F2102u, 0x0C602102u, 0x0C602102u, 0x58602102u,
                                             0x58602102u, 0x790C6000u, 0x00004E5Fu, 0x041B2C3Du,
                                             0x14122800u, 0x53050900u, 0x00000000u, 0x00000000u,
                                             0xFF2F0000u, 0x80000000u, 0x00000000u, 0x000001A0u};
  EXPECT_EQ(message_of(example_params(0xC79)), expected);
}

TEST(BootStateTest, ExampleDigestAndSeeds) {
  uint32_t schedule[80] = {};
  const RNGLib::Parameters params = example_params(0xC79);
  write_boot_message(params, params.timer0, params.date_time, schedule);
  sha1::extend_schedule(schedule);
  const std::array<uint32_t, 5> digest = sha1::compress(schedule);
  EXPECT_EQ(digest[0], 0xE2120CA2u);
  EXPECT_EQ(digest[1], 0xB8D3D366u);

  const uint64_t seed = initial_seed(digest[0], digest[1]);
  // Digest word 0 swapped, 0xA20C12E2, is the low half; word 1 swapped, 0x66D3D3B8, is the high
  // half.
  EXPECT_EQ(seed, 0x66D3D3B8A20C12E2ull);
  EXPECT_EQ(RNGLib::lcg_next(seed), 0xB0FE0606413303EDull);
}

TEST(BootStateTest, OtherTimer0ChangesOnlyWordFive) {
  const std::array<uint32_t, 16> c79 = message_of(example_params(0xC79));
  const std::array<uint32_t, 16> c7a = message_of(example_params(0xC7A));
  for (int i = 0; i < 16; ++i) {
    if (i == 5) {
      EXPECT_EQ(c7a[i], 0x7A0C6000u);
    } else {
      EXPECT_EQ(c7a[i], c79[i]) << "word " << i;
    }
  }
  EXPECT_EQ(initial_seed_of(example_params(0xC7A)), 0xBB139FA28223938Dull);
}

TEST(BootStateTest, BootStateIsOffsetRunFromSteppedSeed) {
  // The example's frequent and drift passes (boot offsets 34 and 30).
  struct Case {
    uint32_t timer0;
    uint64_t offset;
    uint64_t state;
  };
  for (const Case& c :
       {Case{0xC79, 34, 0xD18F50E2ADE48FB7ull}, Case{0xC7A, 30, 0x914F25BCE8C91AA2ull}}) {
    const RNGLib::Parameters params = example_params(c.timer0);
    EXPECT_EQ(boot_state(params, params.timer0, params.date_time), c.state) << std::hex << c.timer0;
    // Rebuilds the state from the seed: one step, then the offset, so Timer0 0xC79 ends 1 + 34 =
    // 35 steps past its initial seed.
    const uint64_t stepped = RNGLib::lcg_next(initial_seed_of(params));
    EXPECT_EQ(boot_state(params, params.timer0, params.date_time),
              RNGLib::lcg_advance(stepped, static_cast<unsigned>(c.offset)));
  }
}

TEST(BootStateTest, HourFlagAfterNoon) {
  struct Case {
    uint32_t hour;
    uint32_t top_byte;
  };
  // From noon on the BCD hour gains 0x40: 12 gives 0x12 + 0x40 = 0x52 and 23 gives 0x63, while 11
  // stays 0x11.
  for (const Case& c : {Case{0, 0x00}, Case{9, 0x09}, Case{11, 0x11}, Case{12, 0x52},
                        Case{13, 0x53}, Case{19, 0x59}, Case{23, 0x63}}) {
    EXPECT_EQ(time_word(c.hour, 0, 0) >> 24, c.top_byte) << "hour " << c.hour;
  }
  EXPECT_EQ(time_word(23, 59, 59), 0x63595900u);
  // Seconds beyond 59 are encoded by the same rule.
  EXPECT_EQ(time_word(0, 0, 60), 0x00006000u);
}

TEST(BootStateTest, BcdAndByteSwap) {
  EXPECT_EQ(bcd(0), 0x00u);
  EXPECT_EQ(bcd(9), 0x09u);
  EXPECT_EQ(bcd(10), 0x10u);
  EXPECT_EQ(bcd(59), 0x59u);
  EXPECT_EQ(bcd(99), 0x99u);
  EXPECT_EQ(byte_swap(0x12345678u), 0x78563412u);
  EXPECT_EQ(byte_swap(0x000000FFu), 0xFF000000u);
}

TEST(BootStateTest, DateWordOfExamples) {
  // The bytes are year, month and day in BCD, then the weekday.
  EXPECT_EQ(date_word(14, 12, 28), 0x14122800u);  // a Sunday
  EXPECT_EQ(date_word(0, 1, 1), 0x00010106u);     // a Saturday
  EXPECT_EQ(day_of_week(0, 1, 1), 6u);
  EXPECT_EQ(day_of_week(14, 12, 28), 0u);
}

// Every real day of a few years, including leap days and the century year.
TEST(BootStateTest, DayOfWeekMatchesCalendar) {
  using namespace std::chrono;
  for (int full_year : {2000, 2001, 2024, 2099}) {
    for (sys_days day = sys_days{std::chrono::year{full_year} / January / 1};
         day < sys_days{std::chrono::year{full_year + 1} / January / 1}; day += days{1}) {
      const year_month_day ymd{day};
      // c_encoding numbers Sunday 0 to Saturday 6, as day_of_week does, so the two compare without
      // conversion.
      const uint32_t expected = weekday{day}.c_encoding();
      ASSERT_EQ(day_of_week(static_cast<uint32_t>(int{ymd.year()} - 2000), unsigned{ymd.month()},
                            unsigned{ymd.day()}),
                expected)
          << int{ymd.year()} << "-" << unsigned{ymd.month()} << "-" << unsigned{ymd.day()};
    }
  }
}

// The key-input word is written into word 12 with its bytes swapped, whatever
// its value, and no other word depends on it.
TEST(BootStateTest, KeyInputIsSwapped) {
  struct Case {
    uint32_t key_input;
    uint32_t word;
  };
  const std::array<uint32_t, 16> usual = message_of(example_params(0xC79));
  ASSERT_EQ(usual[12], 0xFF2F0000u);  // the usual key input 0x2FFF
  // 0 and 0xFFFFFFFF read the same in both byte orders; the other values show the swap, and
  // 0x12345678 shows that the upper half is kept.
  for (const Case& c : {Case{0x2FFF, 0xFF2F0000u}, Case{0, 0}, Case{0x1234, 0x34120000u},
                        Case{0x12345678u, 0x78563412u}, Case{0xFFFFFFFFu, 0xFFFFFFFFu}}) {
    SCOPED_TRACE(testing::Message() << "key input 0x" << std::hex << c.key_input);
    RNGLib::Parameters params = example_params(0xC79);
    params.key_input = c.key_input;
    const std::array<uint32_t, 16> words = message_of(params);
    for (int i = 0; i < 16; ++i) {
      EXPECT_EQ(words[i], i == 12 ? c.word : usual[i]) << "word " << i;
    }
  }
}

TEST(BootStateTest, MacWordsUseTheirOwnByteOrders) {
  RNGLib::Parameters params = example_params(0xC79);
  // GxStat and Frame are XORed into the top byte of word 7, so zeros leave the bare MAC bytes to
  // compare.
  params.gxstat = 0;
  params.frame = 0;
  params.mac = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
  const std::array<uint32_t, 16> words = message_of(params);
  EXPECT_EQ(words[6], 0x00000506u);  // not swapped
  EXPECT_EQ(words[7], 0x01020304u);  // mac 0-3 little-endian, then swapped
}

TEST(BootStateTest, InitialSeedTakesDigestBytesLittleEndian) {
  EXPECT_EQ(initial_seed(0x01020304u, 0x05060708u), 0x0807060504030201ull);
}

TEST(BootStateTest, TidOfStateIsUpperHalfMinusOne) {
  EXPECT_EQ(tid_of_state(0), 0);
  EXPECT_EQ(tid_of_state(0x00000000FFFFFFFFull), 0);  // the low half is ignored
  EXPECT_EQ(tid_of_state(0x0000000100000000ull), 0);
  EXPECT_EQ(tid_of_state(0xFFFFFFFF00000000ull), 0xFFFE);
  uint64_t state = 0x0123456789ABCDEFull;
  for (int i = 0; i < 100000; ++i) {
    state = RNGLib::lcg_next(state);
    const uint32_t high = static_cast<uint32_t>(state >> 32);
    // An upper half of 0 gives TID 0, as checked above, while the formula below would wrap to
    // 0xFFFF, so such a state is left out.
    if (high == 0) continue;
    ASSERT_EQ(tid_of_state(state), static_cast<uint16_t>((high - 1) & 0xFFFF));
  }
}

}  // namespace
}  // namespace tidlist
