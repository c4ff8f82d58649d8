// Character classes of the C locale, shared by the readers of typed answers
// and of config.txt so that both see words and hexadecimal numbers alike,
// whatever locale the console runs in.
#ifndef TIDLIST_TEXT_CHAR_CLASS_H_
#define TIDLIST_TEXT_CHAR_CLASS_H_

namespace tidlist {

// White space as the C locale's isspace() sees it. `c` is a character code
// or EOF.
constexpr bool is_blank(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Value of `c` as a hexadecimal digit of either case, or -1. `c` is a
// character code or EOF.
constexpr int hex_digit_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace tidlist

#endif  // TIDLIST_TEXT_CHAR_CLASS_H_
