/*
 * Packs console parameters and a date-time into one hash block and derives a generator state from
 * it. The message is written into the first 16 words of the 80-word schedule, which is then
 * extended in place, so that order is fixed.
 */
#include "src/boot/boot_state.h"

#include <array>

#include "rnglib/calc_offset.h"
#include "src/boot/boot_message.h"
#include "src/boot/sha1.h"

namespace tidlist {

void write_boot_message(const RNGLib::Parameters& params, uint32_t timer0,
                        const RNGLib::DateTime& when, uint32_t words[kBootMessageWords]) {
  for (int i = 0; i < 5; ++i) words[i] = byte_swap(params.nazo[i]);
  // VCount 0x60 with Timer0 0xC7A gives 0x00600C7A, stored as 0x7A0C6000 after the swap.
  words[kTimer0Word] = byte_swap((params.vcount << 16) | timer0);
  words[6] = (params.mac[4] << 8) | params.mac[5];
  const uint32_t mac_low =
      params.mac[0] | (params.mac[1] << 8) | (params.mac[2] << 16) | (params.mac[3] << 24);
  // Byte-wide GxStat and Frame alter only mac[0], which the swap moves to the top byte.
  words[7] = byte_swap(params.gxstat ^ params.frame ^ mac_low);
  words[8] = date_word(when.year, when.month, when.day);
  words[kTimeWord] = time_word(when.hour, when.minute, when.second);
  words[10] = 0;
  words[11] = 0;
  words[12] = byte_swap(params.key_input);
  // Padding of a 52-byte message: the end bit, then the length in bits (416).
  words[13] = 0x80000000u;
  words[14] = 0;
  words[15] = 0x1A0u;
}

uint64_t boot_state(const RNGLib::Parameters& params, uint32_t timer0,
                    const RNGLib::DateTime& when) {
  uint32_t schedule[80];
  write_boot_message(params, timer0, when, schedule);
  sha1::extend_schedule(schedule);
  const std::array<uint32_t, 5> digest = sha1::compress(schedule);
  RNGLib::CalcOffset calc_offset;
  // Only two of the five digest words reach the seed.
  calc_offset.bw1(RNGLib::lcg_next(initial_seed(digest[0], digest[1])), false, false);
  return calc_offset.get_seed();
}

}  // namespace tidlist
