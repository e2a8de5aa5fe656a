/*
 * Checks the text screen at the level of single cells, from the Shift-JIS and attribute
 * conversions up to drawing, scrolling, saving and posting. Columns run from 1 to 80 and rows from
 * 1 to 25. A kanji takes two cells with a code for each half, and rowText turns the pair back into
 * Shift-JIS, so tests of the stored form read cellCode instead. Posted cells wait in a queue until
 * the reading thread is idle.
 */
#include <thread>

#include "screen/cells.h"
#include "screen/console.h"
#include "screen/keyboard.h"
#include "screen_fixture.h"

namespace vexa {
namespace {

using CellsTest = ScreenTest;

TEST(ShiftJis, ByteKindCutAndJis) {
  // The literal is split because a hex escape takes in following hex digits, and b is one.
  const std::string text = "a\x82\xA0"
                           "b";
  struct {
    int n;
    int kind;
  } kinds[] = {{1, 0}, {2, 1}, {3, 2}, {4, 0}, {0, 0}, {5, 0}};
  // Byte numbers start at 1. Kind 0 is a single byte, 1 a lead and 2 a trail; numbers outside the
  // text give 0.
  for (const auto &k : kinds) EXPECT_EQ(kanjiByteKind(text, k.n), k.kind) << k.n;
  EXPECT_EQ(kanjiByteKind("\x82\xA0", 1), 1);

  struct {
    std::string text;
    int n;
    std::string cut;
  } cuts[] = {{"a\x82\xA0", 2, "a"}, {"a\x82\xA0", 3, "a\x82\xA0"},
              {"a\x82\xA0", 1, "a"}, {"abc", 0, ""},
              {"ab", 5, "ab"},       {"a\x82", 2, "a"}};
  // Cutting after byte 2 would halve the kanji, so its lead byte goes too. A lone lead byte at the
  // end is dropped even when the length allows it.
  for (const auto &c : cuts) EXPECT_EQ(cutKanjiSafe(c.text, c.n), c.cut) << c.n;

  struct {
    int lead, trail;
    std::uint16_t jis;
  } jis[] = {{0x81, 0x40, 0x2121}, {0x81, 0x9F, 0x2221}, {0x88, 0x9F, 0x3021},
             {0xE0, 0x40, 0x5F21}, {0x82, 0xA0, 0x2422}, {0x41, 0x40, 0}};
  for (const auto &j : jis) {
    EXPECT_EQ(sjisToJis(static_cast<std::uint8_t>(j.lead), static_cast<std::uint8_t>(j.trail)),
              j.jis);
    // 0 means the first byte is no lead byte, and there is nothing to convert back.
    if (j.jis) {
      EXPECT_EQ(jisToSjis(j.jis), (j.lead << 8) | j.trail);
    }
  }
  // The left cell has the JIS bytes swapped, with 0x20 taken off the first: 0x3021 gives 0x2110.
  // The right cell adds 0x80.
  EXPECT_EQ(kanjiLeftCell(0x3021), 0x2110);
  EXPECT_EQ(kanjiRightCell(0x3021), 0x2190);
  EXPECT_EQ(kanjiCellJis(0x2190), 0x3021);
}

TEST(ShiftJis, LeadBytes) {
  for (int b = 0; b < 256; ++b) {
    const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    EXPECT_EQ(isKanjiLead(static_cast<std::uint8_t>(b)), lead) << b;
  }
}

TEST(Attributes, ColourAndFrameConversions) {
  struct {
    ColourWord c;
    ScreenAttr a;
  } colours[] = {{7, 0xE1},  {6, 0xC1},     {3, 0xA1},     {2, 0x81},
                 {14, 0xC1}, {0x207, 0xE5}, {0x107, 0xE3}, {0, 0x01}};
  // Colour bits 0, 1 and 2 become 0x20, 0x80 and 0x40, so 3 gives 0xA1. Bit 3 is ignored, which
  // makes 14 equal to 6; 0x100 adds 0x02 and 0x200 adds 0x04.
  for (const auto &c : colours) EXPECT_EQ(colourToAttr(c.c), c.a) << c.c;
  struct {
    FrameColour c;
    ScreenAttr a;
  } frames[] = {{1, 0x21}, {2, 0x41}, {3, 0x61},    {4, 0x81},   {5, 0xA1},
                {6, 0xC1}, {7, 0xE1}, {0x0A, 0x41}, {0x24, 0x85}};
  // Here the low three bits move up in order, so 5 gives 0xA1; 0x20 adds 0x04.
  for (const auto &f : frames) EXPECT_EQ(frameColourToAttr(f.c), f.a) << int(f.c);
}

TEST_F(CellsTest, PutTextWrapsAndStopsAtLastCell) {
  putText(79, 1, attrYellow, "abcd");
  EXPECT_EQ(rowText(1, 79, 80), "ab");
  EXPECT_EQ(rowText(2, 1, 2), "cd");
  EXPECT_EQ(cellAttr(2, 2), attrYellow);
  putText(79, 25, attrRed, "xyz"); // the third byte has no cell
  EXPECT_EQ(rowText(25, 79, 80), "xy");
  putText(0, 1, attrRed, "q");
  putText(1, 26, attrRed, "q");
  EXPECT_EQ(rowText(1, 1, 1), " ");
}

TEST_F(CellsTest, WriteKanjiTextClipsAndConverts) {
  const std::string two = sj("亜亜"); // 88 9F: JIS 3021
  // Unlike putText this clips at column 80: the second kanji is dropped, not wrapped.
  writeKanjiText(79, 3, 6, two);
  EXPECT_EQ(cellCode(79, 3), 0x2110);
  EXPECT_EQ(cellCode(80, 3), 0x2190);
  EXPECT_EQ(cellAttr(79, 3), 0xC1);
  EXPECT_EQ(rowText(4, 1, 2), "  ");

  // Only one cell is left, and half a kanji is not drawn.
  writeKanjiText(80, 5, 7, sj("亜"));
  EXPECT_EQ(cellCode(80, 5), 0x20);

  for (auto [c, r] : {std::pair{0, 6}, {81, 6}, {1, 0}, {1, 26}}) writeKanjiText(c, r, 7, "x");
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(rowText(r).find('x'), std::string::npos);

  writeKanjiText(1, 7, 0x207, "A" + sj("亜") + "B");
  EXPECT_EQ(rowText(7, 1, 4), "A" + sj("亜") + "B");
  EXPECT_EQ(cellAttr(4, 7), 0xE5);

  // A dangling lead byte, and one followed by a byte that cannot trail,
  // stay single cells and swallow nothing.
  writeKanjiText(1, 8, 7, "a\x88");
  EXPECT_EQ(cellCode(2, 8), 0x88);
  writeKanjiText(1, 9, 7, "\x88 b");
  EXPECT_EQ(rowText(9, 1, 3), "\x88 b");
}

TEST_F(CellsTest, ScrollRegionUpKeepsOutsideColumns) {
  // Each row gets its own letter, so a moved row shows where it came from.
  for (int r = 1; r <= 25; ++r)
    putText(1, r, attrCyan, std::string(80, static_cast<char>('A' + r % 26)));
  scrollRegionUp(2, 3, 39, 23);
  for (int r = 3; r <= 22; ++r) {
    EXPECT_EQ(rowText(r, 2, 39), std::string(38, static_cast<char>('A' + (r + 1) % 26))) << r;
    EXPECT_EQ(rowText(r, 1, 1), std::string(1, static_cast<char>('A' + r % 26)));
    EXPECT_EQ(rowText(r, 40, 80), std::string(41, static_cast<char>('A' + r % 26)));
  }
  EXPECT_EQ(rowText(23, 2, 39), std::string(38, ' '));
  // The freed row takes the default white, not the cyan of the text.
  EXPECT_EQ(cellAttr(2, 23), 0xE1);
  EXPECT_EQ(cellAttr(40, 23), attrCyan);
  EXPECT_EQ(rowText(2, 2, 39), std::string(38, 'C'));
  EXPECT_EQ(rowText(24, 2, 39), std::string(38, 'Y'));
}

TEST_F(CellsTest, SaveRowRestoresKanjiExactly) {
  writeKanjiText(2, 24, 6, sj("メモ") + "x");
  putCell(1, 24, attrGreen, 0x95);
  // A copy of the page, so codes and attributes are compared cell by cell, not just as text.
  const TextPage before = drawPage();
  saveRow(24);
  putText(1, 24, attrRed, std::string(80, '#'));
  restoreRow(24);
  EXPECT_EQ(drawPage().code, before.code);
  EXPECT_EQ(drawPage().attr, before.attr);
  EXPECT_EQ(rowText(24, 2, 6), sj("メモ") + "x");
}

TEST_F(CellsTest, CentreTextOnCursorRow) {
  setOutputWindow(11, 5, 30, 8); // 20 wide
  moveCursor(3, 2);
  centreText("abcd");
  // (20 - 4) / 2 = 8 cells stay free on the left, so the text starts at window column 9, screen
  // column 19. The cursor gives only the row.
  EXPECT_EQ(rowText(6, 19, 22), "abcd");
  moveCursor(3, 3);
  centreText(std::string(25, 'w')); // wider than the window: written from the cursor
  EXPECT_EQ(rowText(7, 13, 30), std::string(18, 'w'));
}

TEST_F(CellsTest, PostedCellsAppearAtTheNextIdleTurn) {
  std::thread t([] {
    for (int i = 0; i < 100; ++i) postCell(1, 1, attrRed, static_cast<std::uint16_t>('0' + i % 10));
    postText(71, 1, attrWhite, "12:34:56");
  });
  t.join();
  // Posting alone draws nothing, even after the thread has ended.
  EXPECT_EQ(rowText(1, 71, 78), "        ");
  hp.pushKey(0x1C0D);
  EXPECT_EQ(readKeyCode(), 0x1C0D);
  EXPECT_EQ(rowText(1, 71, 78), "12:34:56");
  // Posts are carried out in order, so the last of the hundred wins: 99 % 10 = 9.
  EXPECT_EQ(cellCode(1, 1), '9');
  EXPECT_EQ(hp.lastShown.pages[0].code[0], '9');
}

} // namespace
} // namespace vexa
