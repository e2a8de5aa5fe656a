#pragma once
#include <cstdint>

#include "platform/keycode.h"

namespace vexa {

// The PC-98 keys the program compares, as scan code and character.
inline constexpr KeyCode keyEsc = 0x001B;
inline constexpr KeyCode keyBs = 0x0E08;
inline constexpr KeyCode keyTab = 0x0F09;
inline constexpr KeyCode keyReturn = 0x1C0D;
inline constexpr KeyCode keySpace = 0x3420;
inline constexpr KeyCode keyXfer = 0x3500;
inline constexpr KeyCode keyRollUp = 0x3600;
inline constexpr KeyCode keyRollDown = 0x3700;
inline constexpr KeyCode keyIns = 0x3800;
inline constexpr KeyCode keyDel = 0x3900;
inline constexpr KeyCode keyUp = 0x3A00;
inline constexpr KeyCode keyLeft = 0x3B00;
inline constexpr KeyCode keyRight = 0x3C00;
inline constexpr KeyCode keyDown = 0x3D00;
inline constexpr KeyCode keyHome = 0x3E00;
inline constexpr KeyCode keyHelp = 0x3F00;
inline constexpr KeyCode keyNfer = 0x5100;
inline constexpr KeyCode keyShiftNfer = 0xA100;

// Function keys f1..f10 plain, with SHIFT and with CTRL.
constexpr KeyCode keyF(int n) { return static_cast<KeyCode>((0x61 + n) << 8); }
constexpr KeyCode keyShiftF(int n) { return static_cast<KeyCode>((0x81 + n) << 8); }
constexpr KeyCode keyCtrlF(int n) { return static_cast<KeyCode>((0x91 + n) << 8); }
inline constexpr KeyCode keyF1 = keyF(1), keyF2 = keyF(2), keyF3 = keyF(3), keyF4 = keyF(4),
                         keyF5 = keyF(5), keyF6 = keyF(6), keyF7 = keyF(7), keyF8 = keyF(8),
                         keyF9 = keyF(9), keyF10 = keyF(10);

// Scan code of a letter key A-Z (either case); 0 for anything else.
constexpr std::uint8_t letterScan(char c) {
  constexpr std::uint8_t scans[26] = {0x1D, 0x2D, 0x2B, 0x1F, 0x12, 0x20, 0x21, 0x22, 0x17,
                                      0x23, 0x24, 0x25, 0x2F, 0x2E, 0x18, 0x19, 0x10, 0x13,
                                      0x1E, 0x14, 0x16, 0x2C, 0x11, 0x2A, 0x15, 0x29};
  if (c >= 'a' && c <= 'z') return scans[c - 'a'];
  if (c >= 'A' && c <= 'Z') return scans[c - 'A'];
  return 0;
}
// CTRL+letter: the letter's scan code with character letter AND 1Fh
// (keyCtrl('A') = 1D01h, keyCtrl('E') = 1205h).
constexpr KeyCode keyCtrl(char c) {
  return makeKey(letterScan(c), static_cast<std::uint8_t>(c & 0x1F));
}

// GRPH+letter character bytes the program compares; 0 for a letter without
// one.
constexpr std::uint8_t grphChar(char c) {
  switch (c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c) {
  case 'B':
    return 0x84;
  case 'E':
    return 0xE4;
  case 'G':
    return 0xEC;
  case 'H':
    return 0xED;
  case 'I':
    return 0xE8;
  case 'K':
    return 0xEB;
  case 'L':
    return 0x8E;
  case 'M':
    return 0x86;
  case 'N':
    return 0x85;
  case 'O':
    return 0xE9;
  case 'P':
    return 0x8D;
  case 'S':
    return 0x9F;
  case 'T':
    return 0xEE;
  case 'U':
    return 0xF0;
  case 'W':
    return 0x9D;
  case 'Z':
    return 0x80;
  case 'X':
    return 0x81;
  case 'C':
    return 0x82;
  default:
    return 0;
  }
}
// GRPH+letter as the keyboard reports it.
constexpr KeyCode keyGrph(char c) { return makeKey(letterScan(c), grphChar(c)); }

} // namespace vexa
