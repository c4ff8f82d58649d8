// Shared pieces of the boot kernel variants: the per-day SHA-1 precomputation,
// the remaining SHA-1 work per date-time, the branch-free boot offset and the
// TID match, all written once over a lane type.
//
// Helper lambdas are forced inline: left out of line, their state would live in
// memory instead of registers.
//
// The lane type is uint32_t / uint64_t for one message, or a GCC vector of
// them for several messages at once; the same source then serves every
// variant. Everything here has internal linkage (unnamed namespace) so that
// each variant file gets its own copy compiled with its own instruction set,
// and code built for one CPU never leaks into another file's calls.
#ifndef TIDLIST_LIST_ENGINE_BOOT_KERNEL_INTERNAL_H_
#define TIDLIST_LIST_ENGINE_BOOT_KERNEL_INTERNAL_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "rnglib/calc_offset.h"
#include "rnglib/lcg.h"
#include "src/list/engine/boot_kernel.h"

namespace tidlist::engine::internal {

// The entry points of each variant; the dispatch table points at them.
struct KernelEntry {
  void (*boot_states)(const DayMessages&, const uint32_t*, size_t, uint64_t*, uint64_t*);
  void (*match_masks)(const uint64_t*, const uint64_t*, size_t, unsigned, uint16_t*);
  void (*boot_match)(const DayMessages&, const uint32_t*, size_t, unsigned, uint16_t*, uint64_t*);
};

extern const KernelEntry kPortableEntry;
extern const KernelEntry kAvx2Entry;
extern const KernelEntry kShaNiEntry;
extern const KernelEntry kAvx512Entry;

// SHA-1 state of one pass after everything that does not read the time word.
struct PassPrecompute {
  // Round 9's new `a` without W9: rotl5(a) + Ch(b, c, d) + e + K.
  uint32_t round9_base;
  // b, c, d, e after round 9.
  uint32_t b, c, d, e;
  // The schedule of the message with word 9 = 0; the real schedule is this
  // XOR a linear function of word 9.
  std::array<uint32_t, 80> schedule;
  // schedule[t] + K(t), for the rounds whose word does not depend on word 9.
  std::array<uint32_t, 80> schedule_plus_k;
};

inline constexpr std::array<uint32_t, 5> kSha1Initial = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu,
                                                         0x10325476u, 0xC3D2E1F0u};
inline constexpr std::array<uint32_t, 4> kSha1RoundConstants = {0x5A827999u, 0x6ED9EBA1u,
                                                                0x8F1BBCDCu, 0xCA62C1D6u};

// Which schedule words depend on word 9 (the time word).
inline constexpr std::array<bool, 80> kDependsOnTime = [] {
  std::array<bool, 80> depends{};
  depends[9] = true;
  for (size_t t = 16; t < 80; ++t) {
    depends[t] = depends[t - 3] || depends[t - 8] || depends[t - 14] || depends[t - 16];
  }
  return depends;
}();

// Jumps of 0..kMaxJump LCG steps; the boot offset and the No counts need at most 48.
inline constexpr unsigned kMaxJump = 48;
inline constexpr std::array<RNGLib::LcgJump, kMaxJump + 1> kJumps = [] {
  std::array<RNGLib::LcgJump, kMaxJump + 1> jumps{};
  for (unsigned k = 0; k <= kMaxJump; ++k) jumps[k] = RNGLib::lcg_jump(k);
  return jumps;
}();

namespace {  // internal linkage: one copy per variant file

// Plain loops instead of library algorithms: a library template instantiated
// in a variant file could be shared with other files at link time, compiled
// for that variant's instruction set.
template <typename T>
inline void copy_items(const T* from, size_t count, T* to) {
  for (size_t i = 0; i < count; ++i) to[i] = from[i];
}

template <typename T>
inline void fill_items(T* to, size_t count, T value) {
  for (size_t i = 0; i < count; ++i) to[i] = value;
}

constexpr size_t smaller(size_t a, size_t b) { return a < b ? a : b; }

// draw(s, 101) <= percent holds exactly when s < pt_bound(percent), for percent < 100.
// With h = s >> 32: draw <= p  <=>  floor(101 h / 2^32) <= p  <=>  101 h < (p + 1) 2^32
// <=>  h < ceil((p + 1) 2^32 / 101) =: H, and since s = h 2^32 + (s mod 2^32),
// h < H  <=>  s < H 2^32. For p < 100, H < 2^32, so H 2^32 fits in 64 bits.
constexpr uint64_t pt_bound(uint32_t percent) {
  const uint64_t high_bound = (((static_cast<uint64_t>(percent) + 1) << 32) + 100) / 101;
  return high_bound << 32;
}

// The 64-bit constants of the scalar lanes, read as memory operands: as
// immediates each would take a 10-byte move of its own, and the scalar kernels
// are limited by how many instructions the CPU can issue, not by loads.
struct ScalarConstants {
  uint64_t multiplier[kMaxJump + 1];  // of kJumps
  uint64_t increment[kMaxJump + 1];
  uint64_t bound[100];  // pt_bound(percent)
};

inline constexpr ScalarConstants kScalarConstants = [] {
  ScalarConstants constants{};
  for (unsigned k = 0; k <= kMaxJump; ++k) {
    constants.multiplier[k] = kJumps[k].multiplier;
    constants.increment[k] = kJumps[k].increment;
  }
  for (uint32_t percent = 0; percent < 100; ++percent) constants.bound[percent] = pt_bound(percent);
  return constants;
}();

// The table through a pointer the optimizer cannot see through, so that it
// keeps the loads instead of folding the values back into immediates.
[[gnu::always_inline]] inline const ScalarConstants* scalar_constants() {
  const ScalarConstants* constants = &kScalarConstants;
  asm("" : "+r"(constants));
  return constants;
}

// `candidate` where its draw over 101 is at most `Percent` (the state is
// below pt_bound(Percent)), else `otherwise`. The PT walk's choices are coin
// flips, so a branch would mispredict half the time; for a single lane the
// compiler may still turn a conditional expression into one (it likes to skip
// the work of the unused value), hence the explicit cmov.
template <uint32_t Percent, typename U>
[[gnu::always_inline]] inline U select_below(U candidate, U otherwise) {
  static_assert(Percent < 100);
  if constexpr (std::is_same_v<U, uint64_t>) {
#if defined(__x86_64__)
    asm("cmpq %[bound], %[candidate]\n\tcmovb %[candidate], %[result]"
        : [result] "+r"(otherwise)
        : [candidate] "r"(candidate), [bound] "m"(scalar_constants()->bound[Percent])
        : "cc");
    return otherwise;
#else
    const uint64_t take = uint64_t{0} - static_cast<uint64_t>(candidate < pt_bound(Percent));
    return (candidate & take) | (otherwise & ~take);
#endif
  } else {
    return candidate < pt_bound(Percent) ? candidate : otherwise;
  }
}

// -1 where the draw of `s` over 101 is at most `Percent`, else 0.
template <uint32_t Percent>
[[gnu::always_inline]] inline int64_t pass_mask(uint64_t s) {
  static_assert(Percent < 100);
#if defined(__x86_64__)
  int64_t mask;
  asm("cmpq %[bound], %[s]\n\tsbbq %[mask], %[mask]"
      : [mask] "=r"(mask)
      : [s] "r"(s), [bound] "m"(scalar_constants()->bound[Percent])
      : "cc");
  return mask;
#else
  return -static_cast<int64_t>(s < pt_bound(Percent));
#endif
}

template <unsigned N, typename V>
[[gnu::always_inline]] inline V rotl(V x) {
  return (x << N) | (x >> (32 - N));
}

// The per-day part of one pass: rounds 0-8 and the schedule for word 9 = 0.
inline PassPrecompute precompute_pass(const std::array<uint32_t, 16>& words) {
  PassPrecompute pre{};
  for (size_t t = 0; t < 16; ++t) pre.schedule[t] = t == 9 ? 0 : words[t];
  for (size_t t = 16; t < 80; ++t) {
    pre.schedule[t] = rotl<1>(pre.schedule[t - 3] ^ pre.schedule[t - 8] ^ pre.schedule[t - 14] ^
                              pre.schedule[t - 16]);
  }
  for (size_t t = 0; t < 80; ++t)
    pre.schedule_plus_k[t] = pre.schedule[t] + kSha1RoundConstants[t / 20];
  uint32_t a = kSha1Initial[0], b = kSha1Initial[1], c = kSha1Initial[2], d = kSha1Initial[3],
           e = kSha1Initial[4];
  for (size_t t = 0; t < 9; ++t) {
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

// Rounds 9-79 for lanes of time words in kPasses passes at once; gives digest
// words H0 and H1 of each pass. V is uint32_t or a GCC vector of uint32_t;
// `pre` fields broadcast to all lanes. The passes share the time word, so the
// time-word part of the schedule is computed once for all of them.
template <typename V, size_t kPasses = 1>
struct Sha1Tail {
  const PassPrecompute* pre[kPasses];
  V a[kPasses], b[kPasses], c[kPasses], d[kPasses], e[kPasses];
  V var[16];  // the time-word part of the schedule, a 16-word ring

  template <size_t T>
  [[gnu::always_inline]] inline void update_schedule() {
    if constexpr (T >= 16 && kDependsOnTime[T]) {
      V x = V{};
      if constexpr (kDependsOnTime[T - 3]) x ^= var[(T - 3) % 16];
      if constexpr (kDependsOnTime[T - 8]) x ^= var[(T - 8) % 16];
      if constexpr (kDependsOnTime[T - 14]) x ^= var[(T - 14) % 16];
      if constexpr (kDependsOnTime[T - 16]) x ^= var[(T - 16) % 16];
      var[T % 16] = rotl<1>(x);
    }
  }

  template <size_t T>
  [[gnu::always_inline]] inline V word_plus_k(size_t p) {
    constexpr uint32_t k = kSha1RoundConstants[T / 20];
    if constexpr (!kDependsOnTime[T]) {
      return V{} + pre[p]->schedule_plus_k[T];
    } else {
      return (var[T % 16] ^ pre[p]->schedule[T]) + k;
    }
  }

  template <size_t T>
  [[gnu::always_inline]] inline void round() {
    update_schedule<T>();
    for (size_t p = 0; p < kPasses; ++p) {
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

  [[gnu::always_inline]] inline void run(V time_word, V h0[kPasses], V h1[kPasses]) {
    NoSideWork none;
    run(time_word, h0, h1, none);
  }

  // The same while side.step<0>() .. step<Side::kSteps - 1>() run between the rounds,
  // so that other work shares the CPU's units with the rounds.
  template <typename Side>
  [[gnu::always_inline]] inline void run(V time_word, V h0[kPasses], V h1[kPasses], Side& side) {
    var[9] = time_word;
    for (size_t p = 0; p < kPasses; ++p) {
      a[p] = time_word + pre[p]->round9_base;
      b[p] = V{} + pre[p]->b;
      c[p] = V{} + pre[p]->c;
      d[p] = V{} + pre[p]->d;
      e[p] = V{} + pre[p]->e;
    }
    rounds(side, std::make_index_sequence<70>{});
    for (size_t p = 0; p < kPasses; ++p) {
      h0[p] = a[p] + kSha1Initial[0];
      h1[p] = b[p] + kSha1Initial[1];
    }
  }
};

template <typename V>
[[gnu::always_inline]] inline void sha1_tail(const PassPrecompute& pre, V time_word, V& h0, V& h1) {
  Sha1Tail<V> tail{{&pre}, {}, {}, {}, {}, {}, {}};
  tail.run(time_word, &h0, &h1);
}

template <typename V>
[[gnu::always_inline]] inline V byte_swap_lanes(V x) {
  return (x >> 24) | ((x >> 8) & 0x0000FF00u) | ((x << 8) & 0x00FF0000u) | (x << 24);
}

// k LCG steps of every lane at once. U is uint64_t or a GCC vector of uint64_t.
template <unsigned K, typename U>
[[gnu::always_inline]] inline U jump(U s) {
  static_assert(K <= kMaxJump);
  if constexpr (K == 0) {
    return s;
  } else if constexpr (std::is_same_v<U, uint64_t>) {
    const ScalarConstants* constants = scalar_constants();
    return s * constants->multiplier[K] + constants->increment[K];
  } else {
    return s * kJumps[K].multiplier + kJumps[K].increment;
  }
}

constexpr unsigned draws_in_row(const std::array<uint32_t, 5>& row) {
  unsigned count = 0;
  while (count < row.size() && row[count] != 100) ++count;
  return count;
}

// One PT row with M >= 2 draws, starting `Lead` plain advances before the
// row: the candidates are the states after Lead + 1 .. Lead + M advances, and
// the first whose draw passes its entry ends the row (the last always does).
template <unsigned Lead, size_t Row, typename U>
[[gnu::always_inline]] inline U pt_row(U s) {
  constexpr auto& row = RNGLib::pt_table[Row];
  constexpr unsigned kDraws = draws_in_row(row);
  U result = jump<Lead + kDraws>(s);
  [&]<size_t... I>(std::index_sequence<I...>) __attribute__((always_inline)) {
    // Later candidates first, so the earliest passing one is selected last.
    ((result =
          [&]() __attribute__((always_inline)) {
            constexpr unsigned kStep = kDraws - 1 - I;
            const U candidate = jump<Lead + kStep>(s);
            return select_below<row[kStep - 1]>(candidate, result);
          }()),
     ...);
  }
  (std::make_index_sequence<kDraws - 1>{});
  return result;
}

// The boot offset from an initial seed is one LCG step, then bw1 with both
// flags false: PT, PT, PT, three advances. As a chain of stages, each one
// selection or jump, so that callers can interleave it with other work: stage
// 4p + r is row r + 1 of PT step p (row 0 is a single pending advance folded
// into row 1), and the last stage makes the three advances.
inline constexpr size_t kPtRowsWithChoice = 4;
inline constexpr size_t kBootOffsetStages = 3 * kPtRowsWithChoice + 1;
static_assert(draws_in_row(RNGLib::pt_table[0]) == 1 && draws_in_row(RNGLib::pt_table[1]) >= 2 &&
              draws_in_row(RNGLib::pt_table[2]) >= 2 && draws_in_row(RNGLib::pt_table[3]) >= 2 &&
              draws_in_row(RNGLib::pt_table[4]) >= 2 && draws_in_row(RNGLib::pt_table[5]) == 0);

template <size_t Stage, typename U>
[[gnu::always_inline]] inline U boot_offset_stage(U s) {
  static_assert(Stage < kBootOffsetStages);
  if constexpr (Stage == kBootOffsetStages - 1) {
    return jump<3>(s);
  } else {
    constexpr size_t kPt = Stage / kPtRowsWithChoice;
    constexpr size_t kRow = Stage % kPtRowsWithChoice + 1;
    // Row 1 also makes row 0's advance, and in the first PT step the initial LCG step.
    constexpr unsigned kLead = kRow == 1 ? (kPt == 0 ? 2 : 1) : 0;
    return pt_row<kLead, kRow>(s);
  }
}

// The state after the boot offset from an initial seed, without branches.
template <typename U>
[[gnu::always_inline]] inline U boot_offset_state(U initial_seed) {
  return [&]<size_t... S>(std::index_sequence<S...>) __attribute__((always_inline)) {
    U s = initial_seed;
    ((s = boot_offset_stage<S>(s)), ...);
    return s;
  }
  (std::make_index_sequence<kBootOffsetStages>{});
}

// The same stages for one scalar lane, in fewer instructions: a row whose
// outcome hangs on a single draw ends on the state of that draw, with a flag
// `drawn` saying whether the draw passed (-1) or the row's last advance is
// still to be made (0). The next stage folds that pending advance into its
// own jumps by indexing the jump table with the flag, so a one-draw row costs
// one jump instead of two. Rows with several draws that matter keep the
// selection above: chained through flags they would lengthen the dependency
// chain more than they save (measured). Same results as boot_offset_stage.
template <size_t Stage>
[[gnu::always_inline]] inline void boot_offset_stage_pending(uint64_t& s, int64_t& drawn) {
  static_assert(Stage < kBootOffsetStages);
  const ScalarConstants* constants = scalar_constants();
  constexpr size_t kPt = Stage / kPtRowsWithChoice;
  constexpr size_t kRow = Stage % kPtRowsWithChoice + 1;
  constexpr auto& row = RNGLib::pt_table[kRow];
  if constexpr (Stage == kBootOffsetStages - 1 || draws_in_row(row) > 3) {
    // Entered with nothing pending: the row before has several draws.
    s = boot_offset_stage<Stage>(s);
  } else if constexpr (draws_in_row(row) == 2 && kRow == 1) {
    // After a row with several draws: the draw's position is known.
    constexpr unsigned kLead = kPt == 0 ? 2 : 1;
    s = jump<kLead + 1>(s);
    drawn = pass_mask<row[0]>(s);
  } else if constexpr (draws_in_row(row) == 2) {
    s = s * constants->multiplier[2 + drawn] + constants->increment[2 + drawn];
    drawn = pass_mask<row[0]>(s);
  } else {
    // Three candidates after 1..3 advances, each one later if one is pending.
    static_assert(draws_in_row(row) == 3 && kRow > 1);
    const int64_t pending = 1 + drawn;
    const uint64_t first =
        s * constants->multiplier[1 + pending] + constants->increment[1 + pending];
    const uint64_t second =
        s * constants->multiplier[2 + pending] + constants->increment[2 + pending];
    const uint64_t third =
        s * constants->multiplier[3 + pending] + constants->increment[3 + pending];
    s = select_below<row[0]>(first, select_below<row[1]>(second, third));
  }
}

// The state after the boot offset of one scalar lane through the stages above.
[[gnu::always_inline]] inline uint64_t boot_offset_state_pending(uint64_t initial_seed) {
  return [&]<size_t... S>(std::index_sequence<S...>) __attribute__((always_inline)) {
    uint64_t s = initial_seed;
    int64_t drawn = -1;
    (boot_offset_stage_pending<S>(s, drawn), ...);
    return s;
  }
  (std::make_index_sequence<kBootOffsetStages>{});
}

// Bit N of the match mask of two lanes of states: set where the TIDs after N
// further steps agree. The TID of a state is (h - 1) mod 2^16 for its high
// half h >= 1 and 0 for h = 0, i.e. (max(h, 1) - 1) mod 2^16, so two TIDs
// agree iff the values max(h, 1) agree mod 2^16.
template <unsigned N, typename U>
[[gnu::always_inline]] inline U exact_match_bit(U shifted, U frequent) {
  const U high_a = jump<N>(shifted) >> 32;
  const U high_b = jump<N>(frequent) >> 32;
  const U key_a = high_a == 0 ? U{} + 1 : high_a;
  const U key_b = high_b == 0 ? U{} + 1 : high_b;
  return ((key_a - key_b) & 0xFFFF) == 0 ? U{} + (1u << N) : U{};
}

// For a single lane, a cheap necessary test first: both streams take the same
// steps, so their difference after N steps is the first difference times the
// N-step multiplier (the increments cancel), one multiply instead of two. With
// h the high halves, that difference's bits 32-47 are h_a - h_b - borrow
// (mod 2^16); equal TIDs make h_a - h_b 0 (mod 2^16), or -1 or +1 where one
// high half is 0 and counts as 1, so the bits are one of -2, -1, 0 or 1. Any
// other value rules a match out; the rare rest is decided exactly.
template <unsigned N, typename U>
[[gnu::always_inline]] inline U match_bit(U shifted, U frequent) {
  if constexpr (std::is_same_v<U, uint64_t>) {
    const uint64_t difference = (shifted - frequent) * kJumps[N].multiplier;
    if ((((difference >> 32) + 2) & 0xFFFF) >= 4) return 0;
  }
  return exact_match_bit<N>(shifted, frequent);
}

// The exact match mask of one pair of scalar states, for the No counts in
// `counts` (a mask): the rare check behind the cheap test of match_bit, kept
// out of the hot loops that only collect the counts that pass that test.
[[gnu::noinline]] inline uint64_t exact_match_mask(uint64_t shifted, uint64_t frequent,
                                                   uint64_t counts) {
  uint64_t mask = 0;
  for (unsigned n = 0; n <= 9; ++n) {
    const uint64_t high_a = kJumps[n](shifted) >> 32;
    const uint64_t high_b = kJumps[n](frequent) >> 32;
    const uint64_t key_a = high_a == 0 ? 1 : high_a;
    const uint64_t key_b = high_b == 0 ? 1 : high_b;
    if ((counts >> n & 1) && ((key_a - key_b) & 0xFFFF) == 0) mask |= uint64_t{1} << n;
  }
  return mask;
}

// Bit N set where a scalar pair passes the cheap test of match_bit.
template <unsigned N>
[[gnu::always_inline]] inline uint64_t maybe_match_bit(uint64_t shifted, uint64_t frequent) {
  const uint64_t difference = (shifted - frequent) * scalar_constants()->multiplier[N];
  if ((((difference >> 32) + 2) & 0xFFFF) >= 4) [[likely]]
    return 0;
  // Keeps this a branch, almost never taken: computed without one, the bit
  // would cost four more instructions on every pair.
  asm volatile("");
  return uint64_t{1} << N;
}

// The match mask of two lanes of states for No counts 0..Limit.
template <unsigned Limit, typename U>
[[gnu::always_inline]] inline U match_mask(U shifted, U frequent) {
  return [&]<size_t... N>(std::index_sequence<N...>) __attribute__((always_inline)) {
    return (match_bit<N>(shifted, frequent) | ...);
  }
  (std::make_index_sequence<Limit + 1>{});
}

// The mask of a pair of equal states: every No count up to the limit matches.
constexpr uint16_t full_mask(unsigned no_count_limit) {
  return static_cast<uint16_t>((1u << (no_count_limit + 1)) - 1);
}

// The integer work of one batch of kStates states, done in kBatchSteps steps
// behind the next batch's SHA-1 rounds: steps 0 .. kBootOffsetStages - 1 make
// the boot offsets, the remaining ones (kLimit >= 0, two-pass batches only)
// the match masks of the pairs (shifted n + kPairs, frequent n), two No counts
// per step.
inline constexpr size_t kBatchSteps = kBootOffsetStages + 5;

template <size_t kStates, bool kTwoPass, int kLimit>
struct BatchWork {
  static constexpr size_t kPairs = kStates / 2;
  static constexpr size_t kSteps = kBatchSteps;
  static_assert(kLimit <= 9, "ten No counts fit in five steps");

  uint64_t states[kStates];
  int64_t drawn[kStates];  // see boot_offset_stage_pending
  uint64_t masks[kPairs];  // the counts that pass the cheap test: see mask()

  // The match mask of a pair once every step has run.
  uint64_t mask(size_t pair) const {
    return masks[pair] == 0 ? 0
                            : exact_match_mask(states[kPairs + pair], states[pair], masks[pair]);
  }

  template <size_t Step>
  [[gnu::always_inline]] inline void step() {
    if constexpr (Step < kBootOffsetStages) {
      for (size_t n = 0; n < kStates; ++n) boot_offset_stage_pending<Step>(states[n], drawn[n]);
    } else if constexpr (kTwoPass && kLimit >= 0) {
      constexpr unsigned kFirstCount = 2 * (Step - kBootOffsetStages);
      for (size_t pair = 0; pair < kPairs; ++pair) {
        if constexpr (kFirstCount == 0) masks[pair] = 0;
        if constexpr (kFirstCount <= static_cast<unsigned>(kLimit)) {
          masks[pair] |= maybe_match_bit<kFirstCount>(states[kPairs + pair], states[pair]);
        }
        if constexpr (kFirstCount + 1 <= static_cast<unsigned>(kLimit)) {
          masks[pair] |= maybe_match_bit<kFirstCount + 1>(states[kPairs + pair], states[pair]);
        }
      }
    }
  }

  [[gnu::always_inline]] inline void run_all() {
    [&]<size_t... S>(std::index_sequence<S...>) __attribute__((always_inline)) { (step<S>(), ...); }
    (std::make_index_sequence<kBatchSteps>{});
  }
};

// Calls body.template operator()<Limit>() with Limit = no_count_limit (0-9).
template <typename Body>
[[gnu::always_inline]] inline void with_limit(unsigned no_count_limit, Body&& body) {
  switch (no_count_limit) {
    case 0:
      return body.template operator()<0>();
    case 1:
      return body.template operator()<1>();
    case 2:
      return body.template operator()<2>();
    case 3:
      return body.template operator()<3>();
    case 4:
      return body.template operator()<4>();
    case 5:
      return body.template operator()<5>();
    case 6:
      return body.template operator()<6>();
    case 7:
      return body.template operator()<7>();
    case 8:
      return body.template operator()<8>();
    default:
      return body.template operator()<9>();
  }
}

// match_masks one scalar pair at a time, for the variants whose states are scalar.
inline void scalar_match_masks(const uint64_t* shifted, const uint64_t* frequent, size_t count,
                               unsigned no_count_limit, uint16_t* masks) {
  with_limit(no_count_limit, [&]<unsigned Limit>() {
    for (size_t i = 0; i < count; ++i) {
      masks[i] = static_cast<uint16_t>(match_mask<Limit>(shifted[i], frequent[i]));
    }
  });
}

// boot_match for the variants that walk in batches of BatchWork:
// walk.template operator()<kTwoPass, kLimit>(emit) walks every date-time and
// calls emit(first, lanes, work) for each finished batch, its frequent states
// first in work.states.
template <typename Walk>
[[gnu::always_inline]] inline void boot_match_from_batches(const DayMessages& day,
                                                           unsigned no_count_limit, uint16_t* masks,
                                                           uint64_t* frequent_out, Walk&& walk) {
  if (day.same_timer0) {
    // Equal states draw equal TIDs at every No count.
    const uint16_t mask = full_mask(no_count_limit);
    walk.template operator()<false, -1>([&](size_t first, size_t lanes, auto& work) {
      for (size_t lane = 0; lane < lanes; ++lane) {
        frequent_out[first + lane] = work.states[lane];
        masks[first + lane] = mask;
      }
    });
    return;
  }
  with_limit(no_count_limit, [&]<unsigned Limit>() {
    walk.template operator()<true, static_cast<int>(Limit)>(
        [&](size_t first, size_t lanes, auto& work) {
          for (size_t lane = 0; lane < lanes; ++lane) {
            frequent_out[first + lane] = work.states[lane];
            masks[first + lane] = static_cast<uint16_t>(work.mask(lane));
          }
        });
  });
}

}  // namespace
}  // namespace tidlist::engine::internal

#endif  // TIDLIST_LIST_ENGINE_BOOT_KERNEL_INTERNAL_H_
