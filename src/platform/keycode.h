#pragma once
#include <cstdint>

namespace vexa {

// A key as the PC-98 keyboard BIOS reports it: scan code in the high byte,
// the character it produces in the low byte (0 for keys without one).
using KeyCode = std::uint16_t;

constexpr KeyCode makeKey(std::uint8_t scan, std::uint8_t ch) {
  return static_cast<KeyCode>((scan << 8) | ch);
}
constexpr std::uint8_t keyScan(KeyCode k) { return static_cast<std::uint8_t>(k >> 8); }
constexpr std::uint8_t keyChar(KeyCode k) { return static_cast<std::uint8_t>(k & 0xFF); }

} // namespace vexa
