// Feeds arbitrary bytes to the config.txt reader as the file's text and checks
// the reader against a plain model built on the C library's conversions: the
// words it keeps, the numbers it reads, when it accepts a file and what it
// stores then, that a rejected file leaves no value behind and that it names
// a problem exactly when it rejects.
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_require.h"
#include "rnglib/parameters.h"
#include "src/config/parse_vardel_config.h"

namespace {

using tidlist::ParseVardelConfig;

using tidlist::fuzz::require;

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The words of a text: runs of characters between blanks.
std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : text) {
    if (is_blank(c)) {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

// The whole text as a 32-bit hex number (an optional 0x prefix, then only
// digits), through strtoull.
std::optional<uint32_t> model_hex(const std::string& text) {
  if (text.empty() || !is_hex_digit(text[0])) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text.c_str(), &end, 16);
  // The digits must run to the end; strtoull stops at a NUL as at any other non-digit,
  // and reads "0x" without a digit after it as the number 0 and the text "x".
  if (end != text.c_str() + text.size()) return std::nullopt;
  if (errno == ERANGE || value > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(value);
}

// model_hex within a field's widest value.
std::optional<uint32_t> model_field(const std::string& text, uint32_t limit) {
  const std::optional<uint32_t> value = model_hex(text);
  if (!value || *value > limit) return std::nullopt;
  return value;
}

std::vector<std::string> model_split(const std::string& text, char delimiter) {
  std::vector<std::string> pieces;
  std::string piece;
  for (const char c : text) {
    if (c == delimiter) {
      if (!piece.empty()) pieces.push_back(piece);
      piece.clear();
    } else {
      piece += c;
    }
  }
  if (!piece.empty()) pieces.push_back(piece);
  return pieces;
}

std::optional<std::array<uint32_t, 6>> model_mac(const std::string& text) {
  const std::vector<std::string> pieces = model_split(text, '-');
  if (pieces.size() != 6) return std::nullopt;
  std::array<uint32_t, 6> mac{};
  for (size_t i = 0; i < mac.size(); ++i) {
    const std::optional<uint32_t> byte = model_field(pieces[i], 0xFF);
    if (!byte) return std::nullopt;
    mac[i] = *byte;
  }
  return mac;
}

// What a correct reader holds after a file of these words; nullopt when the
// file must be rejected.
std::optional<ParseVardelConfig> model_reader(const std::vector<std::string>& words) {
  ParseVardelConfig model;
  model.tokens = words;
  const bool old_layout = words.size() == 6;
  if (!old_layout && words.size() < 8) return std::nullopt;
  const std::optional<uint32_t> vcount = model_field(words[0], 0xFF);
  const std::optional<uint32_t> timer0 = model_field(words[1], 0xFFFF);
  // The old layout's GxStat, Frame and nazo base; the new one's frequent Timer0, GxStat and Frame.
  const std::optional<uint32_t> second = model_field(words[2], old_layout ? 0xFF : 0xFFFF);
  const std::optional<uint32_t> third = model_field(words[old_layout ? 3 : 4], 0xFF);
  const std::optional<uint32_t> fourth = model_field(words[5], old_layout ? UINT32_MAX : 0xFF);
  const std::optional<std::array<uint32_t, 6>> mac = model_mac(words[old_layout ? 4 : 6]);
  if (!vcount || !timer0 || !second || !third || !fourth || !mac) return std::nullopt;
  model.vcount = *vcount;
  model.timer0 = *timer0;
  model.timer0_shifted = *timer0;
  model.mac = *mac;
  if (old_layout) {
    model.timer0_frequent = *timer0;
    model.gxstat = *second;
    model.frame = *third;
    model.nazo = RNGLib::nazo_from_base(*fourth);
    model.bw1_flag = true;
    model.old_vardel_flag = true;
    return model;
  }
  model.timer0_frequent = *second;
  model.gxstat = *third;
  model.frame = *fourth;
  const std::string& version = words[7];
  if (version == "3" || version == "4") {
    model.nazo = RNGLib::nazo_from_base(version == "3" ? 0x2215F10 : 0x2215F30);
    model.bw1_flag = true;
  } else if (version == "5") {
    if (words.size() < 9) return std::nullopt;
    const std::optional<uint32_t> base = model_hex(words[8]);
    if (!base) return std::nullopt;
    model.nazo = RNGLib::nazo_from_base(*base);
    model.bw1_flag = true;
  }
  return model;
}

bool same_state(const ParseVardelConfig& a, const ParseVardelConfig& b) {
  return a.vcount == b.vcount && a.timer0 == b.timer0 && a.timer0_shifted == b.timer0_shifted &&
         a.timer0_frequent == b.timer0_frequent && a.gxstat == b.gxstat && a.frame == b.frame &&
         a.mac == b.mac && a.nazo == b.nazo && a.bw1_flag == b.bw1_flag &&
         a.old_vardel_flag == b.old_vardel_flag && a.tokens == b.tokens;
}

void check_conversions(const std::string& word) {
  const std::optional<uint32_t> value = ParseVardelConfig::parse_hex(word);
  require(value == model_hex(word), "parse_hex agrees with strtoull");
  require(ParseVardelConfig::stohex(word) == value.value_or(0), "stohex is parse_hex or 0");
  require(ParseVardelConfig::split(word, '-') == model_split(word, '-'),
          "split drops empty pieces");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::istringstream in(text);
  ParseVardelConfig reader;
  const bool loaded = reader.load_config(in);

  if (text.size() > ParseVardelConfig::kMaxConfigBytes) {
    require(!loaded && reader.tokens.empty(), "a text over the limit is rejected unread");
    return 0;
  }
  // A byte-order mark at the start is no part of the first word.
  const std::string byte_order_mark = "\xEF\xBB\xBF";
  const bool marked = text.compare(0, byte_order_mark.size(), byte_order_mark) == 0;
  const std::vector<std::string> words =
      words_of(marked ? text.substr(byte_order_mark.size()) : text);
  require(reader.tokens == words, "tokens are the file's words in order");
  for (const std::string& word : words) check_conversions(word);

  const std::optional<ParseVardelConfig> model = model_reader(words);
  require(loaded == model.has_value(), "accepted exactly the complete, well-formed files");
  require(loaded == (reader.problem.kind == tidlist::ConfigProblem::Kind::kNone),
          "a problem is named exactly for a rejected file");
  if (loaded) {
    require(same_state(reader, *model), "accepted file read as the model reads it");
    require(reader.is_old_vardel() == (words.size() == 6), "old layout is exactly six words");
    require(!reader.is_old_vardel() || reader.is_bw1(), "old layout is the first title");
    require(reader.timer0 == reader.timer0_shifted, "timer0 follows the drift Timer0");
    require(reader.is_bw1() || reader.nazo == std::array<uint32_t, 5>{},
            "second title leaves nazo 0");
  } else {
    ParseVardelConfig fresh;
    fresh.tokens = words;
    require(same_state(reader, fresh), "rejected file leaves the reader as created");
  }

  // Parsing the same words again gives the same reader.
  ParseVardelConfig again = reader;
  require(again.parse() == loaded, "parse is repeatable");
  require(same_state(again, reader), "parse again keeps the state");
  // So does loading the same text again into the same reader: no words pile up.
  std::istringstream second_in(text);
  require(again.load_config(second_in) == loaded, "a second load agrees with the first");
  require(same_state(again, reader), "a second load starts from no words");
  return 0;
}
