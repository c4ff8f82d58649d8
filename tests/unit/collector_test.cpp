#include "src/search/collector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "src/search/keys.h"
#include "src/search/search.h"

namespace tidlist::search {
namespace {

struct Added {
  SearchEntry entry;
  bool single = false;
};

// Entries for `ids` targets, every one distinct in the order: spread over
// days, No counts, keys and Timer0 values held (one value alone for single
// ones), with many more single entries than others, as a search finds them.
std::vector<Added> made_entries(const std::vector<uint16_t>& tids, size_t count) {
  std::mt19937 random(28);
  std::vector<Added> made;
  for (size_t i = 0; i < count; ++i) {
    Added a;
    a.single = random() % 8 != 0;
    SearchEntry& e = a.entry;
    e.tid = tids[random() % tids.size()];
    // The index keeps them apart: its seconds, minutes, hours and days.
    e.when = {static_cast<uint32_t>(i / (60 * 60 * 24 * 28) % 100),
              2,
              static_cast<uint32_t>(i / (60 * 60 * 24) % 28 + 1),
              static_cast<uint32_t>(i / (60 * 60) % 24),
              static_cast<uint32_t>(i / 60 % 60),
              static_cast<uint32_t>(i % 60)};
    e.no_count = random() % 10;
    e.keys = static_cast<KeyMask>(random() % 4);
    e.holds = a.single ? 1u << (random() % 4) : 0b11u << (random() % 3);
    for (unsigned j = 0; j < 4; ++j) e.sids[j] = static_cast<uint16_t>(random());
    made.push_back(a);
  }
  return made;
}

// What the caps keep, by a plain sort of everything.
std::vector<IdEntries> expected_of(const std::vector<uint16_t>& tids,
                                   const std::vector<Added>& added, size_t entry_cap,
                                   size_t single_cap) {
  std::vector<std::vector<SearchEntry>> several_of(65536), singles_of(65536);
  for (const Added& a : added) (a.single ? singles_of : several_of)[a.entry.tid].push_back(a.entry);
  std::vector<IdEntries> ids;
  for (const uint16_t tid : tids) {
    IdEntries id;
    id.tid = tid;
    std::vector<SearchEntry>& several = several_of[tid];
    std::vector<SearchEntry>& singles = singles_of[tid];
    id.entries_found = several.size();
    id.singles_found = singles.size();
    std::sort(several.begin(), several.end(), comes_before);
    std::sort(singles.begin(), singles.end(), comes_before);
    several.resize(std::min(several.size(), entry_cap));
    singles.resize(std::min(singles.size(), single_cap));
    id.entries = several;
    id.entries.insert(id.entries.end(), singles.begin(), singles.end());
    ids.push_back(id);
  }
  return ids;
}

// What `threads` threads keep of `added` together, each adding its
// interleaved share (as chunks fall to threads) through a collector of its
// own; the store holds no more than the caps meanwhile.
std::vector<IdEntries> kept_by_threads(const std::vector<uint16_t>& tids,
                                       const std::vector<Added>& added, size_t entry_cap,
                                       size_t single_cap, unsigned threads) {
  KeptEntries kept(tids, entry_cap, single_cap);
  std::vector<Collector> collectors;
  for (unsigned t = 0; t < threads; ++t) {
    collectors.emplace_back(tids, entry_cap, single_cap);
    collectors.back().keep_in(kept);
  }
  {
    std::vector<std::jthread> running;
    for (unsigned t = 0; t < threads; ++t) {
      running.emplace_back([&, t] {
        for (size_t i = t; i < added.size(); i += threads) {
          if (!added[i].single || single_cap != 0)
            collectors[t].add(added[i].entry, added[i].single);
        }
      });
    }
  }
  for (Collector& c : collectors) c.flush();
  EXPECT_LE(kept.entries_held(), tids.size() * (entry_cap + single_cap));
  return kept.take();
}

// Threads that each add their share through a collector of their own keep,
// together, the first entries of each ID in order, cut to the caps, and
// count all of them; the store holds no more than the caps meanwhile.
TEST(CollectorTest, ThreadsKeepTheFirstInOrderWithinTheCaps) {
  std::vector<uint16_t> tids;
  for (uint32_t tid = 0; tid < 65536; tid += 29) tids.push_back(static_cast<uint16_t>(tid));
  const std::vector<Added> added = made_entries(tids, 400000);
  for (const auto& [entry_cap, single_cap, threads] : {std::tuple{size_t{3}, size_t{0}, 1u},
                                                       {size_t{2}, size_t{5}, 6u},
                                                       {size_t{1}, size_t{400}, 4u}}) {
    SCOPED_TRACE(testing::Message() << entry_cap << " " << single_cap << " " << threads);
    const std::vector<IdEntries> found =
        kept_by_threads(tids, added, entry_cap, single_cap, threads);
    const std::vector<IdEntries> expected = expected_of(tids, added, entry_cap, single_cap);
    ASSERT_EQ(found.size(), expected.size());
    for (size_t k = 0; k < found.size(); ++k) {
      ASSERT_EQ(found[k].tid, expected[k].tid);
      EXPECT_EQ(found[k].entries_found, expected[k].entries_found) << found[k].tid;
      EXPECT_EQ(found[k].singles_found, single_cap == 0 ? 0 : expected[k].singles_found);
      ASSERT_EQ(found[k].entries.size(), expected[k].entries.size()) << found[k].tid;
      for (size_t i = 0; i < found[k].entries.size(); ++i) {
        const SearchEntry& a = found[k].entries[i];
        const SearchEntry& b = expected[k].entries[i];
        EXPECT_TRUE(a.when == b.when && a.no_count == b.no_count && a.keys == b.keys &&
                    a.holds == b.holds && a.sids == b.sids)
            << found[k].tid << " " << i;
      }
    }
  }
}

// Entries alike in all the order key holds (the same date-time, No count,
// count of keys and of Timer0 values) are still kept by the rest of the
// order, however the threads interleave them and wherever the caps cut.
TEST(CollectorTest, EntriesOfOneKeyAreKeptByTheirTieBreaks) {
  const std::vector<uint16_t> tids = {700};
  std::vector<Added> added;
  for (uint32_t second = 0; second < 6; ++second) {
    for (unsigned key = 0; key < kKeyCount; ++key) {
      for (const uint32_t holds : {0b1100u, 0b0011u, 0b1010u, 0b0101u, 0b0001u, 0b1000u}) {
        Added a;
        a.entry.tid = 700;
        a.entry.when = {30, 6, 15, 12, 0, 59 - second};
        a.entry.no_count = 2;
        a.entry.keys = static_cast<KeyMask>(1u << (kKeyCount - 1 - key));
        a.entry.holds = holds;
        a.single = std::popcount(holds) == 1;
        a.entry.sids[0] = static_cast<uint16_t>(added.size());
        added.push_back(a);
      }
    }
  }
  for (const auto& [entry_cap, single_cap, threads] : {std::tuple{size_t{7}, size_t{5}, 1u},
                                                       {size_t{13}, size_t{30}, 4u},
                                                       {size_t{50}, size_t{1}, 3u}}) {
    SCOPED_TRACE(testing::Message() << entry_cap << " " << single_cap << " " << threads);
    const std::vector<IdEntries> found =
        kept_by_threads(tids, added, entry_cap, single_cap, threads);
    const std::vector<IdEntries> expected = expected_of(tids, added, entry_cap, single_cap);
    ASSERT_EQ(found.size(), 1u);
    ASSERT_EQ(found[0].entries.size(), expected[0].entries.size());
    for (size_t i = 0; i < found[0].entries.size(); ++i) {
      EXPECT_EQ(found[0].entries[i].sids[0], expected[0].entries[i].sids[0]) << i;
    }
  }
}

// A target given twice has one place, as the search's result has one
// entry list per distinct ID.
TEST(CollectorTest, ATargetGivenTwiceHasOnePlace) {
  const std::vector<uint16_t> tids = {9, 9, 65535};
  const std::vector<Added> added = made_entries({9, 65535}, 5000);
  KeptEntries kept(tids, 4, 4);
  Collector collector(tids, 4, 4);
  collector.keep_in(kept);
  for (const Added& a : added) collector.add(a.entry, a.single);
  collector.flush();
  const std::vector<IdEntries> found = kept.take();
  const std::vector<IdEntries> expected = expected_of({9, 65535}, added, 4, 4);
  ASSERT_EQ(found.size(), 2u);
  for (size_t k = 0; k < 2; ++k) {
    EXPECT_EQ(found[k].tid, expected[k].tid);
    EXPECT_EQ(found[k].entries_found, expected[k].entries_found);
    EXPECT_EQ(found[k].singles_found, expected[k].singles_found);
    ASSERT_EQ(found[k].entries.size(), 8u);
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(found[k].entries[i].when, expected[k].entries[i].when);
  }
}

}  // namespace
}  // namespace tidlist::search
