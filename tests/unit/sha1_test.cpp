#include "src/boot/sha1.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <random>

namespace tidlist::sha1 {
namespace {

// The big-endian words of `bytes` (a multiple of 4 bytes long).
template <std::size_t N>
std::array<uint32_t, N / 4> big_endian_words(const std::array<uint8_t, N>& bytes) {
  std::array<uint32_t, N / 4> words{};
  for (std::size_t i = 0; i < N / 4; ++i) {
    words[i] = (uint32_t{bytes[4 * i]} << 24) | (uint32_t{bytes[4 * i + 1]} << 16) |
               (uint32_t{bytes[4 * i + 2]} << 8) | uint32_t{bytes[4 * i + 3]};
  }
  return words;
}

// Digest of the one-block message in `schedule` words 0..15.
std::array<uint32_t, 5> digest_of_block(uint32_t schedule[80]) {
  extend_schedule(schedule);
  return compress(schedule);
}

std::array<uint32_t, 5> library_digest(const uint8_t* data, std::size_t size) {
  std::array<uint8_t, 20> bytes{};
  unsigned int length = 0;
  EXPECT_EQ(EVP_Digest(data, size, bytes.data(), &length, EVP_sha1(), nullptr), 1);
  EXPECT_EQ(length, 20u);
  return big_endian_words(bytes);
}

TEST(Sha1Test, StandardVectorAbc) {
  // "abc" padded into one block: 0x61626380, zeros, length 24 bits.
  uint32_t schedule[80] = {0x61626380u};
  schedule[15] = 24;
  const std::array<uint32_t, 5> expected = {0xA9993E36u, 0x4706816Au, 0xBA3E2571u, 0x7850C26Cu,
                                            0x9CD0D89Du};
  EXPECT_EQ(digest_of_block(schedule), expected);
}

TEST(Sha1Test, EmptyMessage) {
  uint32_t schedule[80] = {0x80000000u};
  const std::array<uint32_t, 5> expected = {0xDA39A3EEu, 0x5E6B4B0Du, 0x3255BFEFu, 0x95601890u,
                                            0xAFD80709u};
  EXPECT_EQ(digest_of_block(schedule), expected);
}

// Random 52-byte messages, padded the way the boot message is.
TEST(Sha1Test, MatchesLibraryOnRandomBootSizedMessages) {
  std::mt19937 random(20240601);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int trial = 0; trial < 2000; ++trial) {
    std::array<uint8_t, 52> message{};
    for (uint8_t& b : message) b = static_cast<uint8_t>(byte(random));
    // A few messages of all-zero and all-one bytes catch carry and rotation slips.
    if (trial == 0) message.fill(0x00);
    if (trial == 1) message.fill(0xFF);

    uint32_t schedule[80] = {};
    const std::array<uint32_t, 13> words = big_endian_words(message);
    std::copy(words.begin(), words.end(), schedule);
    schedule[13] = 0x80000000u;
    schedule[14] = 0;
    schedule[15] = 0x1A0u;

    ASSERT_EQ(digest_of_block(schedule), library_digest(message.data(), message.size()))
        << "trial " << trial;
  }
}

}  // namespace
}  // namespace tidlist::sha1
