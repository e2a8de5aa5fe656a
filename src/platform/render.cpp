#include "platform/render.h"

#include "platform/encoding.h"

namespace vexa {

namespace {

constexpr char32_t placeholder = U'\u00B7';

char32_t asciiLookAlike(char32_t ch) {
  if (ch < 0x7F) return ch;
  switch (ch) {
  case U'\u2500':
    return U'-';
  case U'\u2502':
    return U'|';
  case U'\u2524':
    return U'+';
  case U'\u250C':
  case U'\u2510':
  case U'\u2514':
  case U'\u2518':
  case U'\u256D':
  case U'\u256E':
  case U'\u2570':
  case U'\u256F':
    return U'+';
  case placeholder:
    return U'.';
  default:
    break;
  }
  if (ch >= U'\u2581' && ch <= U'\u2588') return U'#';
  return U'?';
}

bool printable(char32_t ch) {
  return ch >= 0x20 && ch != 0x7F && !(ch >= 0x80 && ch < 0xA0) && ch < 0x110000 &&
         !(ch >= 0xD800 && ch <= 0xDFFF) && ch != 0xFEFF && !(ch >= 0x200B && ch <= 0x200F) &&
         !(ch >= 0x2028 && ch <= 0x202E) && !(ch >= 0x2060 && ch <= 0x206F);
}

} // namespace

char32_t singleByteGlyph(std::uint8_t b) {
  if (b >= 0x20 && b <= 0x7E) return b;
  if (b >= 0xA1 && b <= 0xDF) return static_cast<char32_t>(0xFF61 + (b - 0xA1));
  if (b >= 0x80 && b <= 0x87) return static_cast<char32_t>(0x2581 + (b - 0x80));
  switch (b) {
  case 0x93:
    return U'\u2524';
  case 0x95:
    return U'\u2500';
  case 0x96:
    return U'\u2502';
  case 0x98:
    return U'\u250C';
  case 0x99:
    return U'\u2510';
  case 0x9A:
    return U'\u2514';
  case 0x9B:
    return U'\u2518';
  case 0x9C:
    return U'\u256D';
  case 0x9D:
    return U'\u256E';
  case 0x9E:
    return U'\u2570';
  case 0x9F:
    return U'\u256F';
  default:
    return placeholder;
  }
}

bool drawnWide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
         (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF01 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6);
}

RenderRow renderRow(const TextPage &page, int row, bool ascii) {
  RenderRow out{};
  const int base = cellIndex(1, row);
  for (int c = 0; c < screenColumns; ++c) {
    const std::uint16_t code = page.code[base + c];
    const std::uint8_t attr = page.attr[base + c];
    RenderCell &cell = out[c];
    const bool visible = attr & 0x01;
    cell.attr = visible ? attr : 0;
    if ((code & 0xFF00) == 0) {
      cell.ch = visible ? singleByteGlyph(static_cast<std::uint8_t>(code)) : U' ';
    } else if ((code & 0x80) == 0 && c + 1 < screenColumns &&
               page.code[base + c + 1] == static_cast<std::uint16_t>(code + 0x80)) {
      // A kanji pair: row byte in the low 7 bits (less 20h), column byte high.
      const auto j1 = static_cast<std::uint8_t>((code & 0x7F) + 0x20);
      const auto j2 = static_cast<std::uint8_t>(code >> 8);
      char32_t u = jisToUnicode(j1, j2);
      if (!printable(u)) u = placeholder;
      RenderCell &right = out[c + 1];
      const std::uint8_t rattr = page.attr[base + c + 1];
      if (!visible) {
        cell.ch = U' ';
        right = RenderCell{U' ', static_cast<std::uint8_t>((rattr & 1) ? rattr : 0), 1};
      } else if (drawnWide(u) && !ascii) {
        cell.ch = u;
        cell.width = 2;
        right = RenderCell{U' ', attr, 0};
      } else {
        cell.ch = u;
        right = RenderCell{U' ', static_cast<std::uint8_t>((rattr & 1) ? rattr : 0), 1};
      }
      ++c;
    } else {
      cell.ch = U' '; // a lone half of a pair
    }
  }
  if (ascii)
    for (RenderCell &cell : out) cell.ch = asciiLookAlike(cell.ch);
  return out;
}

int terminalColour(std::uint8_t attr) {
  const bool blue = attr & 0x20, red = attr & 0x40, green = attr & 0x80;
  return (red ? 1 : 0) | (green ? 2 : 0) | (blue ? 4 : 0);
}

} // namespace vexa
