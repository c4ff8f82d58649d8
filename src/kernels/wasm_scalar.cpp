// The portable variant of the web build: one date-time at a time in ordinary
// integer arithmetic, which WebAssembly's runtimes run faster than the
// pipeline's interleaved work of one lane (bench/web_walk_bench.mjs). It
// takes the portable kernel's name and place (portable.cpp natively).
#include "src/kernels/generic/match.h"
#include "src/kernels/generic/offset.h"
#include "src/kernels/generic/sha1.h"
#include "src/kernels/generic/time_rows.h"
#include "src/kernels/kernel_entry.h"
#include "src/kernels/no_count_limit.h"
#include "src/kernels/tag_test_entry.h"

namespace tidlist::kernels::internal {
namespace {

uint64_t boot_state_of_digest(uint32_t h0, uint32_t h1) {
  const uint64_t seed = (static_cast<uint64_t>(byte_swap_lanes(h1)) << 32) | byte_swap_lanes(h0);
  return boot_offset_state(seed);
}

// The state after the boot offset of one message with time word `time_word`.
uint64_t boot_state_of(const MessagePrecompute& message, uint32_t time_word) {
  uint32_t h0, h1;
  sha1_tail(message, time_word, h0, h1);
  return boot_state_of_digest(h0, h1);
}

// The same with the schedule from `cursor`, which has sought `time_word`.
uint64_t boot_state_of(const MessagePrecompute& message, const TimeRowCursor& cursor,
                       uint32_t time_word) {
  auto tail = Sha1Tail<uint32_t, 1, true>::from_rows(&message, cursor.base(), cursor.row());
  uint32_t h0, h1;
  tail.run(time_word, &h0, &h1);
  return boot_state_of_digest(h0, h1);
}

// Calls state_of(i, state) with the state of `message` for every time word, by rows
// where the words step through one byte.
template <typename StateOf>
[[gnu::always_inline]] inline void for_each_state(const MessagePrecompute& message,
                                                  const uint32_t* time_words, size_t count,
                                                  StateOf&& state_of) {
  const TimeByteSteps steps = time_byte_steps(time_words, count);
  if (!steps.use_rows) {
    for (size_t i = 0; i < count; ++i) state_of(i, boot_state_of(message, time_words[i]));
    return;
  }
  TimeRowCursor cursor(message, steps.shift);
  for (size_t i = 0; i < count; ++i) {
    cursor.seek(time_words[i]);
    state_of(i, boot_state_of(message, cursor, time_words[i]));
  }
}

void boot_match_portable(const DayMessages& day, const uint32_t* time_words, size_t count,
                         unsigned no_count_limit, uint16_t* masks, uint64_t* frequent_out) {
  const MessagePrecompute drift = precompute_message(message_words(day.drift));
  const MessagePrecompute frequent = precompute_message(message_words(day.frequent));
  with_no_count_limit(no_count_limit, [&]<unsigned Limit>() {
    for (size_t i = 0; i < count; ++i) {
      const uint64_t frequent_state = boot_state_of(frequent, time_words[i]);
      frequent_out[i] = frequent_state;
      // Equal states draw equal TIDs at every No count.
      masks[i] = day.same_timer0 ? full_mask(Limit)
                                 : static_cast<uint16_t>(match_mask<Limit>(
                                       boot_state_of(drift, time_words[i]), frequent_state));
    }
  });
}

void frequent_states_portable(const DayMessages& day, const uint32_t* time_words, size_t count,
                              uint64_t* frequent_out) {
  const MessagePrecompute frequent = precompute_message(message_words(day.frequent));
  for_each_state(frequent, time_words, count,
                 [&](size_t i, uint64_t state) { frequent_out[i] = state; });
}

void pair_states_portable(const DayMessages& day, const uint32_t* time_words, size_t count,
                          uint64_t* frequent_out, uint64_t* drift_out) {
  const MessagePrecompute drift = precompute_message(message_words(day.drift));
  const MessagePrecompute frequent = precompute_message(message_words(day.frequent));
  for (size_t i = 0; i < count; ++i) {
    frequent_out[i] = boot_state_of(frequent, time_words[i]);
    drift_out[i] = boot_state_of(drift, time_words[i]);
  }
}

void drift_match_portable(const DayMessages& day, const uint32_t* time_words,
                          const uint64_t* frequent, size_t count, unsigned no_count_limit,
                          uint16_t* masks) {
  const MessagePrecompute drift = precompute_message(message_words(day.drift));
  with_no_count_limit(no_count_limit, [&]<unsigned Limit>() {
    for_each_state(drift, time_words, count, [&](size_t i, uint64_t state) {
      masks[i] = static_cast<uint16_t>(match_mask<Limit>(state, frequent[i]));
    });
  });
}
}  // namespace

// One message costs it far less than a message pair, so hashing only the
// drift messages still needed pays from the first batch on.
const KernelEntry kPortableEntry = {.name = "portable",
                                    .supported = [] { return true; },
                                    .drift_hashing = DriftHashing::kAdaptive,
                                    .split_below = 2,
                                    .boot_match = boot_match_portable,
                                    .frequent_states = frequent_states_portable,
                                    .drift_match = drift_match_portable,
                                    .unsettled_date_times = nullptr,
                                    .pair_states = pair_states_portable,
                                    .date_times_with_tags = tags_entry<TagsOneByOne>};

}  // namespace tidlist::kernels::internal
