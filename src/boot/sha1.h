// SHA-1 compression of one 512-bit block (FIPS 180-4), written plainly.
//
// The boot seed hashes a single padded block, so only the message schedule
// and the 80 rounds are needed. This is the reference for faster kernels.
#ifndef TIDLIST_BOOT_SHA1_H_
#define TIDLIST_BOOT_SHA1_H_

#include <array>
#include <cstdint>

namespace tidlist::sha1 {

// H0..H4 before the first block.
inline constexpr std::array<uint32_t, 5> kInitialState = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu,
                                                          0x10325476u, 0xC3D2E1F0u};

// Fills words 16..79 of `schedule` from words 0..15 (the block as big-endian words):
// W[t] = rotl1(W[t-3] ^ W[t-8] ^ W[t-14] ^ W[t-16]).
void extend_schedule(uint32_t schedule[80]);

// Runs the 80 rounds over an extended `schedule`, starting from kInitialState, and
// returns the digest words (initial values plus working variables).
std::array<uint32_t, 5> compress(const uint32_t schedule[80]);

}  // namespace tidlist::sha1

#endif  // TIDLIST_BOOT_SHA1_H_
