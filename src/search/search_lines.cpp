/*
 * Turns a search's result and the diagnosis of a miss into display text: the wording comes from
 * the templates in texts, the values from formatters shared with the script outputs.
 * each_found_line is the one walk over a result, and found_lines joins what it hands out, adding
 * no line ends. That walk needs each ID's entries in comes_before order, since several_count's
 * count doubles as the index of the first single entry. miss_lines ends with advice on the first
 * explanation alone.
 */
#include "src/search/search_lines.h"

#include <algorithm>

#include "src/results/result_line.h"
#include "src/search/search_output.h"
#include "src/text/texts.h"

namespace tidlist::search {
namespace {

// The most plausible explanation's advice, in the player's words.
std::string advice_lines(const Explanation& e, const RNGLib::Parameters& params,
                         unsigned aimed_no_count) {
  std::string out(texts::kMissAdviceOpening);
  const unsigned changes = changes_of(e, aimed_no_count);
  if (e.second_offset > 0) out += texts::advice_started_late(e.second_offset);
  if (e.second_offset < 0) out += texts::advice_started_early(-e.second_offset);
  // An unknown Timer0 value is itself a change, so zero changes implies a known one. No other
  // branch adds advice in that case; this one keeps it from being empty.
  if (!e.timer0_known) {
    out += texts::advice_timer0_unknown(e.timer0);
  } else if (changes == 0) {
    // The aimed entry did not hold under the value the console took.
    out += texts::advice_timer0_other(e.timer0);
  }
  // Subtracted as signed numbers: 8 answers against 9 aimed gives -1, where unsigned arithmetic
  // would wrap to a huge count.
  const int no_off = static_cast<int>(e.no_count) - static_cast<int>(aimed_no_count);
  if (no_off > 0) out += texts::advice_no_too_many(no_off);
  if (no_off < 0) out += texts::advice_no_too_few(-no_off);
  if (e.vcount_offset != 0) {
    out += texts::advice_vcount(params.vcount + static_cast<uint32_t>(e.vcount_offset));
  }
  if (changes >= 2) out += texts::kMissMaybeChance;
  return out;
}

}  // namespace

std::string announce_line(uint64_t messages, double rate) {
  return texts::search_announce(texts::grouped_digits(messages),
                                texts::duration_text(static_cast<double>(messages) / rate));
}

std::string progress_line(uint64_t done, uint64_t messages, double elapsed_seconds, double rate) {
  // Both divisions below need a non-zero divisor; an empty search counts as finished.
  if (messages == 0) return texts::search_progress(100, texts::duration_text(0));
  // The pace so far is extrapolated: 1000 of 4000 messages in 30 s leave 30 * 3000 / 1000 = 90 s.
  // With none done there is no pace yet, so the announced rate serves.
  const double left = done == 0 ? static_cast<double>(messages) / rate
                                : elapsed_seconds * static_cast<double>(messages - done) /
                                      static_cast<double>(done);
  return texts::search_progress(100.0 * static_cast<double>(done) / static_cast<double>(messages),
                                texts::duration_text(left));
}

std::string keys_text(KeyMask keys) {
  return keys == 0 ? std::string(texts::kKeysNone) : key_names(keys);
}

std::string sids_text(const SearchEntry& entry, const std::vector<uint32_t>& values) {
  std::string sids;
  for (size_t j = 0; j < values.size(); ++j) {
    if ((entry.holds >> j & 1) == 0) continue;
    if (!sids.empty()) sids += ' ';
    sids += timer0_hex(values[j]) + "=" + std::to_string(entry.sids[j]);
  }
  return sids;
}

size_t several_count(const IdEntries& id, size_t values) {
  // An entry of a one-value search can hold under one value at most, so a threshold of 2 would
  // class them all as single.
  const unsigned min_holds = values >= 2 ? 2 : 1;
  return static_cast<size_t>(
      std::count_if(id.entries.begin(), id.entries.end(),
                    [&](const SearchEntry& e) { return e.hold_count() >= min_holds; }));
}

void each_found_line(
    const SearchResult& result, const SearchQuery& query,
    const std::function<void(const std::string& line, const SearchEntry* entry)>& take) {
  const unsigned values = static_cast<unsigned>(query.timer0_values.size());
  for (const IdEntries& id : result.ids) {
    const size_t several = several_count(id, values);
    take(texts::find_id_header(id.tid, values, id.entries_found, several), nullptr);
    if (id.entries_found == 0) take(std::string(texts::kFindNoEntry), nullptr);
    for (size_t k = 0; k < id.entries.size(); ++k) {
      const SearchEntry& e = id.entries[k];
      // Reached at most once per ID, just before the first single entry: with 5 entries of which 3
      // are several, at k = 3, announcing 2 shown.
      if (k == several) {
        take(texts::find_singles_line(id.singles_found, id.entries.size() - several), nullptr);
      }
      take(texts::find_entry_line(result_line(e.when, e.no_count), keys_text(e.keys),
                                  held_values(e.holds, query.timer0_values, " "),
                                  sids_text(e, query.timer0_values)),
           &e);
    }
    // Without single entries the loop never meets k == several, so the count found is still
    // reported here, with 0 shown. This also covers an ID with no entries.
    if (keeps_singles(query) && several == id.entries.size()) {
      take(texts::find_singles_line(id.singles_found, 0), nullptr);
    }
  }
}

std::string found_lines(const SearchResult& result, const SearchQuery& query) {
  std::string out;
  each_found_line(result, query, [&](const std::string& line, const SearchEntry*) { out += line; });
  return out;
}

unsigned changes_of(const Explanation& e, unsigned aimed_no_count) {
  // Each kind counts once, whatever its size: 2 seconds late and 3 No answers too many make 2.
  return (e.second_offset != 0 ? 1u : 0u) + (e.timer0_known ? 0u : 1u) +
         (e.no_count != aimed_no_count ? 1u : 0u) + (e.vcount_offset != 0 ? 1u : 0u);
}

bool measures_lead(const Explanation& likely, unsigned aimed_no_count) {
  // The non-zero second offset already accounts for one change, so a total of 1 means that
  // everything else matched.
  return likely.second_offset != 0 && changes_of(likely, aimed_no_count) == 1;
}

std::string miss_lines(const MissQuery& query, const Diagnosis& diagnosis,
                       const RNGLib::Parameters& params) {
  std::string out =
      texts::miss_aimed(result_line(query.aimed, query.aimed_no_count), keys_text(query.keys));
  out += query.obtained_sid ? texts::miss_obtained_with_sid(query.obtained_tid, *query.obtained_sid)
                            : texts::miss_obtained(query.obtained_tid);
  out += texts::miss_tried(diagnosis.combinations, query.second_spread, query.timer0_spread,
                           query.vcount_spread, diagnosis.expected_by_chance);
  // Must return before the advice, which takes front() of the list.
  if (diagnosis.explanations.empty()) return out + std::string(texts::kMissNone);
  const size_t shown = std::min(kMissShown, diagnosis.explanations.size());
  out += texts::miss_found(diagnosis.explanations.size(), shown);
  for (size_t k = 0; k < shown; ++k) {
    const Explanation& e = diagnosis.explanations[k];
    out += texts::miss_combination(k + 1, result_line(e.when, e.no_count), e.timer0, e.timer0_known,
                                   params.vcount + static_cast<uint32_t>(e.vcount_offset), e.sid);
  }
  return out + advice_lines(diagnosis.explanations.front(), params, query.aimed_no_count);
}

}  // namespace tidlist::search
