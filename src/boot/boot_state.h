// The console's boot message and the LCG state from which the first title
// draws its trainer ID.
//
// A boot message is one SHA-1 block of 16 words built from the parameters, a
// Timer0 value and a date-time. The first two digest words give the initial
// seed; one LCG step and the first title's boot offset give the TID state.
#ifndef TIDLIST_BOOT_BOOT_STATE_H_
#define TIDLIST_BOOT_BOOT_STATE_H_

#include <cstdint>

#include "rnglib/lcg.h"
#include "rnglib/parameters.h"
#include "src/boot/boot_message.h"

namespace tidlist {

// The four bytes of `value` in reverse order.
constexpr uint32_t byte_swap(uint32_t value) {
  return (value >> 24) | ((value >> 8) & 0x0000FF00u) | ((value << 8) & 0x00FF0000u) |
         (value << 24);
}

// Binary-coded decimal as the message takes it: (v / 10) * 16 + v % 10, so 59
// gives 0x59; a value above 99 no longer fits one byte (123 gives 0xC3).
constexpr uint32_t bcd(uint32_t value) { return (value / 10) * 16 + value % 10; }

// Day of the week of `year` (0-99 for 2000-2099), `month` (1-12) and `day`:
// 0 is Sunday, 6 Saturday.
constexpr uint32_t day_of_week(uint32_t year, uint32_t month, uint32_t day) {
  uint32_t y = 2000 + year;
  uint32_t m = month;
  if (m < 3) {
    y -= 1;
    m += 12;
  }
  return (y + y / 4 - y / 100 + y / 400 + (13 * m + 8) / 5 + day) % 7;
}

// Message word 8: BCD year, month and day in the upper three bytes, the day of
// the week in the low byte.
constexpr uint32_t date_word(uint32_t year, uint32_t month, uint32_t day) {
  return (bcd(year) << 24) | (bcd(month) << 16) | (bcd(day) << 8) | day_of_week(year, month, day);
}

// Message word 9: BCD hour (24-hour form, with 0x40 added after noon), minute
// and second in the upper three bytes; the low byte is 0.
constexpr uint32_t time_word(uint32_t hour, uint32_t minute, uint32_t second) {
  const uint32_t pm_flag = hour > 11 ? 0x40u : 0u;
  return ((bcd(hour) | pm_flag) << 24) | (bcd(minute) << 16) | (bcd(second) << 8);
}

// Writes the 16 words of the boot message of `params` with Timer0 `timer0` at
// `when` into `words`, including the padding of a 52-byte message. The
// parameters' own timer0 and date_time are not read.
void write_boot_message(const RNGLib::Parameters& params, uint32_t timer0,
                        const RNGLib::DateTime& when, uint32_t words[kBootMessageWords]);

// The initial seed from the first two digest words: H0 swapped in the low
// half, H1 swapped in the high half (the digest's first eight bytes read
// little-endian).
constexpr uint64_t initial_seed(uint32_t h0, uint32_t h1) {
  return (static_cast<uint64_t>(byte_swap(h1)) << 32) | byte_swap(h0);
}

// The TID a state draws: the low 16 bits of its draw over 0xFFFFFFFF.
constexpr uint16_t tid_of_state(uint64_t state) {
  return static_cast<uint16_t>(RNGLib::draw(state, 0xFFFFFFFFu));
}

// The state after the first title's boot offset for `params` with Timer0
// `timer0` at `when`: message, SHA-1, initial seed, one LCG step,
// CalcOffset::bw1 with the two flags false.
uint64_t boot_state(const RNGLib::Parameters& params, uint32_t timer0,
                    const RNGLib::DateTime& when);

}  // namespace tidlist

#endif  // TIDLIST_BOOT_BOOT_STATE_H_
