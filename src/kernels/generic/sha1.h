// The SHA-1 part of the boot kernels, over a lane type: the per-day
// precomputation of a boot message (everything that does not read the time
// word, word 9) and the remaining rounds per date-time. Linkage rules: see
// lanes.h.
#ifndef TIDLIST_KERNELS_GENERIC_SHA1_H_
#define TIDLIST_KERNELS_GENERIC_SHA1_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "src/boot/boot_message.h"
#include "src/kernels/generic/lanes.h"

namespace tidlist::kernels::internal {
namespace {  // internal linkage: one copy per variant file

inline constexpr uint32_t kSha1Initial[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u,
                                             0xC3D2E1F0u};
inline constexpr uint32_t kSha1RoundConstants[4] = {0x5A827999u, 0x6ED9EBA1u, 0x8F1BBCDCu,
                                                    0xCA62C1D6u};

// Whether schedule word t depends on message word `word`.
// constexpr, not consteval: clang 14 (Emscripten's) refuses consteval calls in templates.
constexpr bool depends_on_word(size_t word, size_t t) {
  bool depends[80] = {};
  depends[word] = true;
  for (size_t u = 16; u <= t; ++u) {
    depends[u] = depends[u - 3] || depends[u - 8] || depends[u - 14] || depends[u - 16];
  }
  return depends[t];
}

// Whether schedule word t depends on word 9 (the time word).
constexpr bool depends_on_time(size_t t) { return depends_on_word(kTimeWord, t); }

// SHA-1 state of one message after everything that does not read the time word.
struct MessagePrecompute {
  // Round 9's new `a` without W9: rotl5(a) + Ch(b, c, d) + e + K.
  uint32_t round9_base;
  // b, c, d, e after round 9.
  uint32_t b, c, d, e;
  // The schedule of the message with word 9 = 0; the real schedule is this
  // XOR a linear function of word 9.
  uint32_t schedule[80];
  // schedule[t] + K(t), for the rounds whose word does not depend on word 9.
  uint32_t schedule_plus_k[80];
};

template <unsigned N, typename V>
[[gnu::always_inline]] constexpr V rotl(V x) {
  return (x << N) | (x >> (32 - N));
}

// Extends words 0..15 of `w` to the whole schedule, words 16..79.
constexpr void extend_schedule(uint32_t w[80]) {
  for (size_t t = 16; t < 80; ++t) w[t] = rotl<1>(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16]);
}

template <typename V>
[[gnu::always_inline]] inline V byte_swap_lanes(V x) {
  return (x >> 24) | ((x >> 8) & 0x0000FF00u) | ((x << 8) & 0x00FF0000u) | (x << 24);
}

// The per-day part of one message: rounds 0-8 and the schedule for word 9 = 0.
inline MessagePrecompute precompute_message(const MessageWords& message) {
  MessagePrecompute pre{};
  for (size_t t = 0; t < 16; ++t) pre.schedule[t] = t == kTimeWord ? 0 : message.at[t];
  extend_schedule(pre.schedule);
  for (size_t t = 0; t < 80; ++t)
    pre.schedule_plus_k[t] = pre.schedule[t] + kSha1RoundConstants[t / 20];
  uint32_t a = kSha1Initial[0], b = kSha1Initial[1], c = kSha1Initial[2], d = kSha1Initial[3],
           e = kSha1Initial[4];
  for (size_t t = 0; t < kTimeWord; ++t) {
    const uint32_t next = rotl<5>(a) + (d ^ (b & (c ^ d))) + e + pre.schedule_plus_k[t];
    e = d;
    d = c;
    c = rotl<30>(b);
    b = a;
    a = next;
  }
  pre.round9_base = rotl<5>(a) + (d ^ (b & (c ^ d))) + e + kSha1RoundConstants[0];
  pre.b = a;
  pre.c = rotl<30>(b);
  pre.d = c;
  pre.e = d;
  return pre;
}

// Rounds 9-79 for lanes of time words in kMessages messages at once; gives digest
// words H0 and H1 of each message. V is uint32_t or a GCC vector of uint32_t;
// `pre` fields broadcast to all lanes. The messages share the time word, so the
// time-word part of the schedule is computed once for all of them. With
// kFromRows, the schedule words 16..79 that depend on the time word are read
// as base ^ row instead (see time_rows.h): the base a scalar per
// message, broadcast to all lanes; the row one V, whose word t sits kRowStride
// words after word t - 1 (a vector's lanes lie side by side). With
// kTimeWords = kMessages, each message has a time word of its own instead:
// independent chains of rounds whose latencies overlap, each with its own
// time-word part of the schedule. Several messages sharing one time word are
// the messages of one date-time, which differ only in the Timer0 word: the
// schedule words that do not depend on it are the first message's for all.
template <typename V, size_t kMessages = 1, bool kFromRows = false, size_t kRowStride = 1,
          size_t kTimeWords = 1>
struct Sha1Tail {
  static_assert(kTimeWords == 1 || (kTimeWords == kMessages && !kFromRows));

  struct NoRows {};
  struct Rows {
    const uint32_t* base[kMessages];
    const uint32_t* row;
  };

  // Vectors of a message pair keep the first message's whole schedule words
  // in the ring, not their time-word part: the first message's word needs no
  // XOR then, and the second's one with the difference of the two messages.
  // Not measured in WebAssembly, whose kernels split every batch into runs of one message.
#if defined(__wasm__)
  static constexpr bool kFirstWhole = false;
#else
  static constexpr bool kFirstWhole =
      kMessages == 2 && kTimeWords == 1 && !kFromRows && !std::is_same_v<V, uint32_t>;
#endif

  const MessagePrecompute* pre[kMessages];
  V a[kMessages], b[kMessages], c[kMessages], d[kMessages], e[kMessages];
  // The time-word part of the schedule (with kFirstWhole, the first message's
  // whole words that depend on the time word), a 16-word ring each.
  V var[kTimeWords][16];
  [[no_unique_address]] std::conditional_t<kFromRows, Rows, NoRows> rows{};

  // The tail of the messages `first`, `more`... (kMessages of them), the
  // schedule by the recurrence. The makers initialize the tail whole: its
  // pointers assigned afterwards slow the loop (boot_kernel_bench).
  template <typename... More>
  [[gnu::always_inline]] static inline Sha1Tail of(
      const MessagePrecompute* first,
      const More*... more) requires(!kFromRows && 1 + sizeof...(More) == kMessages) {
    return Sha1Tail{{first, more...}, {}, {}, {}, {}, {}, {}};
  }

  // The tail of the one message `pre`, the schedule words 16..79 that depend
  // on the time word as base ^ row.
  [[gnu::always_inline]] static inline Sha1Tail from_rows(
      const MessagePrecompute* pre, const uint32_t* base,
      const uint32_t* row) requires(kFromRows&& kMessages == 1) {
    return Sha1Tail{{pre}, {}, {}, {}, {}, {}, {}, {{base}, row}};
  }

  template <size_t T>
  [[gnu::always_inline]] inline void update_schedule() {
    if constexpr (T >= 16 && depends_on_time(T) && kFromRows) {
      // Loaded once for all messages.
      std::memcpy(&var[0][T % 16], rows.row + (T - 16) * kRowStride, sizeof(V));
    } else if constexpr (T >= 16 && depends_on_time(T)) {
      for (size_t w = 0; w < kTimeWords; ++w) {
        V x = V{};
        if constexpr (depends_on_time(T - 3)) x ^= var[w][(T - 3) % 16];
        if constexpr (depends_on_time(T - 8)) x ^= var[w][(T - 8) % 16];
        if constexpr (depends_on_time(T - 14)) x ^= var[w][(T - 14) % 16];
        if constexpr (depends_on_time(T - 16)) x ^= var[w][(T - 16) % 16];
        if constexpr (kFirstWhole) {
          // The terms that do not depend on the time word, the same for every block.
          uint32_t constant = 0;
          if constexpr (!depends_on_time(T - 3)) constant ^= pre[0]->schedule[T - 3];
          if constexpr (!depends_on_time(T - 8)) constant ^= pre[0]->schedule[T - 8];
          if constexpr (!depends_on_time(T - 14)) constant ^= pre[0]->schedule[T - 14];
          if constexpr (!depends_on_time(T - 16)) constant ^= pre[0]->schedule[T - 16];
          if constexpr (!depends_on_time(T - 3) || !depends_on_time(T - 8) ||
                        !depends_on_time(T - 14) || !depends_on_time(T - 16)) {
            x ^= V{} + constant;
          }
        }
        var[w][T % 16] = rotl<1>(x);
      }
    }
  }

  template <size_t T>
  [[gnu::always_inline]] inline V word_plus_k(size_t p) {
    constexpr uint32_t k = kSha1RoundConstants[T / 20];
    // One sum for all messages where their words agree.
    if constexpr (kTimeWords == 1 && kMessages > 1 && !depends_on_word(kTimer0Word, T)) p = 0;
    const V(&var_of_p)[16] = var[kTimeWords == 1 ? 0 : p];
    if constexpr (!depends_on_time(T)) {
      return V{} + pre[p]->schedule_plus_k[T];
    } else if constexpr (kFirstWhole) {
      if (p == 0) return var_of_p[T % 16] + k;
      return (var_of_p[T % 16] ^ (V{} + (pre[0]->schedule[T] ^ pre[p]->schedule[T]))) + k;
    } else if constexpr (kFromRows) {
      return (rows.base[p][T - 16] ^ var_of_p[T % 16]) + k;
    } else {
      return (var_of_p[T % 16] ^ pre[p]->schedule[T]) + k;
    }
  }

  template <size_t T>
  [[gnu::always_inline]] inline void round() {
    // In vectors, the loads of the rows, or those of the messages' schedules
    // where two messages share the recurrence; with one message by the recurrence
    // the engines run the loads faster where the compiler puts them.
    if constexpr (!std::is_same_v<V, uint32_t> && kFromRows) {
      for (size_t p = 0; p < kMessages; ++p) load_after(rows.base[p], a[p]);
      load_after(rows.row, a[0]);
    } else if constexpr (!std::is_same_v<V, uint32_t> && kMessages > 1) {
      for (size_t p = 0; p < kMessages; ++p) load_after(pre[p], a[p]);
    }
    update_schedule<T>();
    for (size_t p = 0; p < kMessages; ++p) {
      const V wk = word_plus_k<T>(p);
      V f;
      if constexpr (T < 20) {
        f = d[p] ^ (b[p] & (c[p] ^ d[p]));
      } else if constexpr (T < 40 || T >= 60) {
        f = b[p] ^ c[p] ^ d[p];
      } else {
        f = (b[p] & c[p]) | (d[p] & (b[p] | c[p]));
      }
      const V next = rotl<5>(a[p]) + f + e[p] + wk;
      e[p] = d[p];
      d[p] = c[p];
      c[p] = rotl<30>(b[p]);
      b[p] = a[p];
      a[p] = next;
    }
  }

  // Rounds 10-79; after every kStride rounds, the next step of `side`.
  template <typename Side, size_t... T>
  [[gnu::always_inline]] inline void rounds(Side& side, std::index_sequence<T...>) {
    (
        [&]() __attribute__((always_inline)) {
          round<T + 10>();
          constexpr size_t kStride = 70 / Side::kSteps;
          if constexpr (T % kStride == kStride - 1 && T / kStride < Side::kSteps) {
            side.template step<T / kStride>();
          }
        }(),
        ...);
  }

  struct NoSideWork {
    static constexpr size_t kSteps = 1;
    template <size_t>
    void step() {}
  };

  [[gnu::always_inline]] inline void run(V time_word, V h0[kMessages], V h1[kMessages]) {
    NoSideWork none;
    run(time_word, h0, h1, none);
  }

  // The same while side.step<0>() .. step<Side::kSteps - 1>() run between the rounds,
  // so that other work shares the CPU's units with the rounds.
  template <typename Side>
  [[gnu::always_inline]] inline void run(V time_word, V h0[kMessages], V h1[kMessages],
                                         Side& side) {
    static_assert(kTimeWords == 1);
    run_words(&time_word, h0, h1, side);
  }

  // The same with kTimeWords time words, one per message or one for all.
  template <typename Side>
  [[gnu::always_inline]] inline void run_words(const V time_words[kTimeWords], V h0[kMessages],
                                               V h1[kMessages], Side& side) {
    for (size_t w = 0; w < kTimeWords; ++w) var[w][kTimeWord] = time_words[w];
    for (size_t p = 0; p < kMessages; ++p) {
      a[p] = time_words[kTimeWords == 1 ? 0 : p] + pre[p]->round9_base;
      b[p] = V{} + pre[p]->b;
      c[p] = V{} + pre[p]->c;
      d[p] = V{} + pre[p]->d;
      e[p] = V{} + pre[p]->e;
    }
    rounds(side, std::make_index_sequence<70>{});
    for (size_t p = 0; p < kMessages; ++p) {
      h0[p] = a[p] + kSha1Initial[0];
      h1[p] = b[p] + kSha1Initial[1];
    }
  }
};

template <typename V>
[[gnu::always_inline]] inline void sha1_tail(const MessagePrecompute& pre, V time_word, V& h0,
                                             V& h1) {
  Sha1Tail<V>::of(&pre).run(time_word, &h0, &h1);
}

}  // namespace
}  // namespace tidlist::kernels::internal

#endif  // TIDLIST_KERNELS_GENERIC_SHA1_H_
