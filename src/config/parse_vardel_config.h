// Folder src/config: the configuration import. It uses platform (file
// access), text (character classes) and rnglib, and is used by console only.
//
// Reader of the Vardel tool's config.txt.
//
// The file is a list of whitespace-separated words known only by position. Six
// words are the old layout (one Timer0, always the first title); any other count
// is the new layout with two Timer0 values and a version word at word 7 that
// tells the first title ("3", "4", "5") from the second. A file that lacks a word
// its layout reads, or whose read word or MAC piece is not a hexadecimal number
// fitting 32 bits, is rejected as a whole. A UTF-8 byte-order mark at the start
// of the text (as Windows editors save it) is skipped, and a text longer than
// kMaxConfigBytes is rejected unread: real files are a few hundred bytes.
#ifndef TIDLIST_CONFIG_PARSE_VARDEL_CONFIG_H_
#define TIDLIST_CONFIG_PARSE_VARDEL_CONFIG_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidlist {

class ParseVardelConfig {
 public:
  // The longest config.txt that is read.
  static constexpr size_t kMaxConfigBytes = 64 * 1024;

  // Value fields, named after the boot parameter fields they fill.
  uint32_t vcount = 0;
  uint32_t timer0 = 0;
  uint32_t timer0_shifted = 0;
  uint32_t timer0_frequent = 0;
  uint32_t gxstat = 0;
  uint32_t frame = 0;
  std::array<uint32_t, 6> mac{};
  std::array<uint32_t, 5> nazo{};
  bool bw1_flag = false;
  bool old_vardel_flag = false;
  // The file's words in file order.
  std::vector<std::string> tokens;

  // Reads "config.txt" in the working directory as the stream overload reads
  // its text. A name that is missing, does not open or is not a regular file
  // (a directory, FIFO or device) gives false at once, with no words.
  bool load_config();

  // Reads the text of `in` (stopping a few KiB past kMaxConfigBytes), makes
  // its words the `tokens`, then parses them. Each call starts from no words
  // and both flags false. Returns true when the words form a complete,
  // well-formed configuration (see parse()); false, setting no value field,
  // otherwise, and when the text is longer than kMaxConfigBytes (no words are
  // kept) or the stream fails before its end.
  bool load_config(std::istream& in);

  // Interprets `tokens`. Clears both flags first; on success sets the value
  // fields and flags of the layout and returns true. Returns false, setting no
  // value field and leaving both flags false, when a word the layout reads is
  // missing or is not a 32-bit hexadecimal number, or the MAC text is malformed.
  // A version word other than "3", "4", "5" succeeds with bw1_flag false and
  // all nazo words 0.
  bool parse();

  // Sets `mac` from a text of hexadecimal pieces joined by '-' (empty pieces
  // dropped, pieces past the sixth ignored, no byte range check). Returns
  // false and leaves `mac` unchanged when fewer than six pieces are present or
  // one of the first six is not a 32-bit hexadecimal number.
  bool parse_mac_addr(const std::string& text);

  // The non-empty pieces of `text` between occurrences of `delimiter`, in order.
  static std::vector<std::string> split(const std::string& text, char delimiter);

  // Hexadecimal conversion read like "%x": an optional 0x/0X prefix, then hex
  // digits of either case up to the first other character ("1a2bzz" gives
  // 0x1A2B). Returns nullopt when the text does not begin with a hex digit
  // (after the prefix) or the value does not fit in 32 bits. A bare "0x" reads
  // as the number 0 followed by other text.
  static std::optional<uint32_t> parse_hex(std::string_view text);

  // parse_hex() with 0 for a text that does not convert.
  static uint32_t stohex(const std::string& text);

  bool is_bw1() const { return bw1_flag; }
  bool is_old_vardel() const { return old_vardel_flag; }

 private:
  using Mac = std::array<uint32_t, 6>;

  // The six bytes of a MAC text, or nullopt when it is malformed.
  static std::optional<Mac> read_mac(const std::string& text);

  // Makes the words of `text` (less a leading byte-order mark) the `tokens`
  // and parses them.
  bool load_text(std::string_view text);
  // Forgets the words and clears both flags, leaving the value fields.
  void reject();

  bool parse_old_layout();
  bool parse_new_layout();
};

}  // namespace tidlist

#endif  // TIDLIST_CONFIG_PARSE_VARDEL_CONFIG_H_
