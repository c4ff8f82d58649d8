#include "src/search/search_output.h"

#include <cstdio>

#include "src/text/texts.h"

namespace tidlist::search {

std::string iso_date_time(const RNGLib::DateTime& when) {
  return texts::format_text("%04u-%02u-%02uT%02u:%02u:%02u", 2000 + when.year, when.month, when.day,
                            when.hour, when.minute, when.second);
}

std::string timer0_hex(uint32_t timer0) { return texts::format_text("%x", timer0); }

std::string held_values(uint32_t holds, const std::vector<uint32_t>& values,
                        const std::string& separator) {
  std::string text;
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
      csv += texts::format_text("%u,%s,%u,%s,%s", e.tid, iso_date_time(e.when).c_str(), e.no_count,
                                e.keys == 0 ? "" : key_names(e.keys).c_str(),
                                held_values(e.holds, query.timer0_values, ";").c_str());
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

std::string quoted(const std::string& text) { return '"' + text + '"'; }

// One entry's object, on one line.
std::string entry_json(const SearchEntry& e, const std::vector<uint32_t>& values) {
  std::string json =
      texts::format_text("{\"tid\": %u, \"date_time\": \"%s\", \"no_count\": %u, \"keys\": [",
                         e.tid, iso_date_time(e.when).c_str(), e.no_count);
  const char* separator = "";
  for (unsigned key = 0; key < kKeyCount; ++key) {
    if ((e.keys >> key & 1) == 0) continue;
    json += separator + quoted(std::string(kKeyNames[key]));
    separator = ", ";
  }
  json += "], \"timer0_held\": [";
  separator = "";
  for (size_t j = 0; j < values.size(); ++j) {
    if ((e.holds >> j & 1) == 0) continue;
    json += separator + quoted(timer0_hex(values[j]));
    separator = ", ";
  }
  json += "], \"sids\": {";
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
  json += texts::format_text("],\n  \"messages_hashed\": %llu,\n  \"stopped\": %s,\n  \"ids\": [",
                             static_cast<unsigned long long>(result.messages_hashed),
                             result.stopped ? "true" : "false");
  for (size_t k = 0; k < result.ids.size(); ++k) {
    const IdEntries& id = result.ids[k];
    // Single entries are counted only when some are kept.
    const std::string singles =
        query.single_cap == 0 ? std::string("null") : std::to_string(id.singles_found);
    json += texts::format_text(
        "%s\n    {\"id\": %u, \"entries_found\": %llu, \"singles_found\": %s, \"entries\": [",
        k == 0 ? "" : ",", id.tid, static_cast<unsigned long long>(id.entries_found),
        singles.c_str());
    for (size_t e = 0; e < id.entries.size(); ++e) {
      json += (e == 0 ? "\n      " : ",\n      ") + entry_json(id.entries[e], query.timer0_values);
    }
    json += id.entries.empty() ? "]}" : "\n    ]}";
  }
  json += result.ids.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return json;
}

}  // namespace tidlist::search
