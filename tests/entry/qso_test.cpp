#include "entry_fixture.h"

#include <filesystem>

namespace vexa::test {
inline constexpr KeyCode kB = 0x2D62;
namespace {

QsoRecord expectedQso(const std::string &call, const std::string &exchange, int band, int time,
                      bool newMult) {
  QsoRecord r = storedQso(call, exchange, band, modeSsb, time);
  r.newMultiplier = newMult ? 1 : 0;
  return r;
}

TEST_F(LoggerTest, CommittedQsoIsOnDiskAndInTheLogWindow) {
  space(); // title box
  logQso("QQ1ABC", "20H");
  const std::size_t after = hp.markSnapshot();
  hp.atNextKey([] {
    EXPECT_EQ(readFile("TEST.bin"), bytesOf(expectedQso("QQ1ABC", "20H", 1, 1234, true)));
  });
  exitKeys();
  EXPECT_EQ(run(), 1);
  const std::string one = bytesOf(expectedQso("QQ1ABC", "20H", 1, 1234, true));
  EXPECT_EQ(readFile("TEST.bin"), one);
  EXPECT_EQ(readFile("TEST.bak"), one);
  EXPECT_EQ(snapRow(after, 22, 2, 33),
            logLine(1234, "QQ1ABC", " 59", "20H", "3.5", "SSB", 'H', true));
  // The next QSO starts with an empty call and exchange.
  EXPECT_EQ(snapRow(after, 23, 7, 23), std::string(10, ' ') + " 59" + std::string(4, ' '));
  // The score table counts it: one QSO, one multiplier.
  EXPECT_EQ(snapRow(after, 8, 49, 57), "   1    1");
}

TEST_F(LoggerTest, InvalidNumberKeepsTheQsoAndReturnsToTheCallField) {
  space();
  type("QQ1ABC");
  space();
  type("20");
  ret();
  const std::size_t message = hp.markSnapshot();
  space(); // any key closes the message
  const std::size_t back = hp.markSnapshot();
  space(); // call field left again: the exchange field, cursor after "20"
  type("H");
  ret();
  exitKeys();
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(snapRow(message, 24, 2, 15), "Invalid number");
  EXPECT_EQ(snapAttr(message, 2, 24), attrYellow);
  EXPECT_EQ(snapRow(back, 23, 7, 23), "QQ1ABC     5920  ");
  EXPECT_EQ(hp.snapshot(back).pages[0].cursorCol, 13); // the call field, after the call
  EXPECT_NE(snapRow(back, 24, 2, 15), "Invalid number");
  EXPECT_EQ(readFile("TEST.bin"), bytesOf(expectedQso("QQ1ABC", "20H", 1, 1234, true)));
}

TEST_F(LoggerTest, ShiftReturnLogsAHashMarkedQsoOnABlinkingLine) {
  space();
  type("QQ1ABC");
  space();
  type("20");
  hp.pushShifted(keyReturn);
  const std::size_t after = hp.markSnapshot();
  exitKeys();
  EXPECT_EQ(run(), 1);
  // A #-marked QSO is a QSO, never a multiplier.
  QsoRecord r = expectedQso("QQ1ABC", "#20", 1, 1234, false);
  EXPECT_EQ(readFile("TEST.bin"), bytesOf(r));
  EXPECT_EQ(snapRow(after, 22, 20, 23), "#20 ");
  for (int col : {2, 7, 20, 25}) EXPECT_EQ(snapAttr(after, col, 22), attrWhite | attrBlinkBit);
  EXPECT_EQ(snapAttr(after, 17, 22), attrCyan | attrBlinkBit);
}

TEST_F(LoggerTest, DupeOnTheSameBandIsRefusedAndTheFormCleared) {
  space();
  logQso("QQ1ABC", "20H");
  type("QQ1ABC/1");
  space(); // leaves the call field: dupe
  const std::size_t dupe = hp.markSnapshot();
  space(); // any key after the warning
  const std::size_t cleared = hp.markSnapshot();
  logQso("QQ2XYZ", "13M");
  exitKeys();
  EXPECT_EQ(run(), 1);
  // The warning sounded and the earlier QSO is on row 24 until a key.
  ASSERT_FALSE(hp.beeps.empty());
  EXPECT_EQ(hp.beeps.front().hz, 750);
  EXPECT_EQ(snapRow(dupe, 24, 2, 5), "1234");
  EXPECT_EQ(snapRow(dupe, 24, 7, 12), "QQ1ABC");
  EXPECT_EQ(snapRow(cleared, 23, 7, 23), "           59    ");
  const std::string bin = readFile("TEST.bin");
  ASSERT_EQ(bin.size(), 2 * qsoRecordSize);
  EXPECT_EQ(bin.substr(qsoRecordSize, qsoRecordSize),
            bytesOf(expectedQso("QQ2XYZ", "13M", 1, 1234, true)));
}

TEST_F(LoggerTest, SameStationOnAnotherBandGetsItsEarlierExchange) {
  writeFile("TEST.bin",
            bytesOf(storedQso("QQ1ABC", "20H", 2)) + bytesOf(storedQso("QQ3DEF", "25M", 2)));
  space();
  key(kB); // 7 -> 14 MHz
  type("QQ1ABC");
  space();
  const std::size_t filled = hp.markSnapshot();
  ret();
  exitKeys();
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(snapRow(filled, 23, 20, 31), "20H  14  CW ");
  const std::string bin = readFile("TEST.bin");
  ASSERT_EQ(bin.size(), 3 * qsoRecordSize);
  QsoRecord r =
      recordFromBytes(reinterpret_cast<const std::uint8_t *>(bin.data()) + 2 * qsoRecordSize);
  EXPECT_EQ(callWord(r), "QQ1ABC");
  EXPECT_EQ(std::string(r.exchange.data(), 4), "20H ");
  EXPECT_EQ(r.band, 3);
  EXPECT_EQ(r.mode, modeCw); // carried over from the last stored QSO
  EXPECT_EQ(r.newMultiplier, 1);
}

// RETURN straight from the call field: a station worked on another band is
// logged with its earlier exchange and no "Invalid number" on the way; a new
// station with no exchange still gets the message.
TEST_F(LoggerTest, ReturnFromTheCallFieldJudgesTheExchangeAfterTheFill) {
  writeFile("TEST.bin", bytesOf(storedQso("QQ1ABC", "20H", 2)));
  space();
  key(kB); // 7 -> 14 MHz
  type("QQ1ABC");
  ret();
  const std::size_t logged = hp.markSnapshot();
  type("QQ2XYZ");
  ret();
  const std::size_t refused = hp.markSnapshot();
  space();     // closes the message
  key(0x1177); // w: the call field cleared, so the form commits nothing
  exitKeys();
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(snapRow(logged, 24, 2, 15).find("Invalid"), std::string::npos);
  EXPECT_EQ(snapRow(logged, 22, 7, 23), "QQ1ABC    59920H ");
  EXPECT_EQ(snapRow(refused, 24, 2, 15), "Invalid number");
  const std::string bin = readFile("TEST.bin");
  ASSERT_EQ(bin.size(), 2 * qsoRecordSize);
  const QsoRecord r =
      recordFromBytes(reinterpret_cast<const std::uint8_t *>(bin.data()) + qsoRecordSize);
  EXPECT_EQ(callWord(r), "QQ1ABC");
  EXPECT_EQ(std::string(r.exchange.data(), 4), "20H ");
  EXPECT_EQ(r.band, 3);
}

TEST_F(LoggerTest, EscapeAtTheExitQuestionGoesBackToTheForm) {
  space();
  logQso("QQ1ABC", "20H");
  key(kGrphX);
  const std::size_t question = hp.markSnapshot();
  hp.atNextKey([] { EXPECT_FALSE(std::filesystem::exists("TEST.bak")); });
  key(keyEsc);
  const std::size_t back = hp.markSnapshot();
  hp.atNextKey([] {
    EXPECT_FALSE(std::filesystem::exists("TEST.bak"));
    EXPECT_EQ(readFile("TEST.bin").size(), qsoRecordSize);
  });
  logQso("QQ2XYZ", "13M");
  exitKeys();
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(snapRow(question, 9, 22, 57).find(utf8ToSjis("Vexa を終了します。")), 1u);
  EXPECT_EQ(snapRow(question, 12, 32, 48), "Hit ESC to cancel");
  EXPECT_EQ(snapRow(back, 9, 22, 39), std::string(18, ' '));
  EXPECT_EQ(readFile("TEST.bin").size(), 2 * qsoRecordSize);
  EXPECT_EQ(readFile("TEST.bak").size(), 2 * qsoRecordSize);
}

TEST_F(LoggerTest, StartUpWithALogOfTwentyFiveQsos) {
  std::string bytes;
  for (int i = 1; i <= 25; ++i) {
    QsoRecord r = storedQso("QQ" + std::to_string(i) + "AB", "20H", i == 25 ? 4 : 2,
                            i == 25 ? modeCw : modeSsb, 1000 + i);
    r.power = i == 25 ? powerL : powerH;
    bytes += bytesOf(r);
  }
  writeFile("TEST.bin", bytes);
  std::filesystem::create_directory("bak");
  writeConfig("MYCALL QQ1XYZ\r\nSAVE 10\r\nBAK bak\r\n");
  space();
  const std::size_t start = hp.markSnapshot();
  for (int i = 1; i <= 9; ++i) logQso("QQ" + std::to_string(i) + "NEW", "13M");
  hp.atNextKey([] { EXPECT_FALSE(std::filesystem::exists("bak/TEST.bin")); });
  logQso("QQ10NEW", "13M");
  hp.atNextKey([] {
    logStore().waitForCopy(); // the copy is written by a thread of its own
    EXPECT_EQ(readFile("bak/TEST.bin").size(), 35 * qsoRecordSize);
  });
  exitKeys();
  EXPECT_EQ(run(), 1);
  // The last 20 of the file, oldest at the top; the entry line continues
  // on the band, mode and power of the 25th.
  EXPECT_EQ(snapRow(start, 3, 7, 16), "QQ6AB     ");
  EXPECT_EQ(snapRow(start, 22, 7, 16), "QQ25AB    ");
  EXPECT_EQ(snapRow(start, 23, 17, 32), "599     21  CW L");
  const std::string bin = readFile("TEST.bin");
  ASSERT_EQ(bin.size(), 35 * qsoRecordSize);
  QsoRecord last =
      recordFromBytes(reinterpret_cast<const std::uint8_t *>(bin.data()) + 34 * qsoRecordSize);
  EXPECT_EQ(last.band, 4);
  EXPECT_EQ(last.mode, modeCw);
  EXPECT_EQ(last.power, powerL);
}

TEST_F(LoggerTest, GreetingsForTheBuiltInCall) {
  space();
  const char *greetings[6] = {
      "Thank you! CU on other bands",      "Thank you for a 2nd band QSO!",
      "Thank you for a 3rd band QSO!",     "Nice to CU AGN! A 4th band QSO!",
      "Thank you! One more band! Please!", "Congratulations! 6-band-QSO with XYW!"};
  std::size_t shots[6];
  for (int i = 0; i < 6; ++i) {
    // From the second band on the exchange is filled from the first QSO.
    if (i == 0) {
      logQso("QQ9XYW", "20H");
    } else {
      type("QQ9XYW");
      space();
      ret();
    }
    shots[i] = hp.markSnapshot();
    key(kB);
  }
  logQso("QQ1ABC", "20H");
  const std::size_t after = hp.markSnapshot();
  exitKeys();
  EXPECT_EQ(run(), 1);
  for (int i = 0; i < 6; ++i) {
    const std::string g = greetings[i];
    EXPECT_EQ(snapRow(shots[i], 24, 2, 1 + static_cast<int>(g.size())), g);
    EXPECT_EQ(snapAttr(shots[i], 2, 24), attrYellow);
    // Nothing of a longer earlier greeting is left behind.
    EXPECT_EQ(snapRow(shots[i], 24, 2 + static_cast<int>(g.size()), 39),
              std::string(38 - g.size(), '\x95'));
  }
  EXPECT_EQ(snapRow(after, 24, 2, 39).substr(0, 30), std::string(30, '\x95'));
}

} // namespace
} // namespace vexa::test

namespace vexa::test {
namespace {

TEST_F(LoggerTest, LogLinesShowTheOperatorOrTheMemoAndGrphOChoosesAnOperator) {
  // Operator 2 "QQ1OPERATOR" with power M; columns 21 and 31-70 as the file has them.
  std::string op = "QQ1OPERATOR";
  op.resize(20, ' ');
  op += "m";
  writeFile("vexa.op", ";operators\r\n" + op + "\r\n");
  QsoRecord a = storedQso("QQ1ABC", "20H", 2);
  a.operatorNumber = 2;
  QsoRecord b = storedQso("QQ2DEF", "13M", 2);
  b.memoNumber = 1;
  writeFile("TEST.bin", bytesOf(a) + bytesOf(b));
  std::string memo(256, '\0');
  const std::string note = utf8ToSjis("メモ書きの例");
  memo[0] = static_cast<char>(note.size());
  memo.replace(1, note.size(), note);
  writeFile("TEST.mem", memo);
  space();
  const std::size_t start = hp.markSnapshot();
  key(0x18E9); // GRPH+O
  const std::size_t list = hp.markSnapshot();
  key(keyDown);
  ret();
  const std::size_t chosen = hp.markSnapshot();
  exitKeys();
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(snapRow(start, 21, 34, 39), "QQ1OPE");
  EXPECT_EQ(snapAttr(start, 34, 21), attrBlue);
  EXPECT_EQ(snapRow(start, 22, 34, 39), utf8ToSjis("メモ書"));
  // The last QSO's operator (none) carries over to the entry line.
  EXPECT_EQ(snapRow(start, 1, 2, 22), std::string(21, ' '));
  EXPECT_NE(snapRow(list, 2, 40, 66).find(utf8ToSjis("匿名")), std::string::npos);
  EXPECT_EQ(snapRow(chosen, 1, 2, 12), "QQ1OPERATOR");
  EXPECT_EQ(snapRow(chosen, 23, 32, 32), "M");
}

} // namespace
} // namespace vexa::test

namespace vexa::test {
namespace {

// Without a POWER setting the sent power is "none": the entry line and the
// log line leave its column blank, and the power key starts from P.
TEST_F(LoggerTest, NoConfiguredPowerShowsBlank) {
  writeConfig("MYCALL QQ1XYZ\r\n");
  space();
  const std::size_t start = hp.markSnapshot();
  logQso("QQ1ABC", "20H");
  const std::size_t logged = hp.markSnapshot();
  key(0x1970); // p
  const std::size_t stepped = hp.markSnapshot();
  exitKeys();
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(snapRow(start, 23, 29, 32), "SSB ");
  EXPECT_EQ(snapRow(logged, 22, 29, 33), "SSB *");
  EXPECT_EQ(snapRow(stepped, 23, 29, 32), "SSBP");
  const std::string bin = readFile("TEST.bin");
  ASSERT_EQ(bin.size(), qsoRecordSize);
  EXPECT_EQ(static_cast<std::uint8_t>(bin[47]), powerNone);
}

} // namespace
} // namespace vexa::test
