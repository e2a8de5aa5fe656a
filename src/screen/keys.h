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

// CTRL+letter: the letter's scan code with character letter AND 1Fh
// (keyCtrl('A') = 1D01h, keyCtrl('E') = 1205h).
constexpr KeyCode keyCtrl(char c) {
  return makeKey(letterScan(c), static_cast<std::uint8_t>(c & 0x1F));
}

// GRPH+letter as the keyboard reports it.
constexpr KeyCode keyGrph(char c) { return makeKey(letterScan(c), grphChar(c)); }

} // namespace vexa
