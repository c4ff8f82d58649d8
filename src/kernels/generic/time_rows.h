// The time word's part of a boot message's schedule, from constant rows.
//
// The SHA-1 schedule is linear over XOR in the message words, so the
// schedule of a message whose time word is base ^ (v << shift) is that of
// the message with time word `base`, XOR the schedule of a message that is
// zero but for v << shift in word 9. A walk steps one byte of the time word
// from one date-time to the next: the second, where it walks several seconds
// of each minute, or the minute, where it walks one second of each. With
// `base` the time word with that byte cleared, the base changes once a
// minute (or an hour), and the rest is one row of a constant table per BCD
// value of the byte: a load and an XOR per schedule word instead of the
// words' recurrence, and no ring of sixteen words to keep in registers.
// Linkage rules: see lanes.h.
#ifndef TIDLIST_KERNELS_GENERIC_TIME_ROWS_H_
#define TIDLIST_KERNELS_GENERIC_TIME_ROWS_H_

#include <cstddef>
#include <cstdint>

#include "src/kernels/generic/sha1.h"

namespace tidlist::kernels::internal {
namespace {  // internal linkage: one copy per variant file

// Where the hour (with the PM flag), the minute and the second sit in the
// time word; its lowest byte is 0. All are BCD.
inline constexpr unsigned kSecondShift = 8;
inline constexpr unsigned kMinuteShift = 16;
inline constexpr unsigned kHourShift = 24;

// The byte values with rows: BCD 00..59 for a second or minute, 00..11 and
// 0x40 | 12..23 for an hour.
inline constexpr uint32_t kTimeByteValues = 0x5A;
inline constexpr uint32_t kHourByteValues = 0x64;

// Rows hold schedule words 16..79, the ones the recurrence makes.
inline constexpr size_t kFirstRowWord = 16;
inline constexpr size_t kRowWords = 80 - kFirstRowWord;

// Schedule words 16..79 of the message zero but for word 9 = `time_word`.
constexpr void time_word_schedule(uint32_t time_word, uint32_t out[kRowWords]) {
  uint32_t w[80] = {};
  w[kTimeWord] = time_word;
  extend_schedule(w);
  for (size_t t = kFirstRowWord; t < 80; ++t) out[t - kFirstRowWord] = w[t];
}

// row[v][t - 16]: schedule word t of the message zero but for word 9 = v << kShift.
template <unsigned kShift, uint32_t kValues>
struct TimeByteRows {
  uint32_t row[kValues][kRowWords];
};

template <unsigned kShift, uint32_t kValues>
inline constexpr TimeByteRows<kShift, kValues> kTimeByteRows = [] {
  TimeByteRows<kShift, kValues> rows{};
  for (uint32_t v = 0; v < kValues; ++v) time_word_schedule(v << kShift, rows.row[v]);
  return rows;
}();

inline constexpr const auto& kSecondRows = kTimeByteRows<kSecondShift, kTimeByteValues>;
inline constexpr const auto& kMinuteRows = kTimeByteRows<kMinuteShift, kTimeByteValues>;
inline constexpr const auto& kHourRows = kTimeByteRows<kHourShift, kHourByteValues>;

// Whether every byte of `time_word` has a row: true of every date-time's word.
constexpr bool has_rows(uint32_t time_word) {
  return (time_word & 0xFF) == 0 && ((time_word >> kSecondShift) & 0xFF) < kTimeByteValues &&
         ((time_word >> kMinuteShift) & 0xFF) < kTimeByteValues &&
         (time_word >> kHourShift) < kHourByteValues;
}

// How a run of time words steps: the byte that changes between neighbours
// (the second or the minute), and whether the rows serve: every word has
// them, and the base changes seldom enough to make up for rebuilding it.
struct TimeByteSteps {
  unsigned shift;
  bool use_rows;
};

// Fewer date-times than this per base on average walk by the recurrence.
inline constexpr size_t kMinRowRun = 4;

inline TimeByteSteps time_byte_steps(const uint32_t* words, size_t count) {
  if (count < kMinRowRun) return {kSecondShift, false};
  // Neighbours that differ only in the second: a walk over seconds.
  const bool seconds = ((words[0] ^ words[1]) & ~(0xFFu << kSecondShift)) == 0;
  const unsigned shift = seconds ? kSecondShift : kMinuteShift;
  const uint32_t base_mask = ~(0xFFu << shift);
  size_t bases = 0;
  bool all_have_rows = true;
  uint32_t previous_base = ~base_mask;  // no time word's base
  for (size_t i = 0; i < count; ++i) {
    const uint32_t base = words[i] & base_mask;
    bases += base != previous_base;
    previous_base = base;
    all_have_rows &= has_rows(words[i]);
  }
  return {shift, all_have_rows && bases * kMinRowRun <= count};
}

// The schedule words 16..79 of one message for one time word at a time, as a
// base schedule (made again when the base changes, from the rows of its two
// other bytes) and the row of the stepping byte.
class TimeRowCursor {
 public:
  TimeRowCursor(const MessagePrecompute& message, unsigned shift)
      : message_(message),
        step_rows_(shift == kSecondShift ? kSecondRows.row : kMinuteRows.row),
        other_rows_(shift == kSecondShift ? kMinuteRows.row : kSecondRows.row),
        step_shift_(shift),
        other_shift_(shift == kSecondShift ? kMinuteShift : kSecondShift),
        base_mask_(~(0xFFu << shift)),
        base_(~base_mask_) {}

  // Points at the schedule of `time_word`, which has_rows().
  [[gnu::always_inline]] inline void seek(uint32_t time_word) {
    const uint32_t base = time_word & base_mask_;
    if (base != base_) [[unlikely]]
      rebuild(base);
    row_ = step_rows_[(time_word >> step_shift_) & 0xFF];
  }

  // Schedule word t (16 <= t < 80) for the word sought is
  // base()[t - 16] ^ row()[t - 16].
  const uint32_t* base() const { return base_schedule_; }
  const uint32_t* row() const { return row_; }

 private:
  [[gnu::noinline]] void rebuild(uint32_t base) {
    base_ = base;
    const uint32_t* hour = kHourRows.row[base >> kHourShift];
    const uint32_t* other = other_rows_[(base >> other_shift_) & 0xFF];
    const uint32_t* message = message_.schedule + kFirstRowWord;
    for (size_t i = 0; i < kRowWords; ++i) base_schedule_[i] = message[i] ^ hour[i] ^ other[i];
  }

  const MessagePrecompute& message_;
  const uint32_t (*step_rows_)[kRowWords];
  const uint32_t (*other_rows_)[kRowWords];
  unsigned step_shift_, other_shift_;
  uint32_t base_mask_;
  uint32_t base_;
  const uint32_t* row_ = nullptr;
  uint32_t base_schedule_[kRowWords];
};

// Rows for lanes side by side. In a block of a vector kernel's lanes whose
// time words share all but the stepping byte, with neighbouring values v,
// v + 1, ..., the lanes' rows of schedule word t are neighbours in
// kLaneRows<shift>.word[t - 16], which is indexed by the byte's decimal value:
// one load for all lanes.
inline constexpr uint32_t kDecimalValues = 60;

constexpr uint32_t bcd_of(uint32_t value) { return (value / 10) << 4 | value % 10; }

template <unsigned kShift>
struct LaneRows {
  uint32_t word[kRowWords][kDecimalValues];
};

template <unsigned kShift>
inline constexpr LaneRows<kShift> kLaneRows = [] {
  LaneRows<kShift> rows{};
  for (uint32_t v = 0; v < kDecimalValues; ++v) {
    uint32_t schedule[kRowWords];
    time_word_schedule(bcd_of(v) << kShift, schedule);
    for (size_t i = 0; i < kRowWords; ++i) rows.word[i][v] = schedule[i];
  }
  return rows;
}();

// The decimal value of a BCD byte 00..59; kDecimalValues for any other byte.
struct DecimalOfByte {
  uint8_t value[256];
};

inline constexpr DecimalOfByte kDecimalOfByte = [] {
  DecimalOfByte decimal{};
  for (uint32_t byte = 0; byte < 256; ++byte) decimal.value[byte] = kDecimalValues;
  for (uint32_t v = 0; v < kDecimalValues; ++v) decimal.value[bcd_of(v)] = static_cast<uint8_t>(v);
  return decimal;
}();

// The schedule words 16..79 of one message for blocks of time words, one per
// lane of V, that step by one: base | BCD(v + i) << shift in lane i, with the
// second or the minute as the stepping byte and v + lanes <= 60. The base
// schedule is made again when the base changes; a block that does not step
// so (it crosses a minute or an hour, or is no walk's run) is left to the
// recurrence.
template <typename V>
class LaneRowCursor {
  static constexpr size_t kLanes = sizeof(V) / sizeof(uint32_t);

 public:
  explicit LaneRowCursor(const MessagePrecompute& message) : message_(message) {}

  // Points at the schedules of the block `words` (kLanes of them) if they
  // step by one; else returns false.
  [[gnu::always_inline]] inline bool seek(const uint32_t* words) {
    const uint32_t difference = words[0] ^ words[kLanes - 1];
    unsigned shift;
    if ((difference & ~(0xFFu << kSecondShift)) == 0) {
      shift = kSecondShift;
    } else if ((difference & ~(0xFFu << kMinuteShift)) == 0) {
      shift = kMinuteShift;
    } else {
      return false;
    }
    const uint32_t base = words[0] & ~(0xFFu << shift);
    const uint32_t first = kDecimalOfByte.value[(words[0] >> shift) & 0xFF];
    if (first + kLanes > kDecimalValues) return false;
    for (size_t lane = 1; lane < kLanes; ++lane) {
      if (words[lane] != (base | bcd_of(first + lane) << shift)) return false;
    }
    if (base != base_) [[unlikely]]
      rebuild(base);
    row_ = shift == kSecondShift ? &kLaneRows<kSecondShift>.word[0][first]
                                 : &kLaneRows<kMinuteShift>.word[0][first];
    return true;
  }

  // Schedule word t (16 <= t < 80) of lane i for the block sought is
  // base()[t - 16] ^ row()[(t - 16) * kDecimalValues + i].
  const uint32_t* base() const { return base_schedule_; }
  const uint32_t* row() const { return row_; }

 private:
  [[gnu::noinline]] void rebuild(uint32_t base) {
    base_ = base;
    uint32_t time_part[kRowWords];
    time_word_schedule(base, time_part);
    const uint32_t* message = message_.schedule + kFirstRowWord;
    for (size_t i = 0; i < kRowWords; ++i) base_schedule_[i] = message[i] ^ time_part[i];
  }

  const MessagePrecompute& message_;
  uint32_t base_ = ~0u;  // no block's base: a base has its stepping byte clear
  const uint32_t* row_ = nullptr;
  uint32_t base_schedule_[kRowWords];
};

}  // namespace
}  // namespace tidlist::kernels::internal

#endif  // TIDLIST_KERNELS_GENERIC_TIME_ROWS_H_
