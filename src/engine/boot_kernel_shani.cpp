// The SHA-NI variant: the CPU's SHA-1 round and schedule instructions, with
// several independent messages interleaved so that their latencies overlap.
// The LCG part runs in scalar 64-bit multiplies on the integer units, in
// parallel with the vector units doing the rounds.
#include <immintrin.h>

#include <algorithm>

#include "src/engine/boot_kernel_internal.h"

namespace tidlist::engine::internal {
namespace {

// Date-times per block; each block hashes up to twice as many messages.
constexpr size_t kBlock = 4;

// One pass's day part in the layout of the round instructions: a word group
// holds W[4g] in lane 3 down to W[4g+3] in lane 0, and ABCD holds a in lane 3.
struct ShaNiPass {
  __m128i abcd;        // a..d before round 8
  __m128i e;           // e before round 8, in lane 3
  __m128i groups[4];   // W0..W15 with W9 = 0
  __m128i schedule01;  // sha1msg1 of groups 0 and 1, which never change
};

ShaNiPass prepare_pass(const std::array<uint32_t, 16>& words) {
  uint32_t a = kSha1Initial[0], b = kSha1Initial[1], c = kSha1Initial[2], d = kSha1Initial[3],
           e = kSha1Initial[4];
  for (size_t t = 0; t < 8; ++t) {
    const uint32_t next = rotl<5>(a) + (d ^ (b & (c ^ d))) + e + kSha1RoundConstants[0] + words[t];
    e = d;
    d = c;
    c = rotl<30>(b);
    b = a;
    a = next;
  }
  ShaNiPass pass;
  pass.abcd = _mm_set_epi32(static_cast<int>(a), static_cast<int>(b), static_cast<int>(c),
                            static_cast<int>(d));
  pass.e = _mm_set_epi32(static_cast<int>(e), 0, 0, 0);
  for (size_t g = 0; g < 4; ++g) {
    const auto word = [&](size_t t) { return static_cast<int>(t == 9 ? 0 : words[t]); };
    pass.groups[g] = _mm_set_epi32(word(4 * g), word(4 * g + 1), word(4 * g + 2), word(4 * g + 3));
  }
  pass.schedule01 = _mm_sha1msg1_epu32(pass.groups[0], pass.groups[1]);
  return pass;
}

// Digest words H0 and H1 of N messages, interleaved group by group.
template <size_t N>
struct ShaNiTail {
  __m128i abcd[N], previous[N], e[N], groups[N][4];

  // Rounds 4G..4G+3 of every message; also extends the schedule for group G + 1.
  template <size_t G>
  [[gnu::always_inline]] inline void group() {
    for (size_t n = 0; n < N; ++n) {
      if constexpr (G > 2) e[n] = _mm_sha1nexte_epu32(previous[n], groups[n][G % 4]);
      previous[n] = abcd[n];
      abcd[n] = _mm_sha1rnds4_epu32(abcd[n], e[n], G / 5);
      if constexpr (G + 1 >= 4 && G + 1 < 20) {
        constexpr size_t h = G + 1;
        __m128i* ring = groups[n];
        if constexpr (h > 4) ring[h % 4] = _mm_sha1msg1_epu32(ring[h % 4], ring[(h + 1) % 4]);
        ring[h % 4] = _mm_sha1msg2_epu32(_mm_xor_si128(ring[h % 4], ring[(h + 2) % 4]),
                                         ring[(h + 3) % 4]);
      }
    }
  }

  template <size_t... G>
  [[gnu::always_inline]] inline void groups_from_2(std::index_sequence<G...>) {
    (group<G + 2>(), ...);
  }

  [[gnu::always_inline]] inline void run(const ShaNiPass* const passes[N],
                                         const uint32_t time_words[N], uint32_t h0[N],
                                         uint32_t h1[N]) {
    for (size_t n = 0; n < N; ++n) {
      const ShaNiPass& pass = *passes[n];
      abcd[n] = pass.abcd;
      groups[n][0] = pass.schedule01;  // only ever read as sha1msg1 of groups 0 and 1
      groups[n][1] = pass.groups[1];
      groups[n][2] = _mm_insert_epi32(pass.groups[2], static_cast<int>(time_words[n]), 2);
      groups[n][3] = pass.groups[3];
      e[n] = _mm_add_epi32(groups[n][2], pass.e);
    }
    groups_from_2(std::make_index_sequence<18>{});
    for (size_t n = 0; n < N; ++n) {
      h0[n] = static_cast<uint32_t>(_mm_extract_epi32(abcd[n], 3)) + kSha1Initial[0];
      h1[n] = static_cast<uint32_t>(_mm_extract_epi32(abcd[n], 2)) + kSha1Initial[1];
    }
  }
};

// The states after the boot offset of N messages.
template <size_t N>
[[gnu::always_inline]] inline void boot_states_of(const ShaNiPass* const passes[N],
                                                  const uint32_t time_words[N],
                                                  uint64_t states[N]) {
  uint32_t h0[N], h1[N];
  ShaNiTail<N> tail;
  tail.run(passes, time_words, h0, h1);
  for (size_t n = 0; n < N; ++n) {
    states[n] = boot_offset_state((static_cast<uint64_t>(byte_swap_lanes(h1[n])) << 32) |
                                  byte_swap_lanes(h0[n]));
  }
}

// Frequent states (and shifted ones unless same_timer0) of the block at `first`.
[[gnu::always_inline]] inline void block_states(const DayMessages& day, const ShaNiPass& shifted,
                                                const ShaNiPass& frequent,
                                                const uint32_t* time_words, size_t first,
                                                size_t count, uint64_t shifted_states[kBlock],
                                                uint64_t frequent_states[kBlock]) {
  uint32_t words[kBlock] = {};
  std::copy(time_words + first, time_words + std::min(count, first + kBlock), words);
  if (day.same_timer0) {
    const ShaNiPass* passes[kBlock];
    std::fill(passes, passes + kBlock, &frequent);
    boot_states_of<kBlock>(passes, words, frequent_states);
    std::copy(frequent_states, frequent_states + kBlock, shifted_states);
  } else {
    const ShaNiPass* passes[2 * kBlock];
    uint32_t both_words[2 * kBlock];
    uint64_t states[2 * kBlock];
    for (size_t n = 0; n < kBlock; ++n) {
      passes[n] = &frequent;
      passes[kBlock + n] = &shifted;
      both_words[n] = both_words[kBlock + n] = words[n];
    }
    boot_states_of<2 * kBlock>(passes, both_words, states);
    std::copy(states, states + kBlock, frequent_states);
    std::copy(states + kBlock, states + 2 * kBlock, shifted_states);
  }
}

void boot_states_shani(const DayMessages& day, const uint32_t* time_words, size_t count,
                       uint64_t* shifted_out, uint64_t* frequent_out) {
  const ShaNiPass shifted = prepare_pass(day.shifted);
  const ShaNiPass frequent = prepare_pass(day.frequent);
  for (size_t first = 0; first < count; first += kBlock) {
    const size_t lanes = std::min(kBlock, count - first);
    uint64_t shifted_states[kBlock], frequent_states[kBlock];
    block_states(day, shifted, frequent, time_words, first, count, shifted_states,
                 frequent_states);
    std::copy(shifted_states, shifted_states + lanes, shifted_out + first);
    std::copy(frequent_states, frequent_states + lanes, frequent_out + first);
  }
}

void match_masks_shani(const uint64_t* shifted, const uint64_t* frequent, size_t count,
                       unsigned no_count_limit, uint16_t* masks) {
  with_limit(no_count_limit, [&]<unsigned Limit>() {
    for (size_t i = 0; i < count; ++i) {
      masks[i] = static_cast<uint16_t>(match_mask<Limit>(shifted[i], frequent[i]));
    }
  });
}

void boot_match_shani(const DayMessages& day, const uint32_t* time_words, size_t count,
                      unsigned no_count_limit, uint16_t* masks, uint64_t* frequent_out) {
  const ShaNiPass shifted = prepare_pass(day.shifted);
  const ShaNiPass frequent = prepare_pass(day.frequent);
  with_limit(no_count_limit, [&]<unsigned Limit>() {
    for (size_t first = 0; first < count; first += kBlock) {
      const size_t lanes = std::min(kBlock, count - first);
      uint64_t shifted_states[kBlock], frequent_states[kBlock];
      block_states(day, shifted, frequent, time_words, first, count, shifted_states,
                   frequent_states);
      for (size_t lane = 0; lane < lanes; ++lane) {
        frequent_out[first + lane] = frequent_states[lane];
        masks[first + lane] =
            static_cast<uint16_t>(match_mask<Limit>(shifted_states[lane], frequent_states[lane]));
      }
    }
  });
}

}  // namespace

const KernelEntry kShaNiEntry = {boot_states_shani, match_masks_shani, boot_match_shani};

}  // namespace tidlist::engine::internal
