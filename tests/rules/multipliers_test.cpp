/*
 * Follows a received exchange to the multiplier figures: the text is reduced to an index into the
 * number table, and that index selects a flag in the row of its band. Records built with qso() go
 * through markMultiplier, or a whole row through setBandRow, into the table shared as
 * multiplierTable(), so marks add up within a test. The window tests then read the screen cells,
 * and need a key queued before checkNumber because it waits for one.
 */
#include <optional>
#include <tuple>

#include "platform/encoding.h"
#include "rules_fixture.h"
#include "screen/console.h"
#include "screen/keys.h"
#include "screen/windows.h"

namespace vexa::test {
namespace {

class Multipliers : public RulesTest {};

TEST_F(Multipliers, TableHoldsNumbersAndPlacesInShiftJis) {
  const auto &t = numberTable();
  const std::tuple<int, const char *, const char *> rows[] = {
      {0, "101", "宗谷"}, {13, "114", "渡島"},  {14, "02", "青森"},  {23, "11", "神奈川"},
      {32, "20", "愛知"}, {61, "49", "沖ノ鳥"}, {62, "50", "南鳥島"}};
  for (auto [i, text, place] : rows) {
    EXPECT_EQ(t[i].text, text);
    EXPECT_EQ(t[i].place, utf8ToSjis(place)) << i;
  }
  // Indexes 0 to 13 are 101 to 114 and the rest are 02 to 50, with a leading zero below 10: index
  // 14 gives 02, 22 gives 10 and 62 gives 50. Six bytes hold three double-byte characters.
  for (int i = 0; i < numberCount; ++i) {
    EXPECT_LE(t[i].place.size(), 6u) << i;
    EXPECT_EQ(t[i].text,
              i < 14 ? std::to_string(101 + i) : (i < 22 ? "0" : "") + std::to_string(i - 12));
  }
}

TEST_F(Multipliers, AcceptanceAndMapping) {
  struct Case {
    const char *exchange;
    bool valid;
    std::optional<int> index;
  };
  // The last character is dropped before the number is read: 20M gives 20 and index 32, while 20
  // without a letter gives 2 and index 14. Validity is a separate question, so a refused exchange
  // can still have an index, and # is accepted without one.
  const Case cases[] = {
      {"20M", true, 32},           {"02H", true, 14},
      {"101P", true, 0},           {"20", false, 14},
      {"1H", false, {}},           {"115H", false, {}},
      {"51L", false, {}},          {"0101H", false, 0},
      {"002H", true, 14},          {"114H", true, 13},
      {"02P", true, 14},           {"50M", true, 62},
      {"101L", true, 0},           {"#", true, {}},
      {"#12", true, {}},           {"20m", false, 32},
      {"2AH", false, {}},          {"", false, {}},
      {"20 H", false, 14},         {"00H", false, {}},
      {"00000000020H", false, 32}, {"99999999999999H", false, {}},
  };
  for (const Case &c : cases) {
    QsoRecord r = qso("QQ1ABC", c.exchange);
    EXPECT_EQ(isValidExchange(r), c.valid) << c.exchange;
    EXPECT_EQ(multiplierIndexOf(r), c.index) << c.exchange;
  }
}

TEST_F(Multipliers, ExchangeWordStopsAtFirstSpace) {
  QsoRecord r = qso("QQ1ABC", "20M X");
  EXPECT_EQ(exchangeWord(r), "20M");
  // With no space in the field the word is the full 30 characters.
  r.exchange.fill('9');
  EXPECT_EQ(exchangeWord(r), std::string(30, '9'));
}

TEST_F(Multipliers, MarkCountsOncePerBand) {
  // {exchange, band, newMultiplier, multCount of that band afterwards}
  const std::tuple<const char *, int, int, int> steps[] = {
      {"20M", 2, 1, 1},  {"20M", 2, 0, 1}, {"20H", 3, 1, 1}, {"#", 2, 0, 1},
      {"101P", 2, 1, 2}, {"51L", 2, 0, 2}, {"20M", 0, 0, 0}, {"20M", 9, 0, 0}};
  for (auto [ex, band, isNew, count] : steps) {
    QsoRecord r = qso("QQ1ABC", ex, band);
    // Preset to a value that no step expects, so a call that left the field alone would show up,
    // also for bands 0 and 9.
    r.newMultiplier = 7;
    markMultiplier(r);
    EXPECT_EQ(r.newMultiplier, isNew) << ex << " band " << band;
    // multCount has seven entries, so band 9 must not be used as an index.
    if (isContestBand(band)) {
      EXPECT_EQ(multiplierTable().multCount[band], count) << ex;
    }
  }
  EXPECT_EQ(multiplierTable().worked[2][32], 1);
  EXPECT_EQ(multiplierTable().worked[2][0], 1); // from 101P, not from the "#"
  // Bands 2 and 3 both hold a multiplier by now.
  EXPECT_TRUE(multiBandActive());
  clearMultipliers();
  EXPECT_FALSE(multiBandActive());
  EXPECT_EQ(multiplierTable().multCount[2], 0);
}

TEST_F(Multipliers, BandRowReplacementRecounts) {
  std::array<std::uint8_t, numberCount> row{};
  row[0] = row[5] = 1;
  row[7] = 2; // any non-zero byte is one flag
  setBandRow(4, row);
  EXPECT_EQ(multiplierTable().multCount[4], 3);
  EXPECT_EQ(multiplierTable().worked[4][7], 1);
  setBandRow(7, row); // no such row: nothing happens
  setBandRow(4, {});
  EXPECT_EQ(multiplierTable().multCount[4], 0);
}

// The number check window: interior rows 16 and 17 from column 46.
TEST_F(Multipliers, CheckNumberWindow) {
  QsoRecord worked = qso("QQ1ABC", "13H", 2);
  markMultiplier(worked);
  struct Case {
    const char *exchange;
    int band;
    const char *line1;
    const char *line2;
  };
  // Unlike multiplierIndexOf, the window takes a number without its letter: 13 finds 13, not 1.
  const Case cases[] = {
      {"13", 2, "13 埼玉", "交信済みです"},        {"13", 3, "13 埼玉", "ニューマルチです"},
      {"1", 2, "このナンバーは無効です", ""},      {"115", 2, "このナンバーは無効です", ""},
      {"50M", 2, "50 南鳥島", "ニューマルチです"}, {"#", 2, "このナンバーは無効です", ""},
  };
  for (const Case &c : cases) {
    resetScreen();
    hp.pushKey(keySpace);
    checkNumber(qso("QQ1ABC", c.exchange, c.band));
    // Sizes are taken after conversion because one Shift-JIS byte fills one cell; columns 46 to 69
    // are 24 cells.
    const std::string l1 = utf8ToSjis(c.line1), l2 = utf8ToSjis(c.line2);
    EXPECT_EQ(hp.keysLeft(), 0u);
    EXPECT_EQ(windowDepth(), 0) << c.exchange;
    // The window as it stood while the key was awaited, rest of the line blank.
    EXPECT_EQ(shownRow(16, 46, 69), l1 + std::string(24 - l1.size(), ' ')) << c.exchange;
    EXPECT_EQ(shownRow(17, 46, 69), l2 + std::string(24 - l2.size(), ' ')) << c.exchange;
    EXPECT_EQ(shownRow(15, 45, 45), "\x9c") << c.exchange;
    // Closed: the screen under it is back, the cursor shown.
    EXPECT_EQ(rowText(16, 45, 70), std::string(26, ' ')) << c.exchange;
    EXPECT_EQ(cursorForm(), cursorSteady);
  }
}

// Row 24 shows the number's bands only once two bands have multipliers.
TEST_F(Multipliers, BandStatusNeedsTwoBands) {
  QsoRecord a = qso("QQ1ABC", "20M", 2);
  markMultiplier(a);
  showBandStatus(a);
  EXPECT_EQ(rowText(24, 40, 70), std::string(31, ' '));
  hp.pushKey(keySpace);
  checkNumber(qso("QQ1ABC", "20", 2));
  EXPECT_EQ(rowText(24, 40, 70), std::string(31, ' '));

  QsoRecord b = qso("QQ1XYZ", "11H", 5);
  markMultiplier(b);
  hp.pushKey(keySpace);
  checkNumber(qso("QQ1ABC", "20", 2));
  EXPECT_EQ(rowText(24, 43, 64), "20\x95  3.5 7 14 21 28 50");
  EXPECT_EQ(cellAttr(43, 24), attrGreen);
  EXPECT_EQ(cellAttr(45, 24), 0x05);
  // Column 52 is the 7 of band 2, the one band where 20 was worked. The 11 on band 5 makes the row
  // appear but does not mark 20.
  const std::pair<int, ScreenAttr> bands[] = {{48, attrWhite}, {52, attrMagenta}, {54, attrWhite},
                                              {57, attrWhite}, {60, attrWhite},   {63, attrWhite}};
  for (auto [col, attr] : bands) EXPECT_EQ(cellAttr(col, 24), attr) << col;

  // A three-digit number covers the line glyph.
  QsoRecord c = qso("QQ1ABC", "101H", 6);
  markMultiplier(c);
  showBandStatus(c);
  EXPECT_EQ(rowText(24, 43, 45), "101");
  EXPECT_EQ(cellAttr(63, 24), attrMagenta);
}

} // namespace
} // namespace vexa::test
