// SHA-1 of one block against known answers, where no SHA-1 library is at
// hand to compare with (the Windows build): the two one-block examples of
// FIPS 180-4 ("abc" and the empty message) and digests computed by other
// implementations (coreutils' sha1sum, Python's hashlib) for a well-known
// sentence, the longest one-block message and two boot-sized ones.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "src/boot/sha1.h"

namespace tidlist::sha1 {
namespace {

// The digest of `message` (at most 55 bytes, so that it pads into one block),
// through extend_schedule() and compress().
std::array<uint32_t, 5> digest(const std::string& message) {
  uint8_t block[64] = {};
  for (size_t i = 0; i < message.size(); ++i) block[i] = static_cast<uint8_t>(message[i]);
  block[message.size()] = 0x80;
  const uint64_t bits = uint64_t{message.size()} * 8;
  for (int i = 0; i < 8; ++i) block[63 - i] = static_cast<uint8_t>(bits >> (8 * i));
  uint32_t schedule[80] = {};
  for (int t = 0; t < 16; ++t) {
    schedule[t] = uint32_t{block[4 * t]} << 24 | uint32_t{block[4 * t + 1]} << 16 |
                  uint32_t{block[4 * t + 2]} << 8 | uint32_t{block[4 * t + 3]};
  }
  extend_schedule(schedule);
  return compress(schedule);
}

std::string bytes_from_zero(size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += static_cast<char>(i);
  return text;
}

struct Vector {
  const char* name;
  std::string message;
  std::array<uint32_t, 5> digest;
};

void PrintTo(const Vector& v, std::ostream* out) { *out << v.name; }

class Sha1VectorTest : public testing::TestWithParam<Vector> {};

TEST_P(Sha1VectorTest, GivesTheKnownDigest) {
  const Vector& v = GetParam();
  ASSERT_LE(v.message.size(), 55u);
  EXPECT_EQ(digest(v.message), v.digest);
}

INSTANTIATE_TEST_SUITE_P(
    Vectors, Sha1VectorTest,
    testing::Values(
        Vector{"empty", "", {0xDA39A3EE, 0x5E6B4B0D, 0x3255BFEF, 0x95601890, 0xAFD80709}},
        Vector{"abc", "abc", {0xA9993E36, 0x4706816A, 0xBA3E2571, 0x7850C26C, 0x9CD0D89D}},
        Vector{"sentence",
               "The quick brown fox jumps over the lazy dog",
               {0x2FD4E1C6, 0x7A2D28FC, 0xED849EE1, 0xBB76E739, 0x1B93EB12}},
        Vector{"longest_one_block",
               std::string(55, 'a'),
               {0xC1C8BBDC, 0x22796E28, 0xC0E15163, 0xD20899B6, 0x5621D65A}},
        Vector{"boot_sized_counting",
               bytes_from_zero(52),
               {0xFD5EE758, 0x8CD129E1, 0x2B886974, 0x621FD29F, 0xACC78E19}},
        Vector{"boot_sized_all_ones",
               std::string(52, '\xFF'),
               {0x2F086CEB, 0x5B9E7C9D, 0xA819AC24, 0x9EEE8D50, 0x84CA9EE7}}),
    [](const testing::TestParamInfo<Vector>& info) { return info.param.name; });

}  // namespace
}  // namespace tidlist::sha1
