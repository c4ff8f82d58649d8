#include "src/search/search.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <tuple>
#include <utility>
#include <vector>

#include "rnglib/lcg.h"
#include "src/boot/boot_state.h"
#include "src/kernels/boot_kernel.h"
#include "src/kernels/no_count_limit.h"
#include "src/search/collector.h"
#include "src/search/one_message.h"
#include "src/walk/chunk_plan.h"
#include "src/walk/fast_walk.h"
#include "src/walk/walk_core.h"
#include "src/walk/walk_plan.h"
#include "src/walk/walk_threads.h"

namespace tidlist::search {
namespace {

using RNGLib::DateTime;

using walk::kBatch;

constexpr auto kJumps = [] {
  std::array<RNGLib::LcgJump, kMaxSearchNoCount + 1> jumps{};
  for (unsigned n = 0; n <= kMaxSearchNoCount; ++n) jumps[n] = RNGLib::lcg_jump(n);
  return jumps;
}();

// One bit per TID: the targets.
class TargetBits {
 public:
  explicit TargetBits(const std::vector<uint16_t>& tids) {
    for (const uint16_t tid : tids) {
      bits_[tid / 64] |= uint64_t{1} << (tid % 64);
      // A state's TID is its high half minus 1, mod 2^16, and 0 for a high
      // half of 0 (tid_of_state): the filter's tag is the low 16 bits
      // of the high half, so tag 0 stands for TIDs 65535 and 0.
      const uint32_t tag = (tid + 1u) & 0xFFFF;
      tags_[tag / 64] |= uint64_t{1} << (tag % 64);
      if (tid == 0) tags_[0] |= 1;
    }
  }
  uint64_t has(uint32_t tid) const { return bits_[tid / 64] >> (tid % 64) & 1; }
  // The tags of may_give(), each once, in order.
  std::vector<uint16_t> tags() const {
    std::vector<uint16_t> tags;
    for (uint32_t tag = 0; tag < 65536; ++tag) {
      if (tags_[tag / 64] >> (tag % 64) & 1) tags.push_back(static_cast<uint16_t>(tag));
    }
    return tags;
  }
  // One bit per tag, set where no target has it: the marks of
  // kernels::unsettled_date_times, which then picks the states that may give one.
  std::array<uint64_t, 65536 / 64> other_tags() const {
    std::array<uint64_t, 65536 / 64> other;
    for (size_t w = 0; w < other.size(); ++w) other[w] = ~tags_[w];
    return other;
  }
  // Whether `state` may draw a target: a superset of has(tid_of_state(state))
  // that costs a shift less.
  uint64_t may_give(uint64_t state) const {
    const uint32_t tag = static_cast<uint32_t>(state >> 32) & 0xFFFF;
    return tags_[tag / 64] >> (tag % 64) & 1;
  }

 private:
  std::array<uint64_t, 65536 / 64> bits_{};
  std::array<uint64_t, 65536 / 64> tags_{};
};

// Whether a state may give a target at any No count up to kLimit, without
// branches (collect() decides exactly).
template <unsigned kLimit>
[[gnu::always_inline]] inline uint64_t any_target(uint64_t state, const TargetBits& targets) {
  const RNGLib::LcgJump* jumps = kJumps.data();
  asm("" : "+r"(jumps));
  return [&]<size_t... N>(std::index_sequence<N...>) __attribute__((always_inline)) {
    return (targets.may_give(jumps[N](state)) | ...);
  }
  (std::make_index_sequence<kLimit + 1>{});
}

uint64_t any_target_up_to(uint64_t state, unsigned limit, const TargetBits& targets) {
  uint64_t any = 0;
  for (unsigned n = 0; n <= limit; ++n, state = RNGLib::lcg_next(state)) {
    any |= targets.may_give(state);
  }
  return any;
}

bool earlier(const DateTime& a, const DateTime& b) {
  return std::tie(a.year, a.month, a.day, a.hour, a.minute, a.second) <
         std::tie(b.year, b.month, b.day, b.hour, b.minute, b.second);
}

// How a Scanner picks the date-times whose states may give a target.
enum class Selection {
  kFewTags,   // kernels::date_times_with_tags, each target's tag compared
  kTagMarks,  // kernels::unsettled_date_times, the targets' tags as a table
  kOwnLoop,   // any_target here, a state at a time
};

Selection selection_for(unsigned no_count_limit, size_t tag_count) {
  if (no_count_limit > kMaxNoCount) return Selection::kOwnLoop;
  if (tag_count <= kernels::kMaxTestedTags) return Selection::kFewTags;
  if (kernels::kernel_picks_unsettled(kernels::active_kernel())) return Selection::kTagMarks;
  return Selection::kOwnLoop;
}

// One thread's scratch and the scan of its batches.
class Scanner {
 public:
  Scanner(const RNGLib::Parameters& params, const SearchQuery& query, const walk::WalkPlan& plan,
          const TargetBits& targets)
      : params_(params),
        query_(query),
        plan_(plan),
        targets_(targets),
        values_(query.timer0_values.size()),
        pairs_only_(values_ == 2 && query.single_cap == 0 && query.no_count_limit <= kMaxNoCount),
        tags_(targets.tags()),
        selection_(selection_for(query.no_count_limit, tags_.size())),
        states_(values_ * kBatch),
        masks_(pairs_only_ ? kBatch : 0),
        picked_(pairs_only_ || selection_ == Selection::kOwnLoop
                    ? 0
                    : values_ * kBatch + kernels::kPickSlack),
        collector_(query.tids, query.entry_cap, query.single_cap) {
    if (selection_ == Selection::kTagMarks) other_tags_ = targets.other_tags();
  }

  Collector& collector() { return collector_; }

  // Hashes the `count` date-times of the plan from `position` on, all of the
  // day `day` with time words `words`, under every Timer0 value and key set,
  // and collects the entries.
  void scan(const DateTime& day, uint64_t position, const uint32_t* words, size_t count) {
    for (const KeyMask keys : query_.key_sets) {
      if (pairs_only_) {
        scan_pair(day, position, words, count, keys);
        continue;
      }
      hash_states(day, words, count, keys);
      if (selection_ == Selection::kOwnLoop) {
        look_one_by_one(position, count, keys);
      } else {
        look_at_picks(position, count, keys);
      }
    }
  }

 private:
  // The states of every Timer0 value, value j's at states_[j * count ..]:
  // two values at a time in the kernels' message pairs, an odd one alone.
  void hash_states(const DateTime& day, const uint32_t* words, size_t count, KeyMask keys) {
    size_t j = 0;
    for (; j + 1 < values_; j += 2) {
      kernels::pair_states(
          pair_messages(params_, day, query_.timer0_values[j], query_.timer0_values[j + 1], keys),
          words, count, &states_[j * count], &states_[(j + 1) * count]);
    }
    if (j < values_) {
      kernels::frequent_states(one_message(params_, day, query_.timer0_values[j], keys), words,
                               count, &states_[j * count]);
    }
  }

  // The kernels pick, among all values' states at once, those that may give
  // a target; the date-times picked under any value are collected once, in order.
  void look_at_picks(uint64_t position, size_t count, KeyMask keys) {
    const size_t states = values_ * count;
    const size_t picks =
        selection_ == Selection::kFewTags
            ? kernels::date_times_with_tags(states_.data(), states, query_.no_count_limit,
                                            tags_.data(), tags_.size(), picked_.data())
            : kernels::unsettled_date_times(states_.data(), states, query_.no_count_limit,
                                            other_tags_.data(), picked_.data());
    if (picks == 0) [[likely]]
      return;
    std::array<uint64_t, kBatch / 64> flagged{};
    for (size_t p = 0; p < picks; ++p) {
      const size_t i = picked_[p] % count;
      flagged[i / 64] |= uint64_t{1} << (i % 64);
    }
    for (size_t w = 0; w < flagged.size(); ++w) {
      for (uint64_t bits = flagged[w]; bits != 0; bits &= bits - 1) {
        collect(position, keys, w * 64 + static_cast<size_t>(std::countr_zero(bits)), count);
      }
    }
  }

  // A state at a time here, for No limits beyond the kernels' and tag sets
  // that the kernel in use tests no faster.
  void look_one_by_one(uint64_t position, size_t count, KeyMask keys) {
    const auto look = [&](auto&& any) {
      for (size_t i = 0; i < count; ++i) {
        uint64_t hit = 0;
        for (size_t j = 0; j < values_; ++j) hit |= any(states_[j * count + i]);
        if (hit != 0) [[unlikely]]
          collect(position, keys, i, count);
      }
    };
    if (query_.no_count_limit <= kMaxNoCount) {
      kernels::with_no_count_limit(query_.no_count_limit, [&]<unsigned kLimit>() {
        look([&](uint64_t s) { return any_target<kLimit>(s, targets_); });
      });
    } else {
      look([&](uint64_t s) { return any_target_up_to(s, query_.no_count_limit, targets_); });
    }
  }

  // Two Timer0 values and no single entries wanted: an entry needs the two
  // messages to agree, which the kernels' message pairs tell as they do for
  // the ID list, at the list's rate; only the rare matches are looked at.
  void scan_pair(const DateTime& day, uint64_t position, const uint32_t* words, size_t count,
                 KeyMask keys) {
    kernels::boot_match(
        pair_messages(params_, day, query_.timer0_values[0], query_.timer0_values[1], keys), words,
        count, query_.no_count_limit, masks_.data(), states_.data());
    for (size_t i = 0; i < count; ++i) {
      if (masks_[i] != 0) [[unlikely]]
        collect_pair(position + i, keys, states_[i], masks_[i]);
    }
  }

  // The entries of a date-time whose two messages agree at the No counts of `mask`.
  [[gnu::noinline]] void collect_pair(uint64_t position, KeyMask keys, uint64_t first,
                                      unsigned mask) {
    for (; mask != 0; mask &= mask - 1) {
      const unsigned n = static_cast<unsigned>(__builtin_ctz(mask));
      const uint64_t at_first = kJumps[n](first);
      const uint16_t tid = tid_of_state(at_first);
      if (!targets_.has(tid)) continue;
      SearchEntry entry;
      entry.when = plan_.at(position);
      entry.no_count = n;
      entry.keys = keys;
      entry.tid = tid;
      entry.holds = 0b11;
      entry.sids[0] = sid_of_state(at_first);
      // The second value's state is needed for its SID only: one boot seed.
      RNGLib::Parameters with_keys = params_;
      with_keys.key_input = key_word(keys);
      entry.sids[1] =
          sid_of_state(kJumps[n](boot_state(with_keys, query_.timer0_values[1], entry.when)));
      collector_.add(entry, false);
    }
  }

  // The entries of date-time `i` of the batch of `count` from `position`: for
  // each No count and each target a Timer0 value gives, the values that give
  // the same TID; reported once, from the first of them.
  [[gnu::noinline]] void collect(uint64_t position, KeyMask keys, size_t i, size_t count) {
    const unsigned min_holds = values_ >= 2 ? 2 : 1;
    for (unsigned n = 0; n <= query_.no_count_limit; ++n) {
      std::array<uint64_t, kMaxTimer0Values> at{};
      for (size_t j = 0; j < values_; ++j) at[j] = kJumps[n](states_[j * count + i]);
      for (size_t j = 0; j < values_; ++j) {
        const uint16_t tid = tid_of_state(at[j]);
        if (!targets_.has(tid)) continue;
        bool seen = false;
        for (size_t e = 0; e < j && !seen; ++e) seen = tid_of_state(at[e]) == tid;
        if (seen) continue;
        SearchEntry entry;
        entry.when = plan_.at(position + i);
        entry.no_count = n;
        entry.keys = keys;
        entry.tid = tid;
        for (size_t e = j; e < values_; ++e) {
          if (tid_of_state(at[e]) != tid) continue;
          entry.holds |= 1u << e;
          entry.sids[e] = sid_of_state(at[e]);
        }
        const bool single = entry.hold_count() < min_holds;
        if (!single || query_.single_cap != 0) collector_.add(entry, single);
      }
    }
  }

  const RNGLib::Parameters params_;
  const SearchQuery& query_;
  const walk::WalkPlan& plan_;
  const TargetBits& targets_;
  const size_t values_;
  const bool pairs_only_;  // see scan_pair()
  const std::vector<uint16_t> tags_;
  const Selection selection_;
  std::array<uint64_t, 65536 / 64> other_tags_{};  // for Selection::kTagMarks
  std::vector<uint64_t> states_;                   // per Timer0 value, a batch of states
  std::vector<uint16_t> masks_;                    // scan_pair()'s match masks
  std::vector<uint32_t> picked_;                   // look_at_picks()'s
  Collector collector_;
};

// The date-times of a query: its days, each with every hour and minute at
// the query's seconds.
walk::WalkPlan plan_of(const SearchQuery& query) {
  std::vector<DateTime> times;
  for (uint32_t h = 0; h < 24; ++h) {
    for (uint32_t m = 0; m < 60; ++m) {
      for (uint32_t s = query.lower_second; s <= query.upper_second && s < 60; ++s) {
        times.push_back({0, 0, 0, h, m, s});
      }
    }
  }
  return walk::WalkPlan(search_days(query), std::move(times));
}

// Scans positions [begin, end) of `plan` through the walk's batches; stops
// early when `stop` is set. Returns the date-times scanned.
uint64_t scan_positions(const walk::WalkPlan& plan, uint64_t begin, uint64_t end, Scanner& scanner,
                        const std::atomic<bool>* stop) {
  uint64_t scanned = 0;
  walk::for_each_batch(
      plan, begin, end,
      [&](const DateTime& day, uint64_t position, const uint32_t* words, size_t count) {
        if (stop != nullptr && stop->load(std::memory_order_relaxed)) return false;
        scanner.scan(day, position, words, count);
        scanned += count;
        return true;
      });
  return scanned;
}

}  // namespace

bool keeps_singles(const SearchQuery& query) {
  return query.single_cap != 0 && query.timer0_values.size() >= 2;
}

unsigned SearchEntry::hold_count() const { return static_cast<unsigned>(std::popcount(holds)); }

bool comes_before(const SearchEntry& a, const SearchEntry& b) {
  if (a.hold_count() != b.hold_count()) return a.hold_count() > b.hold_count();
  const int keys_a = std::popcount(a.keys);
  const int keys_b = std::popcount(b.keys);
  if (keys_a != keys_b) return keys_a < keys_b;
  if (a.no_count != b.no_count) return a.no_count < b.no_count;
  if (a.when != b.when) return earlier(a.when, b.when);
  return std::tie(a.keys, a.tid, a.holds) < std::tie(b.keys, b.tid, b.holds);
}

uint32_t calendar_days_in_month(uint32_t year, uint32_t month) {
  if (month == 2) return year % 4 == 0 ? 29 : 28;  // 2000 is a leap year, as every 4th to 2096
  static constexpr std::array<uint32_t, 13> kDays = {0,  31, 28, 31, 30, 31, 30,
                                                     31, 31, 30, 31, 30, 31};
  return month >= 1 && month <= 12 ? kDays[month] : 0;
}

DateTime add_seconds(DateTime when, int seconds) {
  for (; seconds > 0; --seconds) {
    if (++when.second < 60) continue;
    when.second = 0;
    if (++when.minute < 60) continue;
    when.minute = 0;
    if (++when.hour < 24) continue;
    when.hour = 0;
    if (++when.day <= calendar_days_in_month(when.year, when.month)) continue;
    when.day = 1;
    if (++when.month <= 12) continue;
    when.month = 1;
    ++when.year;
  }
  for (; seconds < 0; ++seconds) {
    if (when.second-- > 0) continue;
    when.second = 59;
    if (when.minute-- > 0) continue;
    when.minute = 59;
    if (when.hour-- > 0) continue;
    when.hour = 23;
    if (--when.day >= 1) continue;
    if (--when.month < 1) {
      when.month = 12;
      --when.year;
    }
    when.day = calendar_days_in_month(when.year, when.month);
  }
  return when;
}

std::vector<DateTime> search_days(const SearchQuery& query) {
  std::vector<DateTime> days;
  DateTime day{query.first_day.year, query.first_day.month, query.first_day.day, 0, 0, 0};
  const DateTime last{query.last_day.year, query.last_day.month, query.last_day.day, 0, 0, 0};
  // Day by day: the century is 36,525 of them, a walk second by second
  // billions of steps before the first hash.
  while (!earlier(last, day) && day.year <= 99) {
    days.push_back(day);
    if (++day.day <= calendar_days_in_month(day.year, day.month)) continue;
    day.day = 1;
    if (++day.month <= 12) continue;
    day.month = 1;
    ++day.year;
  }
  return days;
}

uint64_t search_messages(const SearchQuery& query) {
  const uint32_t seconds =
      query.upper_second >= query.lower_second ? query.upper_second - query.lower_second + 1 : 0;
  // In 64 bits where size_t has 32 (WebAssembly): the century's messages do not fit.
  return uint64_t{search_days(query).size()} * 24 * 60 * seconds * query.timer0_values.size() *
         query.key_sets.size();
}

uint16_t sid_of_state(uint64_t state) {
  return static_cast<uint16_t>(RNGLib::draw(state, 0xFFFFFFFFu) >> 16);
}

SearchResult run_search(const RNGLib::Parameters& params, const SearchQuery& asked,
                        const SearchRun& run) {
  SearchQuery query = asked;
  query.tids.clear();
  std::vector<bool> seen(65536);
  for (const uint16_t tid : asked.tids) {
    if (!seen[tid]) query.tids.push_back(tid);
    seen[tid] = true;
  }
  query.entry_cap = std::max<size_t>(1, query.entry_cap);
  const walk::WalkPlan plan = plan_of(query);
  const TargetBits targets(query.tids);
  const walk::ChunkPlan chunk_plan(plan.size(),
                                   run.threads != 0 ? run.threads : walk::usable_cpus(), 0);
  const uint64_t chunks = chunk_plan.chunk_count();
  const unsigned threads = chunk_plan.threads();
  const uint64_t per_date_time = query.timer0_values.size() * query.key_sets.size();
  std::vector<Scanner> scanners;
  scanners.reserve(threads);
  for (unsigned t = 0; t < threads; ++t) scanners.emplace_back(params, query, plan, targets);
  KeptEntries kept(query.tids, query.entry_cap, query.single_cap);
  for (Scanner& s : scanners) s.collector().keep_in(kept);

  std::atomic<uint64_t> next_chunk{0};
  std::atomic<uint64_t> date_times_done{0};
  // The calling thread, part 0, reports progress after its chunks, at most
  // every quarter second.
  auto reported = std::chrono::steady_clock::now();
  const auto walk_chunks = [&](unsigned part) {
    for (;;) {
      const uint64_t chunk = next_chunk.fetch_add(1, std::memory_order_relaxed);
      if (chunk >= chunks) break;
      const uint64_t begin = chunk_plan.begin(chunk);
      const uint64_t end = chunk_plan.end(chunk);
      const uint64_t done = scan_positions(plan, begin, end, scanners[part], run.stop);
      date_times_done.fetch_add(done, std::memory_order_relaxed);
      if (done < end - begin) break;
      const auto now = std::chrono::steady_clock::now();
      if (part == 0 && run.progress && now - reported >= std::chrono::milliseconds(250)) {
        reported = now;
        run.progress(date_times_done.load(std::memory_order_relaxed) * per_date_time);
      }
    }
  };
  walk::ArrivalGate gate;
  walk::run_parts(threads, run.start_thread, gate, walk_chunks);
  SearchResult result;
  result.messages_hashed = date_times_done.load() * per_date_time;
  result.stopped = result.messages_hashed < plan.size() * per_date_time;
  if (run.progress) run.progress(result.messages_hashed);
  for (Scanner& s : scanners) s.collector().flush();
  result.ids = kept.take();
  return result;
}

double measured_messages_per_second(const RNGLib::Parameters& params, const SearchQuery& asked,
                                    unsigned threads) {
  SearchQuery query = asked;
  query.first_day = query.last_day = {20, 1, 1, 0, 0, 0};
  query.lower_second = 0;
  query.upper_second = 59;
  // A few key sets tell the rate of all of them.
  if (query.key_sets.size() > 4) query.key_sets.resize(4);
  const walk::WalkPlan plan = plan_of(query);
  const TargetBits targets(query.tids);
  // Each part warms up on a batch of its own (the first picks the kernel:
  // best_kernel() times them), then all time the same work side by side, so
  // that what the host gives to all of them at once is what is measured.
  constexpr uint64_t kTimed = 4 * kBatch;
  std::vector<double> seconds(std::max(1u, threads), 0);
  KeptEntries kept(query.tids, query.entry_cap, query.single_cap);
  walk::ArrivalGate warm;
  const unsigned parts = walk::run_parts(std::max(1u, threads), {}, warm, [&](unsigned part) {
    Scanner scanner(params, query, plan, targets);
    scanner.collector().keep_in(kept);
    scan_positions(plan, 0, kBatch, scanner, nullptr);
    warm.arrive_and_wait();
    const auto start = std::chrono::steady_clock::now();
    scan_positions(plan, kBatch, kBatch + kTimed, scanner, nullptr);
    seconds[part] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  });
  // Parts that could not start kept their 0.
  const double slowest = *std::max_element(seconds.begin(), seconds.end());
  const double messages =
      static_cast<double>(kTimed * query.timer0_values.size() * query.key_sets.size() * parts);
  return slowest > 0 ? messages / slowest : 1e12;
}

}  // namespace tidlist::search
