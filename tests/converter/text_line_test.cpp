/*
 * Pins the exact layout of the text line that appendTextLine writes for one QSO. Tests build a
 * record, change a field or a setting, get the line through lineOf and compare slices of it by
 * column. The fixed part is 71 bytes wide, and the one value shown here that may widen it is a
 * long area number. The optional parts follow it in the order operator name, CQ mark, memo. Text
 * is Shift JIS, so widths count bytes.
 */
#include "converter/romaji.h"
#include "converter/text_log.h"
#include "fixtures.h"

#include <gtest/gtest.h>

namespace kestra {
namespace {

using test::qso;
using test::sjis;

// The last two characters are cut even when the line ending is wrong, so the length checks then
// fail too. EXPECT is used because ASSERT cannot leave a function that returns a value.
std::string lineOf(const QsoRecord &r, const LineSettings &s,
                   std::optional<std::string_view> memo = std::nullopt) {
  std::string out;
  appendTextLine(out, r, s, memo);
  EXPECT_TRUE(out.ends_with("\r\n"));
  out.resize(out.size() - 2);
  return out;
}

// Only the digits are set here; the letter after them in the sent exchange, as in 13H, depends on
// the record's power.
LineSettings area13() {
  LineSettings s;
  s.provText = "13";
  return s;
}

// With the multiplier flag on, columns 51 to 56 show the exchange without its last letter, set to
// the right: 20M gives 20.
QsoRecord cw20m() {
  QsoRecord r = qso("QQ1ABC", "20M");
  r.newMultiplier = 1;
  return r;
}

TEST(TextLine, CwQsoFillsTheFixedColumns) {
  const std::string line = lineOf(cw20m(), area13());
  EXPECT_EQ(line, "  5   3 0905 QQ1ABC     59913H       59920M           20     7  CW  1  ");
  ASSERT_EQ(line.size(), 71u);
  struct Column {
    size_t first, last; // 1-based, inclusive
    const char *text;
  } columns[] = {{3, 3, "5"},     {7, 7, "3"},     {9, 12, "0905"},    {14, 19, "QQ1ABC"},
                 {25, 27, "599"}, {28, 30, "13H"}, {38, 43, "59920M"}, {55, 56, "20"},
                 {62, 62, "7"},   {65, 66, "CW"},  {69, 69, "1"}};
  // Each checked column is blanked with as many spaces as it had characters, so positions hold and
  // anything left over is a stray byte between fields.
  std::string rest = line;
  for (const auto &c : columns) {
    EXPECT_EQ(line.substr(c.first - 1, c.last - c.first + 1), c.text) << "column " << c.first;
    rest.replace(c.first - 1, c.last - c.first + 1, c.last - c.first + 1, ' ');
  }
  EXPECT_EQ(rest, std::string(71, ' ')); // every other column is a space
}

// Phone reports have no tone digit but keep a width of three: 599 becomes 59 after a space, and
// the exchange starts in the same column.
TEST(TextLine, PhoneQsoSendsAndReceivesTwoDigitReports) {
  QsoRecord r = cw20m();
  r.mode = 0;
  const std::string line = lineOf(r, area13());
  ASSERT_EQ(line.size(), 71u);
  EXPECT_EQ(line.substr(24, 3), " 59");
  EXPECT_EQ(line.substr(37, 6), " 5920M");
  EXPECT_EQ(line.substr(64, 3), "SSB");
}

TEST(TextLine, FieldsByValue) {
  struct Case {
    const char *what;
    void (*change)(QsoRecord &);
    size_t first, length; // 1-based column and width
    const char *text;
  } cases[] = {
      {"no new multiplier", [](QsoRecord &r) { r.newMultiplier = 0; }, 51, 6, "      "},
      {"Hokkaido multiplier",
       [](QsoRecord &r) { std::string_view("101H").copy(r.exchange.data(), 4); }, 51, 6, "   101"},
      {"damaged multiplier cut to its column",
       [](QsoRecord &r) { std::string_view("12345678H").copy(r.exchange.data(), 9); }, 51, 6,
       "123456"},
      {"time 0", [](QsoRecord &r) { r.time = 0; }, 9, 4, "0000"},
      {"time 7", [](QsoRecord &r) { r.time = 7; }, 9, 4, "0007"},
      {"time 45", [](QsoRecord &r) { r.time = 45; }, 9, 4, "0045"},
      {"time 2400", [](QsoRecord &r) { r.time = 2400; }, 9, 4, "2400"},
      {"damaged time", [](QsoRecord &r) { r.time = 65535; }, 9, 4, "????"},
      {"month 12 day 31", [](QsoRecord &r) { r.month = 12, r.day = 31; }, 1, 7, " 12  31"},
      {"report 0 reads 51", [](QsoRecord &r) { r.report = 0; }, 38, 3, "519"},
      {"report 8 reads 59", [](QsoRecord &r) { r.report = 8; }, 38, 3, "599"},
      {"damaged report", [](QsoRecord &r) { r.report = 200; }, 38, 3, "??9"},
      {"power P", [](QsoRecord &r) { r.power = 0; }, 28, 9, "13P      "},
      {"no power configured", [](QsoRecord &r) { r.power = 9; }, 28, 9, "13?      "},
      {"damaged power", [](QsoRecord &r) { r.power = 200; }, 28, 9, "13?      "},
      {"band 1.9", [](QsoRecord &r) { r.band = 0; }, 59, 4, " 1.9"},
      {"band 5600", [](QsoRecord &r) { r.band = 11; }, 59, 4, "5600"},
      {"band 10G", [](QsoRecord &r) { r.band = 12; }, 59, 4, " 10G"},
      {"damaged band", [](QsoRecord &r) { r.band = 13; }, 59, 4, "   ?"},
      {"FM", [](QsoRecord &r) { r.mode = 2; }, 65, 3, "FM "},
      {"AM", [](QsoRecord &r) { r.mode = 3; }, 65, 3, "AM "},
      {"damaged mode", [](QsoRecord &r) { r.mode = 4; }, 65, 3, "?  "},
      {"control bytes in the call",
       [](QsoRecord &r) { r.call[2] = '\r', r.call[3] = '\n', r.call[4] = 0x1B; }, 14, 6, "QQ   C"},
      // Half a double-byte character at the end of a field would take the
      // next column as its second byte.
      {"half a character ends the call", [](QsoRecord &r) { r.call[9] = '\x88'; }, 14, 11,
       "QQ1ABC     "},
      {"whole character ends the call",
       [](QsoRecord &r) { r.call[8] = '\x88', r.call[9] = '\x9F'; }, 14, 11, "QQ1ABC  \x88\x9F "},
      {"half a character ends the exchange",
       [](QsoRecord &r) { std::string_view("20MABCDE\x88\x9F").copy(r.exchange.data(), 10); }, 38,
       13, "59920MABCDE  "},
      {"half a character ends the multiplier",
       [](QsoRecord &r) { std::string_view("12345\x88H").copy(r.exchange.data(), 7); }, 51, 7,
       "12345  "},
  };
  for (const auto &c : cases) {
    QsoRecord r = cw20m();
    c.change(r);
    const std::string line = lineOf(r, area13());
    EXPECT_EQ(line.size(), 71u) << c.what;
    EXPECT_EQ(line.substr(c.first - 1, c.length), c.text) << c.what;
  }
}

// Ten digits and the H make 11 characters where the sent number has nine, columns 28 to 36. It is
// not cut, so the line grows from 71 to 73.
TEST(TextLine, LongAreaNumberPushesTheLineRight) {
  LineSettings s;
  s.provText = "0123456789";
  const std::string line = lineOf(cw20m(), s);
  EXPECT_EQ(line.substr(27, 12), "0123456789H ");
  EXPECT_EQ(line.size(), 73u);
}

// In phone the H turns into a kana mark that is one byte in Shift JIS, so the slice covers 12
// bytes in both modes.
TEST(TextLine, KanaOnlyForPhone) {
  buildRomajiTable();
  LineSettings s = area13();
  s.kanaConversion = true;
  QsoRecord r = qso("QQ1ABC", "20H");
  EXPECT_EQ(lineOf(r, s).substr(37, 12), "59920H      "); // CW stays as written
  r.mode = 0;
  EXPECT_EQ(lineOf(r, s).substr(37, 12), " 59" + sjis("20ｰ      "));
}

TEST(TextLine, Tails) {
  OperatorNames ops;
  for (auto &n : ops.names) n.assign(20, ' ');
  ops.names[1] = sjis("匿名") + std::string(16, ' ');
  ops.names[2] = "QQ2KLM              ";
  ops.names[3] = sjis("山田") + "             " + "\x8E"; // cut in a character
  // The operator number indexes the names directly and this is the last valid one, so 3 still
  // shows a name and 4 shows none.
  ops.lastOperator = 3;
  LineSettings s = area13();
  s.operators = &ops;

  struct Case {
    const char *what;
    int operatorNumber, cq;
    std::optional<std::string_view> memo;
    std::string tail;
  } cases[] = {
      {"nothing", 0, 0, std::nullopt, ""},
      {"anonymous operator shows no name", 1, 0, std::nullopt, ""},
      {"operator 2", 2, 0, std::nullopt, " %%QQ2KLM%%"},
      {"half a character dropped", 3, 0, std::nullopt, " %%" + sjis("山田") + "%%"},
      {"operator past the list", 4, 0, std::nullopt, ""},
      {"CQ mark", 0, 1, std::nullopt, " #CQ"},
      {"memo", 0, 0, "PORTABLE 5W", " PORTABLE 5W"},
      {"empty memo still gets its space", 0, 0, "", " "},
      {"all three", 2, 1, "QRP", " %%QQ2KLM%% #CQ QRP"},
      {"control bytes in a memo", 0, 0, "A\r\nB\x1b[2J", " A  B [2J"},
  };
  for (const auto &c : cases) {
    QsoRecord r = cw20m();
    r.operatorNumber = static_cast<std::uint8_t>(c.operatorNumber);
    r.cqMark = static_cast<std::uint8_t>(c.cq);
    const std::string line = lineOf(r, s, c.memo);
    // The tail starts at offset 71. For a line of exactly 71 bytes substr returns an empty string
    // there instead of throwing.
    EXPECT_EQ(line.substr(71), c.tail) << c.what;
  }

  // Without a list no operator is named.
  OperatorNames none;
  s.operators = &none;
  QsoRecord r = cw20m();
  r.operatorNumber = 2;
  EXPECT_EQ(lineOf(r, s).size(), 71u);
}

} // namespace
} // namespace kestra
