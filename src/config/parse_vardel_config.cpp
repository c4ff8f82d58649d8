#include "src/config/parse_vardel_config.h"

#include <istream>

#include "rnglib/parameters.h"
#include "src/platform/file_access.h"
#include "src/text/char_class.h"

namespace tidlist {
namespace {

constexpr char kConfigFileName[] = "config.txt";
constexpr char kMacDelimiter = '-';

// Word counts of the two layouts: the old one is exactly six words; the new one
// reads up to the version word, and one word more for version "5".
constexpr size_t kOldLayoutWords = 6;
constexpr size_t kNewLayoutMinWords = 8;
constexpr size_t kNewLayoutWithBaseWords = 9;

// Base values of the built-in nazo sets of versions "3" and "4".
constexpr uint32_t kVersion3NazoBase = 0x2215F10;
constexpr uint32_t kVersion4NazoBase = 0x2215F30;

// The UTF-8 form of U+FEFF, which Windows editors put before the text.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool is_hex_digit(char c) { return hex_digit_value(static_cast<unsigned char>(c)) >= 0; }

}  // namespace

bool ParseVardelConfig::load_config() {
  const RegularFile file(kConfigFileName);
  if (!file.is_open()) {
    reject();
    return false;
  }
  const std::optional<std::string> text = file.read_all(kMaxConfigBytes);
  if (!text) {
    reject();
    return false;
  }
  return load_text(*text);
}

bool ParseVardelConfig::load_config(std::istream& in) {
  std::string text;
  char chunk[4096];
  do {
    in.read(chunk, sizeof chunk);
    text.append(chunk, static_cast<size_t>(in.gcount()));
  } while (in && text.size() <= kMaxConfigBytes);
  // A read error is not the end of the file: the words seen may be incomplete.
  if (in.bad() || text.size() > kMaxConfigBytes) {
    reject();
    return false;
  }
  return load_text(text);
}

bool ParseVardelConfig::load_text(std::string_view text) {
  tokens.clear();
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  size_t start = 0;
  while (start < text.size()) {
    if (is_blank(static_cast<unsigned char>(text[start]))) {
      ++start;
      continue;
    }
    size_t end = start;
    while (end < text.size() && !is_blank(static_cast<unsigned char>(text[end]))) ++end;
    tokens.emplace_back(text.substr(start, end - start));
    start = end;
  }
  return parse();
}

void ParseVardelConfig::reject() {
  tokens.clear();
  bw1_flag = false;
  old_vardel_flag = false;
}

bool ParseVardelConfig::parse() {
  bw1_flag = false;
  old_vardel_flag = false;
  if (tokens.size() == kOldLayoutWords) return parse_old_layout();
  return parse_new_layout();
}

bool ParseVardelConfig::parse_old_layout() {
  const std::optional<uint32_t> vcount_word = parse_hex(tokens[0]);
  const std::optional<uint32_t> timer0_word = parse_hex(tokens[1]);
  const std::optional<uint32_t> gxstat_word = parse_hex(tokens[2]);
  const std::optional<uint32_t> frame_word = parse_hex(tokens[3]);
  const std::optional<Mac> mac_word = read_mac(tokens[4]);
  const std::optional<uint32_t> nazo_base_word = parse_hex(tokens[5]);
  if (!vcount_word || !timer0_word || !gxstat_word || !frame_word || !mac_word || !nazo_base_word) {
    return false;
  }
  vcount = *vcount_word;
  timer0 = *timer0_word;
  timer0_shifted = *timer0_word;
  timer0_frequent = *timer0_word;
  gxstat = *gxstat_word;
  frame = *frame_word;
  mac = *mac_word;
  nazo = RNGLib::nazo_from_base(*nazo_base_word);
  bw1_flag = true;
  old_vardel_flag = true;
  return true;
}

bool ParseVardelConfig::parse_new_layout() {
  if (tokens.size() < kNewLayoutMinWords) return false;
  const std::optional<uint32_t> vcount_word = parse_hex(tokens[0]);
  const std::optional<uint32_t> timer0_shifted_word = parse_hex(tokens[1]);
  const std::optional<uint32_t> timer0_frequent_word = parse_hex(tokens[2]);
  // Word 3 is not read.
  const std::optional<uint32_t> gxstat_word = parse_hex(tokens[4]);
  const std::optional<uint32_t> frame_word = parse_hex(tokens[5]);
  const std::optional<Mac> mac_word = read_mac(tokens[6]);
  if (!vcount_word || !timer0_shifted_word || !timer0_frequent_word || !gxstat_word ||
      !frame_word || !mac_word) {
    return false;
  }

  // The version word is compared as a whole text; any other marks the second title.
  const std::string& version = tokens[7];
  std::array<uint32_t, 5> new_nazo{};
  bool first_title = true;
  if (version == "3") {
    new_nazo = RNGLib::nazo_from_base(kVersion3NazoBase);
  } else if (version == "4") {
    new_nazo = RNGLib::nazo_from_base(kVersion4NazoBase);
  } else if (version == "5") {
    if (tokens.size() < kNewLayoutWithBaseWords) return false;
    const std::optional<uint32_t> nazo_base_word = parse_hex(tokens[8]);
    if (!nazo_base_word) return false;
    new_nazo = RNGLib::nazo_from_base(*nazo_base_word);
  } else {
    first_title = false;
  }

  vcount = *vcount_word;
  timer0_shifted = *timer0_shifted_word;
  timer0 = *timer0_shifted_word;
  timer0_frequent = *timer0_frequent_word;
  gxstat = *gxstat_word;
  frame = *frame_word;
  mac = *mac_word;
  nazo = new_nazo;
  bw1_flag = first_title;
  return true;
}

std::optional<ParseVardelConfig::Mac> ParseVardelConfig::read_mac(const std::string& text) {
  const std::vector<std::string> pieces = split(text, kMacDelimiter);
  Mac bytes{};
  if (pieces.size() < bytes.size()) return std::nullopt;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const std::optional<uint32_t> byte = parse_hex(pieces[i]);
    if (!byte) return std::nullopt;
    bytes[i] = *byte;
  }
  return bytes;
}

bool ParseVardelConfig::parse_mac_addr(const std::string& text) {
  const std::optional<Mac> bytes = read_mac(text);
  if (!bytes) return false;
  mac = *bytes;
  return true;
}

std::vector<std::string> ParseVardelConfig::split(const std::string& text, char delimiter) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(delimiter, start);
    if (end == std::string::npos) end = text.size();
    if (end > start) pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

std::optional<uint32_t> ParseVardelConfig::parse_hex(std::string_view text) {
  // The prefix counts only when a hex digit follows it; otherwise "0x" reads as 0.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') &&
      is_hex_digit(text[2])) {
    text.remove_prefix(2);
  }
  if (text.empty() || !is_hex_digit(text[0])) return std::nullopt;
  uint32_t value = 0;
  for (const char c : text) {
    const int digit = hex_digit_value(static_cast<unsigned char>(c));
    if (digit < 0) break;
    if (value > (UINT32_MAX >> 4)) return std::nullopt;
    value = (value << 4) | static_cast<uint32_t>(digit);
  }
  return value;
}

uint32_t ParseVardelConfig::stohex(const std::string& text) { return parse_hex(text).value_or(0); }

}  // namespace tidlist
