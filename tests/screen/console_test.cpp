/*
 * Checks the console layer that writes through an output window. Cursor positions are relative to
 * that window, while the tests read cells by screen position, so an offset error shows.
 * writeConsole draws at the cursor in the current colour and scrolls inside the window only;
 * window, cursor and colour belong to the text page being drawn. Keys and tones go through the
 * headless platform, which records what was shown and sounded.
 */
#include "screen/console.h"

#include "screen/keyboard.h"
#include "screen_fixture.h"

namespace vexa {
namespace {

using ConsoleTest = ScreenTest;

// Notes tones in call order, with 0 for each switch-off, so one list shows both pitch and
// sequence.
class RecordingSink : public ToneSink {
public:
  void toneOn(int hz) override { calls.push_back(hz); }
  void toneOff() override { calls.push_back(0); }
  std::vector<int> calls;
};

TEST_F(ConsoleTest, WindowAndCursorRules) {
  struct {
    int x1, y1, x2, y2;
    bool taken;
  } windows[] = {{1, 1, 80, 25, true}, {5, 3, 20, 9, true},  {0, 1, 10, 5, false},
                 {5, 5, 4, 9, false},  {1, 1, 81, 5, false}, {1, 1, 80, 26, false},
                 {7, 7, 7, 7, true}};
  for (const auto &w : windows) {
    // Starts from a known window and cursor, so a refused rectangle shows as no change and an
    // accepted one as the cursor back at column 1.
    setOutputWindow(1, 1, 80, 25);
    moveCursor(4, 4);
    setOutputWindow(w.x1, w.y1, w.x2, w.y2);
    if (w.taken) {
      EXPECT_EQ(outputWindow().left, w.x1);
      EXPECT_EQ(outputWindow().bottom, w.y2);
      EXPECT_EQ(cursorColumn(), 1);
    } else {
      EXPECT_EQ(outputWindow().right, 80);
      EXPECT_EQ(cursorColumn(), 4);
    }
  }
  setOutputWindow(5, 3, 20, 9);
  // The window is 16 by 7, so this is its last cell, screen column 20 and row 9.
  moveCursor(16, 7);
  EXPECT_EQ(drawPage().cursorCol, 20);
  EXPECT_EQ(drawPage().cursorRow, 9);
  // Positions outside the window are ignored, not moved to the nearest edge.
  for (auto [c, r] : {std::pair{0, 1}, {1, 0}, {17, 1}, {1, 8}}) {
    moveCursor(c, r);
    EXPECT_EQ(cursorColumn(), 16);
    EXPECT_EQ(cursorRow(), 7);
  }
}

TEST_F(ConsoleTest, WriteConsoleControlsAndScrolling) {
  setOutputWindow(11, 11, 20, 13); // 10 x 3
  setTextColour(6);
  // The backspace only steps back, so X replaces the e; the bell sounds and takes no cell.
  writeConsole("abc\r\nde\bX\x07");
  EXPECT_EQ(rowText(11, 11, 13), "abc");
  EXPECT_EQ(rowText(12, 11, 12), "dX");
  EXPECT_EQ(cellAttr(11, 11), 0xC1);
  ASSERT_EQ(hp.beeps.size(), 1u);
  EXPECT_EQ(hp.beeps[0].hz, -1);

  // Filling the bottom row does not scroll; the next character does.
  clearWindow();
  writeConsole("1111111111222222222233333333");
  // The window now holds its full 30 characters, with the wrap still pending.
  writeConsole("33");
  EXPECT_EQ(rowText(11, 11, 20), "1111111111");
  EXPECT_EQ(rowText(13, 11, 20), "3333333333");
  writeConsole("4");
  EXPECT_EQ(rowText(11, 11, 20), "2222222222");
  EXPECT_EQ(rowText(13, 11, 20), "4         ");
  EXPECT_EQ(rowText(13, 10, 10), " "); // outside untouched
  EXPECT_EQ(rowText(13, 21, 21), " ");
  // A line feed alone scrolls but keeps the column, so the cursor stays behind the 4.
  writeConsole("\n");
  EXPECT_EQ(rowText(12, 11, 11), "4");
  EXPECT_EQ(cursorColumn(), 2);
}

TEST_F(ConsoleTest, KanjiModePairsAndWraps) {
  setOutputWindow(1, 1, 5, 3);
  const std::string a = utf8ToSjis("亜");
  writeConsole("ab" + a);
  EXPECT_EQ(cellCode(3, 1), 0x2110);
  EXPECT_EQ(cellCode(4, 1), 0x2190);
  writeConsole(a); // one cell left: the pair goes to the next row
  EXPECT_EQ(cellCode(5, 1), 0x20);
  EXPECT_EQ(cellCode(1, 2), 0x2110);
  // With kanji mode off the two bytes become two single cells with their own codes.
  setKanjiMode(false);
  writeConsole(a);
  EXPECT_EQ(cellCode(3, 2), 0x88);
  EXPECT_EQ(cellCode(4, 2), 0x9F);
}

TEST_F(ConsoleTest, RowInsertDeleteAndClear) {
  setOutputWindow(3, 2, 6, 5);
  for (char c : std::string("ABCD")) writeConsole(std::string(4, c));
  moveCursor(1, 2);
  // B, C and D move down and D falls off the bottom. Of the two deletions below, the first takes
  // the blank row and the second takes B.
  insertWindowRow();
  EXPECT_EQ(rowText(2, 3, 6) + rowText(3, 3, 6) + rowText(4, 3, 6) + rowText(5, 3, 6),
            "AAAA    BBBBCCCC");
  deleteWindowRow();
  deleteWindowRow();
  EXPECT_EQ(rowText(2, 3, 6) + rowText(3, 3, 6) + rowText(4, 3, 6) + rowText(5, 3, 6),
            "AAAACCCC        ");
  setTextColour(0x102);
  setReverseVideo(true);
  clearWindow();
  // Clearing fills with the current colour: 0x81 for colour 2, plus 0x02 for 0x100 and 0x04 for
  // reverse.
  EXPECT_EQ(cellAttr(3, 2), 0x87);
  EXPECT_EQ(cellAttr(2, 2), 0xE1);
  // This setter takes the word as it is, so 0x8000 gets through and takes the 0x01 out of the
  // attribute.
  setConsoleColour(0x8007);
  writeConsole("h");
  EXPECT_EQ(cellAttr(3, 2), 0xE0); // hidden
}

TEST_F(ConsoleTest, ColourSetters) {
  struct {
    int set;
    ColourWord expect;
  } cases[] = {{6, 6}, {0x10F, 0x10F}, {16, 7}, {0x110, 7}, {-1, 7}, {0x200, 7}};
  for (const auto &c : cases) {
    // Back to 7 first, so a refused value leaves exactly 7. Accepted are 0 to 15, with or without
    // 0x100.
    restoreTextColour();
    setTextColour(c.set);
    EXPECT_EQ(consoleColour(), c.expect) << c.set;
  }
  restoreTextColour();
  setReverseVideo(true);
  setTextColour(3);
  // Setting a colour keeps the reverse bit, which only setReverseVideo takes off again here.
  EXPECT_EQ(consoleColour(), 0x203);
  setReverseVideo(false);
  EXPECT_EQ(consoleColour(), 3);
}

TEST_F(ConsoleTest, PagesKeepTheirOwnState) {
  setOutputWindow(10, 10, 20, 12);
  setTextColour(3);
  showTextPage(1);
  // Page 1 has its own full window and white text, whatever was set on page 0.
  EXPECT_EQ(outputWindow().left, 1);
  EXPECT_EQ(consoleColour(), 7);
  writeConsole("p1");
  setCursorForm(cursorHidden);
  showTextPage(0);
  EXPECT_EQ(outputWindow().left, 10);
  EXPECT_EQ(textScreen().pages[1].code[0], 'p');
  EXPECT_EQ(textScreen().pages[0].code[0], ' ');
  EXPECT_EQ(cursorForm(), cursorShown);
  EXPECT_EQ(textScreen().pages[1].cursorForm, cursorHidden);
}

TEST_F(ConsoleTest, StartExitAndReadKeyChar) {
  consoleStart();
  EXPECT_FALSE(breakCheck());
  EXPECT_EQ(screenMode(), 2);
  setOutputWindow(5, 5, 9, 9);
  setTextColour(2);
  setCursorForm(cursorHidden);
  putText(1, 1, attrRed, "zz");
  consoleExit();
  // Leaving puts back the mode found at the start, along with the window, colour and cursor.
  EXPECT_EQ(screenMode(), startMode());
  EXPECT_EQ(consoleColour(), 7);
  EXPECT_EQ(cursorForm(), cursorShown);
  EXPECT_EQ(rowText(1, 1, 2), "  ");
  EXPECT_EQ(outputWindow().right, 80);

  // The low byte is the character. When it is 0, readKeyChar returns 0 and then the high byte on
  // the next call, so the leading 0 is what tells the second key from the first.
  hp.pushKeys({0x2D62, 0x6200});
  EXPECT_TRUE(keyWaiting());
  EXPECT_EQ(readKeyChar(), 0x62);
  EXPECT_EQ(readKeyChar(), 0);
  // The queue is empty, but the second half of the key is still to be read.
  EXPECT_TRUE(keyWaiting());
  EXPECT_EQ(readKeyChar(), 0x62);
  EXPECT_FALSE(keyWaiting());
}

TEST_F(ConsoleTest, BeeperGoesToTheSinkWhenOneIsSet) {
  beeperOn(750);
  beeperOff();
  RecordingSink sink;
  setBeeperSink(&sink);
  beeperOn(750);
  beeperOff();
  // The sink is a local object, so it must be unhooked before it goes out of scope.
  setBeeperSink(nullptr);
  ASSERT_EQ(hp.beeps.size(), 2u);
  EXPECT_EQ(hp.beeps[0].hz, 750);
  EXPECT_EQ(sink.calls, (std::vector<int>{750, 0}));
}

TEST_F(ConsoleTest, WaitShowsTheScreenFirst) {
  putText(1, 1, attrWhite, "Saving");
  const auto t0 = hp.monotonicMs();
  waitMs(2000);
  EXPECT_EQ(hp.monotonicMs() - t0, 2000);
  // The screen has to be shown before the wait, or the message would not be seen during it.
  EXPECT_EQ(hp.lastShown.pages[0].code[0], 'S');
}

} // namespace
} // namespace vexa
