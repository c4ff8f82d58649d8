// The parts of the multi-core walk through their own interfaces: the packed
// key and the shared slots, the chunk plan, and the ordered replay.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "src/boot/boot_state.h"
#include "src/walk/chunk_plan.h"
#include "src/walk/ordered_replay.h"
#include "src/walk/walk_slots.h"
#include "src/walk/walk_threads.h"
#include "tests/support/shown_progress.h"
#include "tests/support/spin_barrier.h"
#include "tests/support/stdout_capture.h"

namespace {

using tidlist::kTidCount;
using tidlist::test_support::capture_stdout;
using tidlist::test_support::SpinBarrier;
using tidlist::walk::BothKey;
using tidlist::walk::Candidate;
using tidlist::walk::ChunkPlan;
using tidlist::walk::FilledTids;
using tidlist::walk::kNoPosition;
using tidlist::walk::OrderedReplay;
using tidlist::walk::SettledTids;
using tidlist::walk::SmallestPerTid;

TEST(BothKeyTest, KeepsItsPartsAndOrdersByPositionThenNoCount) {
  const BothKey keys[] = {{0, 0}, {0, 9}, {1, 0}, {1, 15}, {52'560'000ull * 3, 3}, {1ull << 59, 7}};
  for (size_t i = 0; i < std::size(keys); ++i) {
    EXPECT_FALSE(keys[i].is_none());
    EXPECT_LT(keys[i], BothKey::none());
    if (i > 0) {
      EXPECT_LT(keys[i - 1], keys[i]) << i;
    }
  }
  EXPECT_EQ(keys[4].position(), 52'560'000ull * 3);
  EXPECT_EQ(keys[4].no_count(), 3u);
  EXPECT_EQ(keys[5].position(), 1ull << 59);
  EXPECT_EQ(keys[5].no_count(), 7u);
  EXPECT_TRUE(BothKey().is_none());
}

// Several threads offer the same TIDs values at the same moment: each slot
// ends at the smallest, whichever thread offered it and whatever it raced,
// and an offer says whether it lowered the slot. The threads meet before each
// stretch of TIDs, so that they offer to the same slots at once (the test runs
// alone, with the cores it needs; tests/CMakeLists.txt).
TEST(SmallestPerTidTest, KeepsTheSmallestOfferFromAnyThread) {
  constexpr unsigned kThreads = 4;
  constexpr uint64_t kOffers = 4;
  constexpr uint32_t kStretch = 1024;
  constexpr int kRounds = 4;
  for (int round = 0; round < kRounds; ++round) {
    SmallestPerTid<uint64_t> slots(kNoPosition);
    SpinBarrier barrier(kThreads);
    {
      std::vector<std::jthread> threads;
      for (unsigned t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
          for (uint32_t first = 0; first < kTidCount; first += kStretch) {
            barrier.arrive_and_wait();
            for (uint32_t tid = first; tid < first + kStretch; ++tid) {
              // Every thread lowers each slot step by step; which one offers
              // the smallest (0) turns with the TID.
              for (uint64_t k = 0; k < kOffers; ++k) {
                slots.lower(tid, kThreads * (kOffers - 1 - k) + (t + tid) % kThreads);
              }
            }
          }
        });
      }
    }
    for (uint32_t tid = 0; tid < kTidCount; ++tid) ASSERT_EQ(slots[tid], 0u) << tid << " " << round;
  }
  SmallestPerTid<uint64_t> slots(kNoPosition);
  EXPECT_TRUE(slots.lower(5, 5));
  EXPECT_FALSE(slots.lower(5, 5));
  EXPECT_FALSE(slots.lower(5, 6));
  EXPECT_TRUE(slots.lower(5, 4));
  EXPECT_EQ(slots[5], 4u);
}

// The walk's shared slots of first both-Timer0 keys as the threads fill
// them: a slot is lowered, then marked.
struct BothSlots {
  SmallestPerTid<BothKey> both{BothKey::none()};
  FilledTids filled;

  void offer(uint32_t tid, BothKey key) {
    if (both.lower(tid, key)) filled.mark(tid);
  }
};

// A state whose TID is `tid`: high half tid + 1, any low half.
uint64_t state_of(uint32_t tid) { return (uint64_t{tid} + 1) << 32 | 0x9E3779B9u; }

// Only a key from an earlier position settles a TID: one found first at a
// later position, as by a thread that walked a later chunk first, must not.
// As a walking thread asks: caught up with the slots at `position`, whether
// the TID of `state` is settled.
bool settled_before(SettledTids& settled, uint64_t state, uint64_t position) {
  settled.catch_up(position);
  return settled.known(state);
}

TEST(SettledTidsTest, OnlyAnEarlierPositionSettles) {
  BothSlots slots;
  SettledTids settled(slots.both, slots.filled);
  EXPECT_FALSE(settled_before(settled, state_of(7), 0));
  EXPECT_FALSE(settled_before(settled, state_of(7), 100));  // never found
  slots.offer(7, BothKey(500, 3));                          // found later on, by another thread
  EXPECT_FALSE(settled_before(settled, state_of(7), 200));
  EXPECT_FALSE(settled_before(settled, state_of(7),
                              500));  // at this very position, No count 3 may yet be beaten
  slots.offer(7, BothKey(150, 9));
  EXPECT_FALSE(settled_before(settled, state_of(7), 150));  // not before its own position
  EXPECT_TRUE(settled_before(settled, state_of(7), 151));
  EXPECT_TRUE(
      settled_before(settled, state_of(7) ^ 0xFFFF'0000'FFFF'FFFF, 1000));  // any state of TID 7
  EXPECT_FALSE(settled_before(settled, state_of(8), 1000));  // other TIDs are their own
  slots.offer(8, BothKey(999, 0));
  EXPECT_TRUE(settled_before(settled, state_of(8), 1000));
}

// A state with high half 0 has TID 0, like high half 1, though its low 16
// bits are those of TID 65535's high half: it is settled only with TID 0.
TEST(SettledTidsTest, HighHalfZeroCountsAsTidZero) {
  const uint64_t high_half_zero = 0x1234'5678;
  ASSERT_EQ(tidlist::tid_of_state(high_half_zero), 0);
  ASSERT_EQ(tidlist::tid_of_state(state_of(65535)), 65535);
  BothSlots slots;
  SettledTids settled(slots.both, slots.filled);
  slots.offer(65535, BothKey(10, 0));
  EXPECT_FALSE(settled_before(settled, high_half_zero, 20));
  slots.offer(0, BothKey(30, 0));
  EXPECT_FALSE(settled_before(settled, high_half_zero, 30));
  EXPECT_TRUE(settled_before(settled, state_of(0), 31));
  EXPECT_TRUE(settled_before(settled, high_half_zero, 31));
  EXPECT_TRUE(settled_before(settled, state_of(65535), 40));
}

// While other threads offer keys from later positions down to earlier ones,
// as threads that walked later chunks first do, whatever a thread is told is
// settled before a position holds for the final keys.
TEST(SettledTidsTest, WhatIsSettledHoldsForTheFinalKeys) {
  constexpr unsigned kOfferingThreads = 3;
  constexpr uint32_t kTids = 512;
  constexpr uint64_t kPositions = 1 << 20;
  constexpr uint64_t kRounds = 200;
  std::mt19937_64 random(7);
  std::vector<uint64_t> final_position(kTids);
  for (uint64_t& position : final_position) position = random() % kPositions;
  BothSlots slots;
  struct Told {
    uint32_t tid;
    uint64_t position;
  };
  std::vector<Told> told;
  {
    std::vector<std::jthread> threads;
    for (unsigned t = 0; t < kOfferingThreads; ++t) {
      threads.emplace_back([&, t] {
        for (uint64_t round = kRounds; round-- > 0;) {
          for (uint32_t tid = 0; tid < kTids; ++tid) {
            slots.offer(tid, BothKey(final_position[tid] + round * 1000 + t, t));
          }
        }
      });
    }
    threads.emplace_back([&] {
      SettledTids settled(slots.both, slots.filled);
      std::mt19937_64 asked(99);
      for (uint64_t position = 0; position < kPositions; position += 1 + asked() % 8) {
        const uint32_t tid = asked() % kTids;
        if (settled_before(settled, state_of(tid), position)) told.push_back({tid, position});
      }
    });
  }
  EXPECT_GT(told.size(), 1000u);
  for (const Told& t : told) {
    ASSERT_EQ(slots.both[t.tid], BothKey(final_position[t.tid], 0)) << t.tid;
    ASSERT_LT(final_position[t.tid], t.position) << t.tid;
  }
}

// The chunk sizes of a plan, first to last.
std::vector<uint64_t> sizes(const ChunkPlan& plan) {
  std::vector<uint64_t> result;
  for (uint64_t k = 0; k < plan.chunk_count(); ++k) result.push_back(plan.size(k));
  return result;
}

// The parts of a walk: the calling thread's, and those whose threads start.
TEST(RunPartsTest, LeavesOutThePartsWhoseThreadsCannotStart) {
  std::atomic<unsigned> starts{0};
  const tidlist::walk::ThreadStarter second_fails = [&](std::function<void()> body) {
    if (++starts == 2)
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    return std::jthread(std::move(body));
  };
  const tidlist::walk::ThreadStarter none_starts = [](std::function<void()>) {
    return std::jthread();
  };
  struct Case {
    const char* name;
    unsigned planned;
    const tidlist::walk::ThreadStarter* starter;
    std::vector<unsigned> parts;
  };
  const Case cases[] = {
      {"one_start_fails", 4, &second_fails, {0, 1, 3}},
      {"no_thread_starts", 3, &none_starts, {0}},
      {"the_calling_thread_alone", 1, &second_fails, {0}},
  };
  for (const Case& c : cases) {
    starts = 0;
    tidlist::walk::ArrivalGate gate;
    std::mutex mutex;
    std::vector<unsigned> parts;
    std::vector<unsigned> places;
    bool counts_agree = true;
    const std::thread::id caller = std::this_thread::get_id();
    bool part_0_on_the_caller = false;
    const unsigned ran = tidlist::walk::run_parts(c.planned, *c.starter, gate, [&](unsigned part) {
      const tidlist::walk::Share share = gate.arrive_and_wait();
      const std::lock_guard lock(mutex);
      parts.push_back(part);
      places.push_back(share.index);
      counts_agree &= share.count == c.parts.size();
      if (part == 0) part_0_on_the_caller = std::this_thread::get_id() == caller;
    });
    EXPECT_EQ(ran, c.parts.size()) << c.name;
    std::sort(parts.begin(), parts.end());
    std::sort(places.begin(), places.end());
    EXPECT_EQ(parts, c.parts) << c.name;
    std::vector<unsigned> every_place(c.parts.size());
    for (unsigned i = 0; i < every_place.size(); ++i) every_place[i] = i;
    EXPECT_EQ(places, every_place) << c.name;
    EXPECT_TRUE(counts_agree) << c.name;
    EXPECT_TRUE(part_0_on_the_caller) << c.name;
  }
}

TEST(ChunkPlanTest, SmallWalksAndFixedSizes) {
  struct Case {
    uint64_t date_times;
    unsigned threads;
    uint64_t chunk_size;
    std::vector<uint64_t> sizes;
    unsigned planned_threads;
  };
  const Case cases[] = {
      {0, 4, 0, {}, 1},                         // nothing to walk: one thread, no chunk
      {1000, 1, 300, {300, 300, 300, 100}, 1},  // fixed size, the last one takes the rest
      {1000, 8, 300, {300, 300, 300, 100}, 4},  // no more threads than chunks
      {1000, 0, 5000, {1000}, 1},               // 0 threads count as 1
      {5000, 3, 0, {2048, 2048, 904}, 3},       // the default begins with small chunks
      {10000, 8, 0, {2048, 2048, 2048, 2048, 1808}, 5},
  };
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.date_times) + " date-times, " +
                             std::to_string(c.threads) + " threads, size " +
                             std::to_string(c.chunk_size);
    const ChunkPlan plan(c.date_times, c.threads, c.chunk_size);
    EXPECT_EQ(plan.date_times(), c.date_times) << what;
    EXPECT_EQ(sizes(plan), c.sizes) << what;
    EXPECT_EQ(plan.threads(), c.planned_threads) << what;
    EXPECT_EQ(plan, ChunkPlan(c.date_times, c.threads, c.chunk_size)) << what;
  }
}

// The default layout of a long walk: small chunks first, then large ones, and
// towards the end chunks that shrink with what is left, so that no thread is
// handed much more than its share of the rest.
TEST(ChunkPlanTest, DefaultLayoutShrinksTowardsTheEnd) {
  const uint64_t century = 52'560'000;  // second 9 of every minute over a century
  for (unsigned threads : {1u, 2u, 15u, 64u}) {
    const ChunkPlan plan(century, threads, 0);
    const std::string what = std::to_string(threads) + " threads";
    ASSERT_GT(plan.chunk_count(), ChunkPlan::kSmallChunkCount) << what;
    EXPECT_EQ(plan.threads(), threads) << what;
    uint64_t covered = 0;
    for (uint64_t k = 0; k < plan.chunk_count(); ++k) {
      ASSERT_EQ(plan.begin(k), covered) << what << ", chunk " << k;
      ASSERT_GT(plan.size(k), 0u) << what << ", chunk " << k;
      covered = plan.end(k);
    }
    EXPECT_EQ(covered, century) << what;
    const std::vector<uint64_t> all = sizes(plan);
    const auto large = all.begin() + ChunkPlan::kSmallChunkCount;
    EXPECT_TRUE(std::all_of(all.begin(), large, [](uint64_t size) {
      return size == ChunkPlan::kSmallChunkSize;
    })) << what;
    EXPECT_EQ(*large, ChunkPlan::kLargeChunkSize) << what;
    EXPECT_TRUE(std::is_sorted(large, all.end(), std::greater<>())) << what;
    for (uint64_t k = ChunkPlan::kSmallChunkCount; k < plan.chunk_count(); ++k) {
      const uint64_t left = century - plan.begin(k);
      EXPECT_LE(plan.size(k), std::max(ChunkPlan::kSmallChunkSize, left / (2 * threads)))
          << what << ", chunk " << k;
    }
    EXPECT_LE(all.back(), ChunkPlan::kSmallChunkSize) << what;
  }
}

// The ordered replay of four chunks of ten date-times. TIDs are first found
// 10000 at each of positions 0 to 5 and the rest but one at position 7; the
// last one, when given, at position 12, in the second chunk. Every chunk also
// holds candidates that lowered a slot when offered but are not first finds.
class OrderedReplayTest : public ::testing::Test {
 protected:
  static constexpr uint64_t kFinish = 12;

  OrderedReplayTest() : chunks_(40, 2, 10), both_(BothKey::none()), lists_(4) {}

  void offer(uint64_t position, unsigned no_count, uint32_t tid) {
    const BothKey key(position, no_count);
    both_.lower(tid, key);
    lists_[position / 10].push_back({key, tid});
  }

  void offer_finds(bool with_last_tid) {
    for (uint32_t tid = 0; tid < kTidCount - 1; ++tid) offer(tid < 60000 ? tid / 10000 : 7, 0, tid);
    if (with_last_tid) {
      offer(kFinish, 2, kTidCount - 1);
      offer(kFinish, 3, kTidCount - 1);  // a later No count at the same date-time
    }
    offer(14, 0, 3);
    offer(25, 1, 7);
    offer(39, 0, 60001);
    // The order within a list is the order the offers happened to be made in.
    for (auto& list : lists_) std::reverse(list.begin(), list.end());
  }

  // The progress of the plain walk over the same first finds, and where it stops.
  std::string plain_progress(uint64_t& visited) {
    std::vector<uint32_t> finds(chunks_.date_times(), 0);
    for (uint32_t tid = 0; tid < kTidCount; ++tid) {
      if (!both_[tid].is_none()) ++finds[both_[tid].position()];
    }
    return capture_stdout([&] {
      tidlist::test_support::ShownProgress progress(chunks_.date_times());
      uint32_t found = 0;
      for (uint64_t position = 0; position < chunks_.date_times(); ++position) {
        found += finds[position];
        if (found == kTidCount) break;
        progress.sink().after_date_time(found);
      }
      visited = progress.visited();
    });
  }

  struct Replayed {
    std::string console;
    uint64_t visited;
    uint32_t found_count;
    uint64_t last_position;
  };

  Replayed replay_in_order(const std::vector<uint64_t>& order) {
    Replayed replayed{};
    replayed.console = capture_stdout([&] {
      tidlist::test_support::ShownProgress progress(chunks_.date_times());
      OrderedReplay replay(chunks_, both_, progress.sink());
      for (uint64_t chunk : order) replay.complete(chunk, lists_[chunk]);
      replayed.visited = progress.visited();
      replayed.found_count = replay.found_count();
      replayed.last_position = replay.last_position();
    });
    return replayed;
  }

  const ChunkPlan chunks_;
  SmallestPerTid<BothKey> both_;
  std::vector<std::vector<Candidate>> lists_;  // per chunk
};

const std::vector<uint64_t> kCompletionOrders[] = {
    {0, 1, 2, 3}, {3, 2, 1, 0}, {1, 3, 2, 0}, {2, 0, 3, 1}, {0, 2, 1, 3}};

// Chunks done after the early finish, before or after the finishing chunk
// was replayed, count neither finds nor visited date-times.
TEST_F(OrderedReplayTest, StopsAtTheEarlyFinishInAnyCompletionOrder) {
  offer_finds(true);
  uint64_t plain_visited = 0;
  const std::string plain = plain_progress(plain_visited);
  ASSERT_EQ(plain_visited, kFinish);
  ASSERT_FALSE(plain.empty());  // a line for each found count 10000 to 60000
  for (const auto& order : kCompletionOrders) {
    const Replayed replayed = replay_in_order(order);
    const std::string what = "order " + std::to_string(order[0]) + std::to_string(order[1]) +
                             std::to_string(order[2]) + std::to_string(order[3]);
    EXPECT_EQ(replayed.visited, kFinish) << what;
    EXPECT_EQ(replayed.found_count, kTidCount) << what;
    EXPECT_EQ(replayed.last_position, kFinish) << what;
    EXPECT_TRUE(replayed.console == plain) << what;
  }
}

TEST_F(OrderedReplayTest, WalksToTheEndWithoutAnEarlyFinish) {
  offer_finds(false);
  uint64_t plain_visited = 0;
  const std::string plain = plain_progress(plain_visited);
  ASSERT_EQ(plain_visited, chunks_.date_times());
  for (const auto& order : kCompletionOrders) {
    const Replayed replayed = replay_in_order(order);
    EXPECT_EQ(replayed.visited, chunks_.date_times());
    EXPECT_EQ(replayed.found_count, kTidCount - 1);
    EXPECT_EQ(replayed.last_position, kNoPosition);
    EXPECT_TRUE(replayed.console == plain);
  }
}

}  // namespace
