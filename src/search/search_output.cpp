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
  for (const SearchEntry& e : result.entries) {
    csv += texts::format_text("%u,%s,%u,%s,%s", e.tid, iso_date_time(e.when).c_str(), e.no_count,
                              e.keys == 0 ? "" : key_names(e.keys).c_str(),
                              held_values(e.holds, query.timer0_values, ";").c_str());
    for (size_t j = 0; j < query.timer0_values.size(); ++j) {
      csv += ',';
      if (e.holds >> j & 1) csv += std::to_string(e.sids[j]);
    }
    csv += '\n';
  }
  return csv;
}

std::string search_json(const SearchResult& result, const SearchQuery& query) {
  const auto quoted = [](const std::string& text) { return '"' + text + '"'; };
  std::string json = "{\n  \"timer0_values\": [";
  for (size_t j = 0; j < query.timer0_values.size(); ++j) {
    json += (j == 0 ? "" : ", ") + quoted(timer0_hex(query.timer0_values[j]));
  }
  json += texts::format_text(
      "],\n  \"messages_hashed\": %llu,\n  \"stopped\": %s,\n  \"entries_found\": %llu,\n"
      "  \"singles_found\": %llu,\n  \"entries\": [",
      static_cast<unsigned long long>(result.messages_hashed), result.stopped ? "true" : "false",
      static_cast<unsigned long long>(result.entries_found),
      static_cast<unsigned long long>(result.singles_found));
  for (size_t k = 0; k < result.entries.size(); ++k) {
    const SearchEntry& e = result.entries[k];
    json += texts::format_text(
        "%s\n    {\"tid\": %u, \"date_time\": \"%s\", \"no_count\": %u, \"keys\": [",
        k == 0 ? "" : ",", e.tid, iso_date_time(e.when).c_str(), e.no_count);
    bool first = true;
    for (unsigned key = 0; key < kKeyCount; ++key) {
      if ((e.keys >> key & 1) == 0) continue;
      json += (first ? "" : ", ") + quoted(std::string(kKeyNames[key]));
      first = false;
    }
    json += "], \"timer0_held\": [";
    first = true;
    for (size_t j = 0; j < query.timer0_values.size(); ++j) {
      if ((e.holds >> j & 1) == 0) continue;
      json += (first ? "" : ", ") + quoted(timer0_hex(query.timer0_values[j]));
      first = false;
    }
    json += "], \"sids\": {";
    first = true;
    for (size_t j = 0; j < query.timer0_values.size(); ++j) {
      if ((e.holds >> j & 1) == 0) continue;
      json += (first ? "" : ", ") + quoted(timer0_hex(query.timer0_values[j])) + ": " +
              std::to_string(e.sids[j]);
      first = false;
    }
    json += "}}";
  }
  json += result.entries.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return json;
}

}  // namespace tidlist::search
