/*
 * Expands one message block to 80 words and mixes them into five digest words. extend_schedule
 * must run before compress, which reads all 80 words and changes none.
 */
#include "src/boot/sha1.h"

#include <bit>

namespace tidlist::sha1 {

void extend_schedule(uint32_t schedule[80]) {
  // Ascending order matters: from t = 19 on, schedule[t - 3] is a word this loop wrote.
  for (int t = 16; t < 80; ++t) {
    schedule[t] =
        std::rotl(schedule[t - 3] ^ schedule[t - 8] ^ schedule[t - 14] ^ schedule[t - 16], 1);
  }
}

std::array<uint32_t, 5> compress(const uint32_t schedule[80]) {
  uint32_t a = kInitialState[0];
  uint32_t b = kInitialState[1];
  uint32_t c = kInitialState[2];
  uint32_t d = kInitialState[3];
  uint32_t e = kInitialState[4];

  for (int t = 0; t < 80; ++t) {
    uint32_t f;
    uint32_t k;
    if (t < 20) {
      f = (b & c) | (~b & d);  // Ch
      k = 0x5A827999u;
    } else if (t < 40) {
      f = b ^ c ^ d;  // Parity
      k = 0x6ED9EBA1u;
    } else if (t < 60) {
      f = (b & c) | (b & d) | (c & d);  // Maj
      k = 0x8F1BBCDCu;
    } else {
      f = b ^ c ^ d;  // Parity
      k = 0xCA62C1D6u;
    }
    const uint32_t temp = std::rotl(a, 5) + f + e + k + schedule[t];
    // Shifting starts at e so that each variable takes its neighbour's old value.
    e = d;
    d = c;
    c = std::rotl(b, 30);
    b = a;
    a = temp;
  }

  return {kInitialState[0] + a, kInitialState[1] + b, kInitialState[2] + c, kInitialState[3] + d,
          kInitialState[4] + e};
}

}  // namespace tidlist::sha1
