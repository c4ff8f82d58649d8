// Folder src/config: the configuration import. It uses platform (file
// access), text (character classes) and rnglib, and is used by console only.
//
// Reader of the Vardel tool's config.txt.
//
// The file is a list of whitespace-separated words known only by position. Six
// words are the old layout (one Timer0, always the first title); any other count
// is the new layout with two Timer0 values and a version word at word 7 that
// tells the first title ("3", "4", "5") from the second. A file that lacks a word
// its layout reads, or whose read word is not wholly a hexadecimal number within
// the field's width (rnglib/parameters.h), is rejected as a whole, and `problem`
// says why. A UTF-8 byte-order mark at the start of the text (as Windows editors
// save it) is skipped, and a text longer than kMaxConfigBytes is rejected
// unread: real files are a few hundred bytes.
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

// A value of config.txt, named by the boot parameter it fills.
enum class ConfigField {
  kVCount,
  kTimer0,  // the old layout's one Timer0
  kTimer0Drift,
  kTimer0Frequent,
  kGxStat,
  kFrame,
  kMac,
  kVersion,
  kNazoBase,
};

// Why the last load of a reader failed.
struct ConfigProblem {
  enum class Kind {
    kNone,          // no failure
    kMissing,       // no config.txt: the normal first run
    kNotRegular,    // a directory, FIFO, device or socket
    kOpenFailed,    // the open failed otherwise; `error` tells why
    kTooLarge,      // more than kMaxConfigBytes: `size` bytes (as far as read, for a stream)
    kReadFailed,    // the read broke off before the end
    kNoWords,       // the text holds no word at all
    kMissingValue,  // the words end before `field`
    kNotANumber,    // `field` is not wholly a hexadecimal number (a NUL or other character in it)
    kOutOfRange,    // `field` is above `limit`
    kMacPieces,     // the MAC text is not six pieces joined by '-'
  };
  Kind kind = Kind::kNone;
  ConfigField field = ConfigField::kVCount;
  unsigned mac_piece = 0;  // 1-6, the piece of a kMac field that is wrong; 0 otherwise
  uint32_t limit = 0;      // the field's widest value, for kOutOfRange
  uint64_t size = 0;       // for kTooLarge
  int error = 0;           // the errno value, for kOpenFailed

  friend bool operator==(const ConfigProblem&, const ConfigProblem&) = default;
};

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
  // Why the last load_config() or parse() gave false; kind kNone after a success.
  ConfigProblem problem;

  // Reads "config.txt" in the working directory as the stream overload reads
  // its text. A name that is missing, does not open or is not a regular file
  // (a directory, FIFO or device) gives false at once, with no words; so does
  // a file larger than kMaxConfigBytes. `problem` tells which.
  bool load_config();

  // Reads the text of `in` (stopping a few KiB past kMaxConfigBytes), makes
  // its words the `tokens`, then parses them. Each call starts from no words,
  // the two flags false and no problem. Returns true when the words form a
  // complete, well-formed configuration (see parse()); false, setting no value
  // field, otherwise, and when the text is longer than kMaxConfigBytes (no
  // words are kept) or the stream fails before its end.
  bool load_config(std::istream& in);

  // Interprets `tokens`. Clears the two flags and `problem` first; on success sets
  // the value fields and flags of the layout and returns true. Returns false,
  // setting no value field, leaving the two flags false and `problem` naming the
  // first bad field in word order, when a word the layout reads is missing, is
  // not wholly a hexadecimal number or is above its field's widest value, or
  // the MAC text is malformed. A version word other than "3", "4", "5"
  // succeeds with bw1_flag false and all nazo words 0.
  bool parse();

  // Sets `mac` from a text of exactly six hexadecimal pieces of 0-FF joined by
  // '-' (empty pieces dropped). Returns false and leaves `mac` unchanged
  // otherwise.
  bool parse_mac_addr(const std::string& text);

  // The non-empty pieces of `text` between occurrences of `delimiter`, in order.
  static std::vector<std::string> split(const std::string& text, char delimiter);

  // A whole text as a hexadecimal number: an optional 0x/0X prefix, then hex
  // digits of either case and nothing else. Returns nullopt when there is no
  // digit, another character is in the text (a NUL, a sign, a blank, "zz" after
  // the digits) or the value does not fit in 32 bits.
  static std::optional<uint32_t> parse_hex(std::string_view text);

  // parse_hex() with 0 for a text that does not convert.
  static uint32_t stohex(const std::string& text);

  bool is_bw1() const { return bw1_flag; }
  bool is_old_vardel() const { return old_vardel_flag; }
  // Whether the file gives the console one Timer0 value (the old layout, or
  // two equal ones): the creation dialogue then has both typed again.
  bool has_one_timer0() const { return is_old_vardel() || timer0_shifted == timer0_frequent; }

 private:
  using Mac = std::array<uint32_t, 6>;

  // The six bytes of a MAC text, or nullopt when it is malformed, with
  // `problem` (whose field is kMac) saying how.
  static std::optional<Mac> read_mac(const std::string& text, ConfigProblem& problem);

  // Word `index` as the value of `field`, at most `limit`; nullopt, with
  // `problem` set, when it is missing or is no such value.
  std::optional<uint32_t> read_value(size_t index, ConfigField field, uint32_t limit);

  // Makes the words of `text` (less a leading byte-order mark) the `tokens`
  // and parses them.
  bool load_text(std::string_view text);
  // Forgets the words and clears the two flags, leaving the value fields;
  // `problem` becomes `why`. Returns false.
  bool reject(const ConfigProblem& why);

  // Where a layout keeps the console's values, by word number.
  struct ValueWords {
    size_t vcount;
    size_t timer0_shifted;
    ConfigField timer0_shifted_field;
    size_t timer0_frequent;
    ConfigField timer0_frequent_field;
    size_t gxstat;
    size_t frame;
    size_t mac;
  };
  // The console's values as a layout gives them.
  struct ConsoleValues {
    uint32_t vcount;
    uint32_t timer0_shifted;
    uint32_t timer0_frequent;
    uint32_t gxstat;
    uint32_t frame;
    Mac mac;
  };
  // Reads the values at `words` in the order of the words; nullopt, with
  // `problem` set for the first that is missing or no such value.
  std::optional<ConsoleValues> read_console_values(const ValueWords& words);
  // Makes `values` the value fields (`timer0` is the drift Timer0).
  void take_console_values(const ConsoleValues& values);

  bool parse_old_layout();
  bool parse_new_layout();
};

// The line that says why config.txt could not be read, as CP932 text with its
// line end; empty when there is no problem or the file is missing (the normal
// first run, which needs no word).
std::string config_problem_text(const ConfigProblem& problem);

}  // namespace tidlist

#endif  // TIDLIST_CONFIG_PARSE_VARDEL_CONFIG_H_
