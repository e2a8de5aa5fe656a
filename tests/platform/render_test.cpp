#include "platform/render.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cwchar>

#include "platform/encoding.h"

namespace vexa {
namespace {

struct GlyphCase {
  std::uint8_t byte;
  char32_t glyph;
};

TEST(Render, SingleByteGlyphs) {
  const GlyphCase cases[] = {{0x20, U' '},
                             {0x41, U'A'},
                             {0x7E, U'~'},
                             {0xA1, U'\uFF61'},
                             {0xB1, U'\uFF71'},
                             {0xDF, U'\uFF9F'},
                             {0x95, U'\u2500'},
                             {0x96, U'\u2502'},
                             {0x98, U'\u250C'},
                             {0x99, U'\u2510'},
                             {0x9A, U'\u2514'},
                             {0x9B, U'\u2518'},
                             {0x9C, U'\u256D'},
                             {0x9D, U'\u256E'},
                             {0x9E, U'\u2570'},
                             {0x9F, U'\u256F'},
                             {0x93, U'\u2524'},
                             {0x80, U'\u2581'},
                             {0x87, U'\u2588'},
                             // Control bytes and unassigned graphic bytes: the placeholder.
                             {0x00, U'\u00B7'},
                             {0x07, U'\u00B7'},
                             {0x1B, U'\u00B7'},
                             {0x7F, U'\u00B7'},
                             {0x88, U'\u00B7'},
                             {0x94, U'\u00B7'},
                             {0x97, U'\u00B7'},
                             {0xA0, U'\u00B7'},
                             {0xE0, U'\u00B7'},
                             {0xFF, U'\u00B7'}};
  for (const GlyphCase &c : cases)
    EXPECT_EQ(singleByteGlyph(c.byte), c.glyph) << std::hex << int(c.byte);
  for (int b = 0; b < 256; ++b) {
    const char32_t g = singleByteGlyph(static_cast<std::uint8_t>(b));
    EXPECT_TRUE(g >= 0x20 && g != 0x7F && !(g >= 0x80 && g < 0xA0)) << b;
  }
}

TEST(Render, Colours) {
  const std::pair<std::uint8_t, int> cases[] = {{0x01, 0}, {0x21, 4}, {0x41, 1}, {0x61, 5},
                                                {0x81, 2}, {0xA1, 6}, {0xC1, 3}, {0xE5, 7}};
  for (auto [attr, colour] : cases)
    EXPECT_EQ(terminalColour(attr), colour) << std::hex << int(attr);
}

// A page row from (code, attr) pairs at columns 1...
TextPage pageWith(int row, std::initializer_list<std::pair<std::uint16_t, std::uint8_t>> cells) {
  TextPage p;
  for (int c = 1; c <= screenColumns; ++c) {
    p.code[cellIndex(c, row)] = ' ';
    p.attr[cellIndex(c, row)] = 0xE1;
  }
  int c = 1;
  for (auto [code, attr] : cells) {
    p.code[cellIndex(c, row)] = code;
    p.attr[cellIndex(c, row)] = attr;
    ++c;
  }
  return p;
}

TEST(Render, KanjiPairsAndHalves) {
  // 日 is JIS 467Ch: left cell 7C26h, right 7CA6h. ① is 2D21h (ambiguous width): 210Dh, 218Dh.
  const TextPage p = pageWith(3, {{0x7C26, 0xC1},
                                  {0x7CA6, 0xC1},
                                  {0x210D, 0xE1},
                                  {0x218D, 0xE1},
                                  {'X', 0xE1},
                                  {0x7CA6, 0xE1},
                                  {0x7C26, 0xE1},
                                  {'Y', 0xE1},
                                  {0x7C26, 0xE0},
                                  {0x7CA6, 0xE0}});
  const RenderRow r = renderRow(p, 3);
  EXPECT_EQ(r[0], (RenderCell{U'日', 0xC1, 2}));
  EXPECT_EQ(r[1].width, 0);
  EXPECT_EQ(r[2], (RenderCell{U'\u2460', 0xE1, 1}));
  EXPECT_EQ(r[3], (RenderCell{U' ', 0xE1, 1}));
  EXPECT_EQ(r[4].ch, U'X');
  // A lone right half, then a lone left half: spaces, columns unchanged.
  EXPECT_EQ(r[5], (RenderCell{U' ', 0xE1, 1}));
  EXPECT_EQ(r[6], (RenderCell{U' ', 0xE1, 1}));
  EXPECT_EQ(r[7].ch, U'Y');
  // Not visible: two plain spaces.
  EXPECT_EQ(r[8], (RenderCell{U' ', 0, 1}));
  EXPECT_EQ(r[9], (RenderCell{U' ', 0, 1}));
}

TEST(Render, PairCutAtTheRightEdgeAndBadCodes) {
  TextPage p = pageWith(25, {});
  p.code[cellIndex(80, 25)] = 0x7C26; // a left half in column 80
  p.code[cellIndex(1, 25)] = 0x7F5E;  // a row byte beyond JIS X 0208
  p.code[cellIndex(2, 25)] = 0x7FDE;
  const RenderRow r = renderRow(p, 25);
  EXPECT_EQ(r[79], (RenderCell{U' ', 0xE1, 1}));
  EXPECT_EQ(r[0].ch, U'\u00B7');
  EXPECT_EQ(r[0].width + r[1].width, 2);
}

TEST(Render, AsciiTerminal) {
  const TextPage p = pageWith(1, {{0x98, 0x81},
                                  {0x95, 0x81},
                                  {0x96, 0x81},
                                  {0x1B, 0xE1},
                                  {0x7C26, 0xE1},
                                  {0x7CA6, 0xE1},
                                  {0xB1, 0xE1}});
  const RenderRow r = renderRow(p, 1, true);
  std::u32string s;
  for (int c = 0; c < 7; ++c) s += r[c].ch;
  EXPECT_EQ(s, U"+-|.? ?");
  EXPECT_EQ(r[4].width, 1);
}

TEST(Render, WideOnlyForEastAsianWide) {
  EXPECT_TRUE(drawnWide(U'日'));
  EXPECT_TRUE(drawnWide(U'ア'));
  EXPECT_TRUE(drawnWide(U'\u3000'));
  EXPECT_TRUE(drawnWide(U'\uFF21')); // full-width A
  EXPECT_FALSE(drawnWide(U'\u2460'));
  EXPECT_FALSE(drawnWide(U'\u2500'));
  EXPECT_FALSE(drawnWide(U'\u03B1'));
  EXPECT_FALSE(drawnWide(U'\u2192'));
  EXPECT_FALSE(drawnWide(U'\uFF71')); // half-width katakana
}

} // namespace
} // namespace vexa

namespace vexa {
namespace {

// Every JIS X 0208 code draws as two printable columns, and the wide ones
// are exactly those the C library (and so ncurses) also draws wide.
TEST(Render, EveryKanjiCodeFillsItsTwoCells) {
  const std::string before = std::setlocale(LC_CTYPE, nullptr);
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  std::string mismatches;
  for (int j1 = 0x21; j1 <= 0x7E; ++j1)
    for (int j2 = 0x21; j2 <= 0x7E; ++j2) {
      TextPage p;
      const auto left = static_cast<std::uint16_t>((j2 << 8) | (j1 - 0x20));
      p.code[0] = left;
      p.code[1] = static_cast<std::uint16_t>(left + 0x80);
      p.attr[0] = p.attr[1] = 0xE1;
      const RenderRow r = renderRow(p, 1);
      ASSERT_EQ(r[0].width + r[1].width, 2) << j1 << " " << j2;
      ASSERT_GE(r[0].ch, 0x20u);
      const char32_t u = jisToUnicode(static_cast<std::uint8_t>(j1), static_cast<std::uint8_t>(j2));
      if (u != 0 && drawnWide(u) != (wcwidth(static_cast<wchar_t>(u)) == 2)) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%02X%02X:U+%04X ", j1, j2, static_cast<unsigned>(u));
        mismatches += buf;
      }
    }
  EXPECT_EQ(mismatches, "");
  std::setlocale(LC_CTYPE, before.c_str());
}

} // namespace
} // namespace vexa
