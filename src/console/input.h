// Readers of the dialogue's answers from one shared input stream.
//
// Every reader takes bytes from the same FILE (standard input by default)
// through terminal::read_input_byte() and puts back at most one with ungetc,
// so what one read leaves unread is what the next one sees. Each flushes
// standard output first so the prompt is visible while it waits.
//
// The readers read characters in the encoding the input is typed in
// (terminal::input_encoding() by default) and take the full-width digits,
// letters and space that a Japanese input method types as their half-width
// forms: "１２３", "ｃ７９" and "Ｙ" answer as 123, c79 and Y. A character of
// several bytes that a read leaves unread is put back as its half-width form,
// or as '?' when it is none of those but starts like one (ungetc puts back a
// single byte): the next read sees a character that is no answer either way.
// A lead byte that no trail byte follows is no character: it is dropped.
#ifndef TIDLIST_CONSOLE_INPUT_H_
#define TIDLIST_CONSOLE_INPUT_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "src/platform/terminal.h"

namespace tidlist::input {

enum class ReadStatus {
  kOk,          // a value was read
  kNotANumber,  // the next non-blank character does not start a number; it stays unread
  kEndOfInput,  // the stream ended (or failed) before anything could be read
};

// A number read from the stream. `value` saturates at 0xFFFFFFFF and
// `overflow` is set when the digits' value does not fit in 32 bits.
struct NumberRead {
  ReadStatus status = ReadStatus::kEndOfInput;
  uint32_t value = 0;
  bool overflow = false;

  bool ok() const { return status == ReadStatus::kOk; }
  // A value that was read and fits in 32 bits.
  bool fits() const { return ok() && !overflow; }
};

// The longest word that read_word() keeps; no answer is near it.
inline constexpr size_t kMaxWordBytes = 1024;

struct WordRead {
  ReadStatus status = ReadStatus::kEndOfInput;  // kOk or kEndOfInput
  std::string word;                             // empty when too_long
  // The word ran past kMaxWordBytes: it was read to its end and not kept, so
  // it answers nothing.
  bool too_long = false;
};

struct LineRead {
  ReadStatus status = ReadStatus::kEndOfInput;  // kOk or kEndOfInput
  // The line without its line end (LF, or CR LF); only its first
  // kMaxWordBytes bytes when it is longer.
  std::string line;
};

// Reads the rest of the current line and its line end. The end of input after
// some characters ends the line; at once, it is kEndOfInput. The line holds
// the half-width form of each full-width character (so "Ｙ" reads as "Y")
// and the bytes of every other.
LineRead read_line(std::FILE* in = stdin,
                   terminal::InputEncoding encoding = terminal::input_encoding());

// Reads a hexadecimal number like scanf "%X": skips white space including line
// ends, takes an optional 0x/0X prefix and hex digits of either case, and
// leaves the first other character unread. "0x" not followed by a hex digit
// reads as 0 with the 'x' consumed. Signs are not accepted.
NumberRead read_hex(std::FILE* in = stdin,
                    terminal::InputEncoding encoding = terminal::input_encoding());

// Reads an unsigned decimal number: skips white space, takes decimal digits,
// leaves the first other character unread. Signs are not accepted.
NumberRead read_unsigned(std::FILE* in = stdin,
                         terminal::InputEncoding encoding = terminal::input_encoding());

// Reads one word: skips white space, then takes a run of non-white-space
// characters; the white space that ends it stays unread. The word holds the
// half-width form of each full-width character and the bytes of every other.
// A run longer than kMaxWordBytes is read to its end but not kept (see
// WordRead::too_long).
WordRead read_word(std::FILE* in = stdin,
                   terminal::InputEncoding encoding = terminal::input_encoding());

// Consumes the rest of the current line, its line end included. Returns false
// when the stream ended before a line end.
bool discard_line(std::FILE* in = stdin);

// Skips blanks and tabs, full-width spaces too; true when the line ends there
// (a line end or the end of input, which stays unread), false before any
// other character, which stays unread too. For answers of several numbers on
// one line.
bool at_line_end(std::FILE* in = stdin,
                 terminal::InputEncoding encoding = terminal::input_encoding());

// True when the word just read ends here: white space (a full-width space
// too, which is put back as a blank) or the end of input comes next; it
// stays unread. For a number that must be a word of its own.
bool at_word_end(std::FILE* in = stdin,
                 terminal::InputEncoding encoding = terminal::input_encoding());

}  // namespace tidlist::input

#endif  // TIDLIST_CONSOLE_INPUT_H_
