/*
 * Tests the entry form at three levels: the call and exchange field editors called directly, the
 * band, mode, power and report stepping functions as plain calculations, and the whole logger run
 * from a key script. Keys are queued first and consumed once an editor or run() is called, so a
 * script has to end with a key that leaves the field or the program. Results are read back from
 * the record, from the shared entry state and settings, and from the text screen. The fixture
 * resets that shared state once per test, not per table row, so the loops set again what each case
 * depends on.
 */
#include "entry_fixture.h"

#include <cstring>

#include "entry/entry_form.h"
#include "entry/entry_steps.h"
#include "screen/console.h"

namespace vexa::test {
namespace {

// The low byte is the ASCII code: 0x64 for d, 0x05 for CTRL+E. Lower-case letters act as editing
// commands in these tests, while the text of a call is typed in upper case through ch().
constexpr KeyCode kCtrlE = 0x1205, kD = 0x1F64, kC = 0x2B63, kW = 0x1177, kA = 0x1D61;
constexpr KeyCode kCtrlJ = 0x230A, kCtrlP = 0x1910, kCtrlO = 0x180F, kV = 0x2C76;
constexpr KeyCode kCtrlV = 0x2C16, kCtrlL = 0x250C, kK = 0x246B;
constexpr KeyCode kLowerG = 0x2167, kMinus = 0x0B2D, kPeriod = 0x312E;

// The field editors on their own: a record, the entry line on screen, keys
// from the script, the field left with SPACE.
class FieldTest : public LoggerTest {
protected:
  // Starts from an SSB QSO on band 1 with blank call and exchange, dated 5/3 at 1200 by
  // storedQso's defaults. Tests that check the date or time overwrite these.
  FieldTest() {
    setOutputWindow(2, 3, 39, 23);
    rec = storedQso("", "", 1, modeSsb);
  }
  // Queues the keys and a closing SPACE before calling the editor, because the editor returns only
  // when a key leaves the field. Insert mode and J mode are not touched here, so a test that
  // depends on them sets them first.
  void callField(const std::string &call, int cursor, std::initializer_list<KeyCode> keys) {
    setCall(rec, call);
    entryState().callCursor = cursor;
    for (KeyCode k : keys) key(k);
    space();
    editCallField(rec);
  }
  void exchangeField(const std::string &ex, int cursor, std::initializer_list<KeyCode> keys) {
    setExchange(rec, ex);
    entryState().exchangeCursor = cursor;
    for (KeyCode k : keys) key(k);
    space();
    editExchangeField(rec);
  }
  // Returns the full fixed-width field with its trailing blanks, so expected values must be padded
  // to the same width.
  std::string call() const { return std::string(rec.call.data(), callFieldSize); }
  // Only the first four characters are compared, which is the part the exchange editor shows and
  // edits in these tests.
  std::string exchange4() const { return std::string(rec.exchange.data(), 4); }
  QsoRecord rec;
};

KeyCode ch(char c) { return keyForChar(c); }

// Cursor positions count from 1. The expected text is written without padding, and the expected
// cursor normally stands one past the last typed character, but stays at 10 when the field is
// full.
struct CallCase {
  const char *name;
  const char *call;
  int cursor;
  bool insert;
  bool jMode;
  std::vector<KeyCode> keys;
  const char *expected;
  int expectedCursor;
};

TEST_F(FieldTest, CallFieldKeys) {
  // With insert on, X typed at 1 into QQ1ABCDEFG gives XQQ1ABCDEF: the G at position 10 is lost
  // and the cursor moves to 2. At position 10 there is nothing to push, so X and then Y both land
  // there and Y remains. In J mode five typed keys give the six characters of JA1ABC, hence cursor
  // 7.
  const std::vector<CallCase> cases = {
      {"J mode adds the J",
       "",
       1,
       true,
       true,
       {ch('A'), ch('1'), ch('A'), ch('B'), ch('C')},
       "JA1ABC",
       7},
      {"J mode leaves a 7 call",
       "",
       1,
       true,
       true,
       {ch('7'), ch('K'), ch('1'), ch('A'), ch('B'), ch('C')},
       "7K1ABC",
       7},
      {"insert in the middle", "QQ1ABC", 3, true, false, {ch('X')}, "QQX1ABC", 4},
      {"insert pushes position 10 out", "QQ1ABCDEFG", 1, true, false, {ch('X')}, "XQQ1ABCDEF", 2},
      {"insert at 10 replaces",
       "QQ1ABCDEFG",
       10,
       true,
       false,
       {ch('X'), ch('Y')},
       "QQ1ABCDEFY",
       10},
      {"overwrite at 10 replaces",
       "QQ1ABCDEFG",
       10,
       false,
       false,
       {ch('X'), ch('Y')},
       "QQ1ABCDEFY",
       10},
      {"overwrite in the middle", "QQ1ABC", 3, false, false, {ch('2')}, "QQ2ABC", 4},
      {"BS joins onto the character before", "QQ1ABC", 4, true, false, {keyBs}, "QQABC", 3},
      {"BS at 1 does nothing", "QQ1ABC", 1, true, false, {keyBs}, "QQ1ABC", 1},
      {"DEL closes up at the cursor", "QQ1ABC", 3, true, false, {keyDel}, "QQABC", 3},
      {"d blanks one and moves on", "QQ1ABC", 2, true, false, {kD}, "Q 1ABC", 3},
      {"c clears to the end", "QQ1ABC", 3, true, false, {kC}, "QQ", 3},
      {"w clears the call", "QQ1ABC", 4, true, false, {kW}, "", 1},
      {"CTRL+E on an empty call", "", 1, true, false, {kCtrlE}, "", 2},
      {"CTRL+E after the call", "QQ1ABC", 1, true, false, {kCtrlE}, "QQ1ABC", 7},
      {"CTRL+E on a full call", "QQ1ABCDEFG", 1, true, false, {kCtrlE}, "QQ1ABCDEFG", 10},
      {"a to the start", "QQ1ABC", 5, true, false, {kA}, "QQ1ABC", 1},
      {"LEFT stops at 1", "QQ1ABC", 1, true, false, {keyLeft}, "QQ1ABC", 1},
      {"RIGHT stops at 10", "QQ1ABC", 10, true, false, {keyRight}, "QQ1ABC", 10},
      {"signs of a call", "", 1, true, false, {ch('/'), ch('?'), ch('#'), ch('*')}, "/?#*", 5},
      {"other keys are ignored", "QQ", 3, true, false, {kLowerG, kMinus, kPeriod}, "QQ", 3},
  };
  for (const CallCase &c : cases) {
    SCOPED_TRACE(c.name);
    entryState().insertMode = c.insert;
    entrySettings().jMode = c.jMode;
    setCall(rec, c.call);
    entryState().callCursor = c.cursor;
    for (KeyCode k : c.keys) key(k);
    space();
    editCallField(rec);
    std::string want = c.expected;
    want.resize(callFieldSize, ' ');
    EXPECT_EQ(call(), want);
    EXPECT_EQ(entryState().callCursor, c.expectedCursor);
    // Columns 7 to 16 of row 23 are the ten cells of the call field, so this catches an editor
    // that changes the record without redrawing it.
    EXPECT_EQ(rowText(23, 7, 16), want); // the field as drawn
    EXPECT_FALSE(entryState().commit);
  }
}

struct ExchangeCase {
  const char *name;
  const char *exchange;
  int cursor;
  std::vector<KeyCode> keys;
  const char *expected;
  int expectedCursor;
};

TEST_F(FieldTest, ExchangeFieldKeys) {
  // The field is four wide and the cursor never passes 4. Starting from 120H at 4, M gives 120M
  // and P then replaces it, giving 120P with the cursor still at 4. Characters that are neither
  // digits nor power letters are dropped without moving the cursor, so X 1 / L gives 1L.
  const std::vector<ExchangeCase> cases = {
      {"number and power", "", 1, {ch('2'), ch('0'), ch('H')}, "20H", 4},
      {"only digits and power letters", "", 1, {ch('X'), ch('1'), ch('/'), ch('L')}, "1L", 3},
      {"insert before", "20H", 1, {ch('1')}, "120H", 2},
      {"at 4 replaces", "120H", 4, {ch('M'), ch('P')}, "120P", 4},
      {"BS", "120H", 3, {keyBs}, "10H", 2},
      {"DEL", "120H", 1, {keyDel}, "20H", 1},
      {"w clears the first four", "120H", 3, {kW}, "", 1},
      {"CTRL+E on an empty field", "", 1, {kCtrlE}, "", 2},
      {"CTRL+E after the text", "20H", 1, {kCtrlE}, "20H", 4},
      {"CTRL+E on four", "120H", 1, {kCtrlE}, "120H", 4},
      {"RIGHT stops at 4", "20H", 4, {keyRight}, "20H", 4},
  };
  for (const ExchangeCase &c : cases) {
    SCOPED_TRACE(c.name);
    entryState().insertMode = true;
    exchangeField(c.exchange, c.cursor, {});
    // exchangeField above only set the field; run the keys now.
    setExchange(rec, c.exchange);
    // Set again so that the case does not depend on where the first pass through the editor left
    // the cursor.
    entryState().exchangeCursor = c.cursor;
    for (KeyCode k : c.keys) key(k);
    space();
    editExchangeField(rec);
    std::string want = c.expected;
    want.resize(4, ' ');
    EXPECT_EQ(exchange4(), want);
    EXPECT_EQ(entryState().exchangeCursor, c.expectedCursor);
    EXPECT_EQ(rowText(23, 20, 23), want);
  }
}

TEST_F(FieldTest, KClearsTheQsoAndCtrlLBringsBackThePreviousCall) {
  setExchange(rec, "20H");
  rec.memoNumber = 3;
  callField("QQ1ABC", 4, {kK});
  EXPECT_EQ(call(), std::string(10, ' '));
  EXPECT_EQ(exchange4(), "    ");
  EXPECT_EQ(rec.memoNumber, 0);
  EXPECT_EQ(entryState().callCursor, 1);
  // Copies exactly the ten blank-padded characters of the field and leaves out the literal's
  // terminating zero.
  std::memcpy(entryState().previousCall.data(), "QQ2XYZ    ", 10);
  callField("", 1, {kCtrlL});
  EXPECT_EQ(call(), "QQ2XYZ    ");
}

TEST_F(FieldTest, JModeKeyShowsItsMark) {
  entrySettings().jMode = false;
  callField("", 1, {kCtrlJ});
  EXPECT_TRUE(entrySettings().jMode);
  EXPECT_EQ(rowText(1, 1, 1), "J");
  EXPECT_EQ(cellAttr(1, 1), attrRed);
  // The same key switches the mode back off, and the mark must be blanked, not just left undrawn.
  callField("", 1, {kCtrlJ});
  EXPECT_EQ(rowText(1, 1, 1), " ");
}

TEST_F(FieldTest, InsKeyShowsItsMark) {
  entryState().insertMode = true;
  callField("", 1, {keyIns});
  EXPECT_FALSE(entryState().insertMode);
  EXPECT_EQ(rowText(3, 76, 78), "   ");
  callField("", 1, {keyIns});
  EXPECT_EQ(rowText(3, 76, 78), "INS");
}

TEST_F(FieldTest, ReturnCommitsFromEitherField) {
  setExchange(rec, "20H");
  setCall(rec, "QQ1ABC");
  key(keyReturn);
  editCallField(rec);
  EXPECT_TRUE(entryState().commit);
  key(keyReturn);
  editExchangeField(rec);
  EXPECT_TRUE(entryState().commit);
  // SPACE leaves without a commit.
  space();
  // The commit flag is still true from the RETURN above, so this shows that the editor clears it
  // itself when the field is left with SPACE.
  editExchangeField(rec);
  EXPECT_FALSE(entryState().commit);
}

// The minute keys walk over the hour, the day and the year; February
// always has 29 days.
TEST_F(FieldTest, MinuteKeysCrossDays) {
  struct Case {
    int month, day, time;
    KeyCode key;
    int wantMonth, wantDay, wantTime;
  };
  // Times are decimal hhmm, so a minute step has to carry at 60: 1259 plus one is 1300, not 1260.
  // 2359 plus one on 12/31 carries through hour, day, month and year to 1/1 at 0, and one minute
  // back from 3/1 at 0 lands on 2/29 at 2359.
  const Case cases[] = {
      {12, 31, 2359, kCtrlP, 1, 1, 0},  {3, 1, 0, kCtrlO, 2, 29, 2359},
      {2, 29, 2359, kCtrlP, 3, 1, 0},   {1, 1, 0, kCtrlO, 12, 31, 2359},
      {4, 30, 2359, kCtrlP, 5, 1, 0},   {5, 3, 1259, kCtrlP, 5, 3, 1300},
      {5, 3, 1300, kCtrlO, 5, 3, 1259}, {5, 1, 0, kCtrlO, 4, 30, 2359},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.month << "/" << c.day << " " << c.time);
    rec.month = static_cast<std::uint8_t>(c.month);
    rec.day = static_cast<std::uint8_t>(c.day);
    rec.time = static_cast<std::uint16_t>(c.time);
    callField("", 1, {c.key});
    EXPECT_EQ(rec.month, c.wantMonth);
    EXPECT_EQ(rec.day, c.wantDay);
    EXPECT_EQ(rec.time, c.wantTime);
  }
}

TEST_F(FieldTest, TypedTimeModeRemembersTheDateAndShowsIt) {
  EntrySettings &es = entrySettings();
  es.typedTimeMode = true;
  rec.month = 12;
  rec.day = 31;
  rec.time = 2359;
  callField("", 1, {kCtrlP});
  EXPECT_EQ(es.typedMonth, 1);
  EXPECT_EQ(es.typedDay, 1);
  EXPECT_EQ(es.typedTime, 0);
  // The literal is split because a hex escape takes all hex digits that follow it: unsplit, the 1
  // would be read as part of the escape.
  EXPECT_EQ(rowText(2, 2, 7), "Jan\x95"
                              "1\x95"); // no letter of the title between
  EXPECT_EQ(cellAttr(2, 2), attrYellow);
  EXPECT_EQ(rowText(23, 2, 5), "0000");
  // The next stamp takes the remembered date and time.
  QsoRecord next = blankRecord();
  // A blank record picks up 1/1 at 0 although the minute key changed a different record, so the
  // date and time travel through the settings.
  stampTime(next);
  EXPECT_EQ(next.month, 1);
  EXPECT_EQ(next.day, 1);
  EXPECT_EQ(next.time, 0);
}

TEST_F(FieldTest, TimeWindowAndInlineEditorTakeOnlyValidTimes) {
  struct Case {
    const char *name;
    KeyCode opener;
    const char *typed;
    int want;
  };
  // The two editors have different limits: the window accepts 2460 but refuses 1261, while the
  // inline editor accepts 2400 and refuses 2401. A refused entry leaves the preset 1200 in both
  // the record and the remembered time.
  const Case cases[] = {
      {"window takes 2359", kV, "2359", 2359},
      {"window takes hour 24", kV, "2460", 2460},
      {"window refuses minute 61", kV, "1261", 1200},
      {"inline takes 2400", kCtrlV, "2400", 2400},
      {"inline refuses 2401", kCtrlV, "2401", 1200},
      {"inline takes leading zeros", kCtrlV, "0905", 905},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    rec.time = 1200;
    entrySettings().typedTime = 1200;
    // Four digits typed over the preset time replace it.
    key(c.opener);
    type(c.typed);
    // RETURN ends the time entry; the SPACE after it leaves the call field so that editCallField
    // returns.
    key(keyReturn);
    space();
    setCall(rec, "");
    entryState().callCursor = 1;
    editCallField(rec);
    EXPECT_EQ(rec.time, c.want);
    EXPECT_EQ(entrySettings().typedTime, c.want);
  }
  // ESC in the window keeps the time.
  rec.time = 1200;
  key(kV);
  type("1");
  key(keyEsc);
  space();
  editCallField(rec);
  EXPECT_EQ(rec.time, 1200);
}

// Band, mode, power and report steps.
TEST(EntrySteps, BandStepsWrapOverTheContestBands) {
  // Indexed by band number: 1 to 6 are enabled, 0 and 7 to 12 are not.
  bool enabled[13] = {false, true,  true,  true,  true,  true, true,
                      false, false, false, false, false, false};
  EXPECT_EQ(steppedBand(6, +1, enabled), 1);
  EXPECT_EQ(steppedBand(1, -1, enabled), 6);
  EXPECT_EQ(steppedBand(3, +1, enabled), 4);
  // Bands no key gives (a damaged record) step onto the contest bands.
  EXPECT_EQ(steppedBand(200, -1, enabled), 6);
  EXPECT_EQ(steppedBand(200, +1, enabled), 1);
  EXPECT_EQ(steppedBand(0, -1, enabled), 6);
  // With band 2 disabled, a step up from 1 has to skip it and land on 3.
  enabled[2] = false;
  EXPECT_EQ(steppedBand(1, +1, enabled), 3);
  // A mode the new band does not take falls back to SSB, as does the unknown mode 9, while band 0
  // forces CW. Band 5 keeps AM here even though the mode key never steps to AM on that band.
  EXPECT_EQ(modeAfterBandChange(1, modeFm), modeSsb);
  EXPECT_EQ(modeAfterBandChange(6, modeFm), modeFm);
  EXPECT_EQ(modeAfterBandChange(5, modeAm), modeAm);
  EXPECT_EQ(modeAfterBandChange(0, modeSsb), modeCw);
  EXPECT_EQ(modeAfterBandChange(3, 9), modeSsb);
}

TEST(EntrySteps, ModeStepsPerBand) {
  // Collects five modes starting from SSB, enough to show the wrap even on a band with four modes.
  // The mode value indexes the letters directly, so it must stay within 0 to 3.
  auto walk = [](std::uint8_t band) {
    std::string s;
    std::uint8_t m = modeSsb;
    for (int i = 0; i < 5; ++i) {
      s += "SCFA"[m];
      m = steppedMode(band, m);
    }
    return s;
  };
  EXPECT_EQ(walk(6), "SCFAS");
  EXPECT_EQ(walk(2), "SCSCS");
  EXPECT_EQ(walk(5), "SCFSC");
  EXPECT_EQ(steppedMode(0, modeSsb), modeCw);
  EXPECT_EQ(steppedMode(0, modeCw), modeCw);
}

TEST(EntrySteps, PowerAndReportSteps) {
  EXPECT_EQ(steppedPower(0), 1);
  EXPECT_EQ(steppedPower(2), 3);
  EXPECT_EQ(steppedPower(3), 0);
  EXPECT_EQ(steppedPower(9), 0);
  // The strength is the units digit and wraps from 9 to 1. The readability is the tens digit and
  // wraps from 5 to 1, so 59 becomes 19 and 45 becomes 55, the other digit staying as it was.
  EXPECT_EQ(steppedStrength(59), 51);
  EXPECT_EQ(steppedStrength(51), 52);
  EXPECT_EQ(steppedReadability(59), 19);
  EXPECT_EQ(steppedReadability(19), 29);
  EXPECT_EQ(steppedReadability(45), 55);
}

TEST_F(LoggerTest, BandAndModeKeysOnTheEntryLine) {
  constexpr KeyCode kB = 0x2D62, kM = 0x2F6D, kS = 0x1E73, kR = 0x1372, kP = 0x1970;
  // The letters are taken by band number counted from 0: 3.5 MHz is band 1 and gets L, 7 MHz gets
  // M, 14 MHz gets H. Each band change below must therefore bring its own power letter.
  writeConfig("POWER HLMHLMH\r\n");
  space();
  std::vector<std::size_t> shots;
  for (KeyCode k : {kB, kM, kM, kB, kB, kB, kB, kM, kM, kB, kS, kR, kP}) {
    key(k);
    // The copy is taken just before the next key is read, so it shows the line after k has been
    // handled. For the last k, the next key is the first of exitKeys().
    shots.push_back(hp.markSnapshot());
  }
  exitKeys();
  EXPECT_EQ(run(), 1);
  // One row per key. Leaving 50 MHz in FM for 3.5 MHz falls back to SSB, and the report is 599 in
  // CW but 59 in the other modes. The last three keys step strength 59 to 51, readability 51 to 11
  // and power L to M.
  const char *want[] = {" 59     7   SSBM", "599     7   CW M", " 59     7   SSBM",
                        " 59     14  SSBH", " 59     21  SSBL", " 59     28  SSBM",
                        " 59     50  SSBH", "599     50  CW H", " 59     50  FM H",
                        " 59     3.5 SSBL", " 51     3.5 SSBL", " 11     3.5 SSBL",
                        " 11     3.5 SSBM"};
  for (std::size_t i = 0; i < shots.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(snapRow(shots[i], 23, 17, 32), want[i]);
  }
}

} // namespace
} // namespace vexa::test

namespace vexa::test {
namespace {

// Each key shows on screen as soon as it is handled, also where the
// terminal draws on its own only at its frame rate.
TEST_F(LoggerTest, EveryKeyOfTheFormIsOnScreenBeforeTheNextWait) {
  space(); // title box
  type("QQ1");
  space();
  type("20H");
  ret();
  exitKeys();
  // The pauses happen only while the script is being read, so setting this after queuing the keys
  // still covers all of them.
  hp.pauseAfterKeys = true;
  EXPECT_EQ(run(), 1);
  // The pauses after the title key, Q, Q, 1, SPACE, 2, 0, H and RETURN.
  ASSERT_GE(hp.atPause.size(), 9u);
  const char *calls[] = {"Q", "QQ", "QQ1", "QQ1"};
  // Index 0 is the pause after the title key, hence i + 1. The fourth entry repeats QQ1 because
  // SPACE leaves the call as it is and only moves to the exchange.
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    std::string want = calls[i];
    want.resize(10, ' ');
    EXPECT_EQ(rowOf(hp.atPause[i + 1], 23, 7, 16), want);
  }
  EXPECT_EQ(hp.atPause[4].pages[0].cursorCol, 20); // the exchange field
  EXPECT_EQ(rowOf(hp.atPause[5], 23, 20, 23), "2   ");
  EXPECT_EQ(hp.atPause[5].pages[0].cursorCol, 21);
  EXPECT_EQ(rowOf(hp.atPause[7], 23, 20, 23), "20H ");
  // After RETURN: the QSO in the log window, an empty form for the next.
  EXPECT_EQ(rowOf(hp.atPause[8], 22, 7, 23), "QQ1        5920H ");
  // Call and exchange are blank again, but the new form already carries the report 59.
  EXPECT_EQ(rowOf(hp.atPause[8], 23, 7, 23), "           59    ");
  EXPECT_EQ(hp.atPause[8].pages[0].cursorCol, 7);
}

} // namespace
} // namespace vexa::test
