/*
 * Writes search results and miss diagnoses as CSV and JSON, each built by hand as one string in
 * memory. Both formats of a search take their dates and hex values from the same small formatters,
 * and both formats of a miss take their fields from explanation_fields, so the two stay in step.
 * Bit j of an entry's holds and its sids[j] belong to timer0_values[j], so a result must be
 * written with the query that produced it.
 */
#include "src/search/search_output.h"

#include <cstdio>

#include "src/text/texts.h"

namespace tidlist::search {

std::string iso_date_time(const RNGLib::DateTime& when) {
  // The year is stored as an offset from 2000, so 79 becomes 2079. Zero padding gives every field
  // a fixed width, which makes the texts sort in date order.
  return texts::format_text("%04u-%02u-%02uT%02u:%02u:%02u", 2000 + when.year, when.month, when.day,
                            when.hour, when.minute, when.second);
}

// This spelling also names the CSV's SID columns and the keys of the JSON's SID objects, so
// changing it changes what scripts look up.
std::string timer0_hex(uint32_t timer0) { return texts::format_text("%x", timer0); }

std::string held_values(uint32_t holds, const std::vector<uint32_t>& values,
                        const std::string& separator) {
  std::string text;
  // Values come out in the order of the list, not sorted. With three values, holds = 5 (binary
  // 101) gives the first and the third; holds = 0 gives an empty text.
  for (size_t j = 0; j < values.size(); ++j) {
    if ((holds >> j & 1) == 0) continue;
    if (!text.empty()) text += separator;
    text += timer0_hex(values[j]);
  }
  return text;
}

std::string search_csv(const SearchResult& result, const SearchQuery& query) {
  std::string csv = "tid,date_time,no_count,keys,timer0_held";
  for (const uint32_t t : query.timer0_values) csv += ",sid_" + timer0_hex(t);
  csv += '\n';
  for (const IdEntries& id : result.ids) {
    for (const SearchEntry& e : id.entries) {
      // The held values are joined by ';' because a comma would split them into further cells. The
      // temporary strings behind the c_str() pointers live until the whole statement ends, so they
      // outlast the call.
      csv += texts::format_text("%u,%s,%u,%s,%s", e.tid, iso_date_time(e.when).c_str(), e.no_count,
                                e.keys == 0 ? "" : key_names(e.keys).c_str(),
                                held_values(e.holds, query.timer0_values, ";").c_str());
      // Runs over the values in the header's order and writes the comma even where the SID is left
      // out, so every row has as many cells as the header. With two values and holds = 2, the row
      // ends in an empty cell and then the second SID.
      for (size_t j = 0; j < query.timer0_values.size(); ++j) {
        csv += ',';
        if (e.holds >> j & 1) csv += std::to_string(e.sids[j]);
      }
      csv += '\n';
    }
  }
  return csv;
}

namespace {

// Adds the quotes but escapes nothing, so the text must hold no quote, backslash or control
// character.
std::string quoted(const std::string& text) { return '"' + text + '"'; }

// The names of `keys` as a JSON array.
std::string keys_json(KeyMask keys) {
  std::string json = "[";
  // Stays empty until the first name is written, so skipped keys leave no stray comma whichever
  // key comes first.
  const char* separator = "";
  for (unsigned key = 0; key < kKeyCount; ++key) {
    if ((keys >> key & 1) == 0) continue;
    json += separator + quoted(std::string(kKeyNames[key]));
    separator = ", ";
  }
  return json + "]";
}

// One entry's object, on one line.
std::string entry_json(const SearchEntry& e, const std::vector<uint32_t>& values) {
  std::string json =
      texts::format_text("{\"tid\": %u, \"date_time\": \"%s\", \"no_count\": %u, \"keys\": ", e.tid,
                         iso_date_time(e.when).c_str(), e.no_count);
  json += keys_json(e.keys);
  json += ", \"timer0_held\": [";
  const char* separator = "";
  for (size_t j = 0; j < values.size(); ++j) {
    if ((e.holds >> j & 1) == 0) continue;
    json += separator + quoted(timer0_hex(values[j]));
    separator = ", ";
  }
  json += "], \"sids\": {";
  // The loop above may have left a comma here, which would open the object with a separator and
  // break the JSON.
  separator = "";
  for (size_t j = 0; j < values.size(); ++j) {
    if ((e.holds >> j & 1) == 0) continue;
    json += separator + quoted(timer0_hex(values[j])) + ": " + std::to_string(e.sids[j]);
    separator = ", ";
  }
  return json + "}}";
}

}  // namespace

std::string search_json(const SearchResult& result, const SearchQuery& query) {
  std::string json = "{\n  \"timer0_values\": [";
  for (size_t j = 0; j < query.timer0_values.size(); ++j) {
    json += (j == 0 ? "" : ", ") + quoted(timer0_hex(query.timer0_values[j]));
  }
  // The cast matches %llu on platforms where uint64_t is a different type, such as unsigned long.
  json += texts::format_text("],\n  \"messages_hashed\": %llu,\n  \"stopped\": %s,\n  \"ids\": [",
                             static_cast<unsigned long long>(result.messages_hashed),
                             result.stopped ? "true" : "false");
  for (size_t k = 0; k < result.ids.size(); ++k) {
    const IdEntries& id = result.ids[k];
    // Single entries are counted only when some are kept.
    const std::string singles =
        !keeps_singles(query) ? std::string("null") : std::to_string(id.singles_found);
    json += texts::format_text(
        "%s\n    {\"id\": %u, \"entries_found\": %llu, \"singles_found\": %s, \"entries\": [",
        k == 0 ? "" : ",", id.tid, static_cast<unsigned long long>(id.entries_found),
        singles.c_str());
    for (size_t e = 0; e < id.entries.size(); ++e) {
      json += (e == 0 ? "\n      " : ",\n      ") + entry_json(id.entries[e], query.timer0_values);
    }
    // With no entries the array closes on the line it opened on, as []; otherwise the bracket goes
    // on a line of its own.
    json += id.entries.empty() ? "]}" : "\n    ]}";
  }
  json += result.ids.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return json;
}

namespace {

// One combination's fields: the CSV's cells after the rank, or its JSON object.
std::string explanation_fields(const Explanation& e, uint32_t vcount, unsigned aimed_no_count,
                               bool json) {
  // Signed, so that one No answer too few comes out as -1.
  const int no_offset = static_cast<int>(e.no_count) - static_cast<int>(aimed_no_count);
  // Both formats consume the same nine arguments in the same order. A new field has to go into
  // both strings, the argument list and miss_csv's header together.
  const char* format = json ? "{\"date_time\": \"%s\", \"second_offset\": %d, \"no_count\": %u, "
                              "\"no_offset\": %d, \"timer0\": \"%x\", \"timer0_known\": %s, "
                              "\"vcount\": \"%x\", \"vcount_offset\": %d, \"sid\": %u}"
                            : "%s,%d,%u,%d,%x,%s,%x,%d,%u";
  return texts::format_text(format, iso_date_time(e.when).c_str(), e.second_offset, e.no_count,
                            no_offset, e.timer0, e.timer0_known ? "true" : "false",
                            vcount + static_cast<uint32_t>(e.vcount_offset), e.vcount_offset,
                            static_cast<unsigned>(e.sid));
}

}  // namespace

std::string miss_csv(const Diagnosis& diagnosis, const MissQuery& query, uint32_t vcount) {
  std::string csv =
      "rank,date_time,second_offset,no_count,no_offset,timer0,timer0_known,vcount,vcount_offset,"
      "sid\n";
  for (size_t k = 0; k < diagnosis.explanations.size(); ++k) {
    csv += std::to_string(k + 1) + ',' +
           explanation_fields(diagnosis.explanations[k], vcount, query.aimed_no_count, false) +
           '\n';
  }
  return csv;
}

std::string miss_json(const Diagnosis& diagnosis, const MissQuery& query, uint32_t vcount,
                      const CalibrationChange* change) {
  // The SID is passed as text so that null can take the place of a number. The chance figure is
  // rounded to four decimals, so 0.00004 is written as 0.0000.
  std::string json = texts::format_text(
      "{\n  \"aimed\": {\"date_time\": \"%s\", \"no_count\": %u, \"keys\": %s},\n"
      "  \"obtained\": {\"tid\": %u, \"sid\": %s},\n"
      "  \"spreads\": {\"seconds\": %u, \"timer0\": %u, \"vcount\": %u, \"no_count_max\": %u},\n"
      "  \"combinations\": %llu,\n  \"expected_by_chance\": %.4f,\n  \"explanations\": [",
      iso_date_time(query.aimed).c_str(), query.aimed_no_count, keys_json(query.keys).c_str(),
      query.obtained_tid, query.obtained_sid ? std::to_string(*query.obtained_sid).c_str() : "null",
      query.second_spread, query.timer0_spread, query.vcount_spread, kMaxSearchNoCount,
      static_cast<unsigned long long>(diagnosis.combinations), diagnosis.expected_by_chance);
  for (size_t k = 0; k < diagnosis.explanations.size(); ++k) {
    json += (k == 0 ? "\n    " : ",\n    ") +
            explanation_fields(diagnosis.explanations[k], vcount, query.aimed_no_count, true);
  }
  // The comma is needed in both cases because the calibration member always follows.
  json += diagnosis.explanations.empty() ? "],\n" : "\n  ],\n";
  // Returns before change is dereferenced below.
  if (change == nullptr) return json + "  \"calibration\": null\n}\n";
  return json +
         texts::format_text(
             "  \"calibration\": {\"old_lead_ms\": %d, \"lead_ms\": %d, \"misses\": %u}\n}\n",
             change->before.lead_ms, change->after.lead_ms, change->after.misses);
}

}  // namespace tidlist::search
