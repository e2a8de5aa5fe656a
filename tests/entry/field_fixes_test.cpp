#include "entry_fixture.h"
#include "support/log_records.h"

namespace vexa::test {
namespace {

constexpr KeyCode kBandUp = 0x2D62;   // b
constexpr KeyCode kBandDown = 0x9200; // CTRL+f1

std::vector<std::string> callsIn(const std::string &bin) { return callsOfLog(bin); }

// Keys typed ahead of a notice the operator did not ask for are dropped
// with it: the notice is answered only by a key pressed after it, and
// nothing of the type-ahead turns into a wrong call.
TEST_F(LoggerTest, TypeAheadUnderANoticeNeverBecomesAWrongQso) {
  struct Case {
    const char *name;
    const char *typedAhead;
  };
  const Case cases[] = {
      // JA1AAA is a dupe: the dupe notice and its pause.
      {"dupe", "JA1AAA 10H\rJA7BBB 06H\r"},
      // An incomplete number: "Invalid number".
      {"invalid number", "JA2AAA 1\rJA3CCC 10H\r"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh log: without the .bak of the last run as well, which start-up
    // would offer to recover from.
    for (const char *f : {"TEST.bin", "TEST.mem", "TEST.bak"}) std::filesystem::remove(f);
    resetLogStore();
    space(); // title box
    logQso("JA1AAA", "10H");
    hp.typeAhead(c.typedAhead);
    space(); // pressed after the notice is shown: dismisses it, does nothing else
    key(keyEsc);
    key(keyEsc); // the main menu ESC opened
    exitKeys();
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(callsIn(readFile("TEST.bin")), std::vector<std::string>{"JA1AAA"});
    EXPECT_FALSE(hp.discarded.empty());
    hp.discarded.clear();
  }
}

// A band key in the exchange field after the call was checked: the commit
// checks again and a dupe takes the dupe path instead of being logged.
TEST_F(LoggerTest, CommitChecksTheDupeAgainOnTheBandItWillBeStoredOn) {
  space();
  logQso("QQ1AAC", "10H"); // 3.5 MHz
  key(kBandUp);            // 7 MHz
  type("QQ1AAC");
  space(); // not a dupe on 7 MHz: the exchange is filled from 3.5
  key(kBandDown);
  ret();
  space(); // dismisses the dupe notice
  exitKeys();
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(callsIn(readFile("TEST.bin")), std::vector<std::string>{"QQ1AAC"});
  bool warned = false;
  for (const TextScreen &p : hp.pauses) warned = warned || rowOf(p, 23, 7, 16) == "DUPE!!!   ";
  EXPECT_TRUE(warned);
}

TEST_F(LoggerTest, ClockRunsOnRowOneWithTheClockSwitch) {
  for (bool clock : {true, false}) {
    SCOPED_TRACE(clock ? "-CL" : "no clock");
    space();
    type("QQ1A");
    const std::size_t at = hp.markSnapshot();
    key(keyEsc);
    key(keyEsc); // the main menu ESC opened
    exitKeys();
    std::vector<std::string> args = {"TEST"};
    if (clock) args.push_back("-CL");
    EXPECT_EQ(run(args), 1);
    const std::string shown = snapRow(at, 1, 71, 78);
    if (clock) {
      EXPECT_EQ(shown.substr(0, 6), "12:34:") << shown;
      EXPECT_EQ(shown[2], ':');
    } else {
      EXPECT_EQ(shown, std::string(8, ' '));
    }
  }
}

TEST_F(LoggerTest, DataWindowShowsTheSideTonesRealState) {
  for (bool tone : {false, true}) {
    SCOPED_TRACE(tone ? "TONE ON" : "TONE OFF");
    writeConfig(std::string("MYCALL QQ1XYZ\r\nTONE ") + (tone ? "ON" : "OFF") + "\r\n");
    const std::size_t at = hp.markSnapshot();
    space();
    exitKeys();
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(snapRow(at, 3, 43, 44), tone ? "ST" : "  ");
  }
}

} // namespace
} // namespace vexa::test

namespace vexa::test {
namespace {

// Every device that fails to open is named with its full reason, each on a
// line of its own: a second error no longer hides the first.
TEST_F(LoggerTest, DeviceErrorsAreWrappedOneDeviceALine) {
  writeConfig("MYCALL QQ1XYZ\r\nKEYPORT SERIAL /nonexistent/keying-adapter-with-a-long-name\r\n"
              "PADDLE /nonexistent/paddle\r\n");
  const std::size_t notice = hp.markSnapshot();
  space(); // the error window
  space(); // the title box
  exitKeys();
  EXPECT_EQ(run(), 1);
  std::string screen;
  for (int row = 1; row <= 25; ++row) screen += snapRow(notice, row, 1, 80) + "\n";
  EXPECT_NE(screen.find("/nonexistent/keying-adapter-with-a-long-name"), std::string::npos)
      << screen;
  EXPECT_NE(screen.find("/nonexistent/paddle"), std::string::npos) << screen;
  EXPECT_NE(screen.find("No such file or directory"), std::string::npos) << screen;
}

TEST(WrapText, BreaksAtSpacesAndNewLines) {
  EXPECT_EQ(wrapText("one two three", 7), (std::vector<std::string>{"one two", "three"}));
  EXPECT_EQ(wrapText("a\nb", 10), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(wrapText("abcdefghij", 4), (std::vector<std::string>{"abcd", "efgh", "ij"}));
  // A Shift-JIS pair is never split.
  EXPECT_EQ(wrapText("a\x83\x41\x83\x42", 2),
            (std::vector<std::string>{"a", "\x83\x41", "\x83\x42"}));
}

} // namespace
} // namespace vexa::test

namespace vexa::test {
namespace {

// Whenever the PTT line is on, for whatever reason, row 1 says so.
TEST_F(LoggerTest, PttMarkShowsWhileThePttLineIsOn) {
  space();
  key(keyXfer);
  const std::size_t on = hp.markSnapshot();
  key(keyXfer);
  const std::size_t off = hp.markSnapshot();
  exitKeys();
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(snapRow(on, 1, 66, 68), "PTT");
  EXPECT_EQ(snapAttr(on, 66, 1), attrRed | attrReverseBit);
  EXPECT_EQ(snapRow(off, 1, 66, 68), "   ");
}

} // namespace
} // namespace vexa::test
