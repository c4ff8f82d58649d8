// Character classes of the C locale, shared by the readers of typed answers
// and of config.txt so that each sees words and hexadecimal numbers alike,
// whatever locale the console runs in; the bytes of CP932's two-byte
// characters, for the readers and the terminal's conversion; and the
// full-width digits, letters and space that a Japanese input method types,
// which the readers of typed answers take as their half-width forms.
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

// CP932: the bytes that start a two-byte character, and those that may end one.
constexpr bool is_cp932_lead_byte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}
constexpr bool is_cp932_trail_byte(unsigned char byte) {
  return byte >= 0x40 && byte <= 0xFC && byte != 0x7F;
}

// The half-width character that a full-width digit (０-９), Latin letter
// (Ａ-Ｚ, ａ-ｚ) or the ideographic space (U+3000) stands for, from the bytes of
// one character in each encoding; -1 for any other character.
constexpr int half_width_of_cp932(unsigned char lead, unsigned char trail) {
  if (lead == 0x81) return trail == 0x40 ? ' ' : -1;
  if (lead != 0x82) return -1;
  if (trail >= 0x4F && trail <= 0x58) return '0' + (trail - 0x4F);
  if (trail >= 0x60 && trail <= 0x79) return 'A' + (trail - 0x60);
  if (trail >= 0x81 && trail <= 0x9A) return 'a' + (trail - 0x81);
  return -1;
}

constexpr int half_width_of_euc_jp(unsigned char lead, unsigned char trail) {
  if (lead == 0xA1) return trail == 0xA1 ? ' ' : -1;
  if (lead != 0xA3) return -1;
  if (trail >= 0xB0 && trail <= 0xB9) return '0' + (trail - 0xB0);
  if (trail >= 0xC1 && trail <= 0xDA) return 'A' + (trail - 0xC1);
  if (trail >= 0xE1 && trail <= 0xFA) return 'a' + (trail - 0xE1);
  return -1;
}

// UTF-8: U+3000 is E3 80 80, U+FF10-U+FF5A are EF BC 90 to EF BD 9A.
constexpr int half_width_of_utf8(unsigned char first, unsigned char second, unsigned char third) {
  if (first == 0xE3) return second == 0x80 && third == 0x80 ? ' ' : -1;
  if (first != 0xEF) return -1;
  if (second == 0xBC && third >= 0x90 && third <= 0x99) return '0' + (third - 0x90);
  if (second == 0xBC && third >= 0xA1 && third <= 0xBA) return 'A' + (third - 0xA1);
  if (second == 0xBD && third >= 0x81 && third <= 0x9A) return 'a' + (third - 0x81);
  return -1;
}

}  // namespace tidlist

#endif  // TIDLIST_TEXT_CHAR_CLASS_H_
