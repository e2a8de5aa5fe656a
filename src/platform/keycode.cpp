/*
 * Finds the key for a character by trying the control characters, then the unshifted rows, then
 * the shifted signs. A row's position gives the scan code, while the low byte keeps the character
 * as passed in.
 */
#include "platform/keycode.h"

namespace vexa {

KeyCode keyForChar(char c) {
  // PC-98 scan codes of the main key block.
  static const char row1[] = "1234567890-^\\"; // 01h..0Dh
  static const char row2[] = "QWERTYUIOP@[";   // 10h..1Bh
  static const char row3[] = "ASDFGHJKL;:]";   // 1Dh..28h
  // Order matters in these rows: '/' at index 9 gives 29h + 9 = 32h.
  static const char row4[] = "ZXCVBNM,./_";    // 29h..33h
  const auto u = static_cast<unsigned char>(c);
  if (c == '\r' || c == '\n') return makeKey(0x1C, 0x0D);
  if (c == ' ') return makeKey(0x34, 0x20);
  if (c == '\t') return makeKey(0x0F, 0x09);
  if (c == '\b') return makeKey(0x0E, 0x08);
  // The scan code is 0 but the whole code is not, so callers testing for 0 still see a key.
  if (c == 0x1B) return makeKey(0x00, 0x1B);
  // Folded for the search only: 'a' finds 1Dh and keeps 61h as its character.
  char up = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  auto find = [&](const char *row, int base) -> int {
    for (int i = 0; row[i] != 0; ++i)
      if (row[i] == up) return base + i;
    return -1;
  };
  int scan = find(row1, 0x01);
  if (scan < 0) scan = find(row2, 0x10);
  if (scan < 0) scan = find(row3, 0x1D);
  if (scan < 0) scan = find(row4, 0x29);
  if (scan >= 0) return makeKey(static_cast<std::uint8_t>(scan), u);
  // Shifted signs: the scan code of the key that carries them.
  static const struct {
    char ch;
    std::uint8_t scan;
  } shifted[] = {{'!', 0x01}, {'"', 0x02},  {'#', 0x03}, {'$', 0x04}, {'%', 0x05},
                 {'&', 0x06}, {'\'', 0x07}, {'(', 0x08}, {')', 0x09}, {'=', 0x0B},
                 {'~', 0x1A}, {'`', 0x1A},  {'{', 0x1B}, {'+', 0x26}, {'*', 0x27},
                 {'}', 0x28}, {'<', 0x30},  {'>', 0x31}, {'?', 0x32}, {'|', 0x0D}};
  for (const auto &s : shifted)
    if (s.ch == c) return makeKey(s.scan, u);
  return 0;
}

} // namespace vexa
