// What the link shows: the terminal window with its saved screen, the
// notices of row 24, and opening and closing the line at start-up and exit.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "link_fixture.h"
#include "log/durable.h"
#include "platform/encoding.h"
#include "screen/console.h"
#include "screen/keys.h"
#include "screen/windows.h"
#include "support/work_dir.h"

namespace vexa::test {
namespace {

const KeyCode keyPlus = makeKey(0x26, '+');

class TerminalWindow : public LinkTest {
protected:
  void SetUp() override { open(); }
  // Row text of the window's inside (columns 2..79).
  std::string inside(int row) { return rowText(row, 2, 79); }
};

TEST_F(TerminalWindow, PlusSendsShowsWhatArrivedAndCloses) {
  putText(10, 10, attrWhite, "entry screen");
  line().inject("READY\r\n");
  hp.pushKeys({keyForChar('A'), keyPlus});
  terminalWindow();
  // Typed characters go out, not echoed; the received text was shown.
  EXPECT_EQ(line().sent(), "A+");
  EXPECT_EQ(shownRow(4, 2, 6), "READY");
  EXPECT_EQ(shownRow(4, 7, 10), "    ");
  // Closed again: the screen under it is back.
  EXPECT_EQ(rowText(10, 10, 21), "entry screen");
  EXPECT_EQ(hp.keysLeft(), 0u);
}

TEST_F(TerminalWindow, EscClosesWithoutSending) {
  hp.pushKey(keyEsc);
  terminalWindow();
  EXPECT_EQ(line().sent(), "");
}

TEST_F(TerminalWindow, KeysWithoutACharacterSendZeroThenScanCode) {
  hp.pushKeys({keyUp, keyF1, keyPlus});
  terminalWindow();
  EXPECT_EQ(line().sent(), std::string("\0\x3A\0\x62+", 5));
}

TEST_F(TerminalWindow, SecondOpeningShowsTheFirstScreenAndWhatCameSince) {
  line().inject("first line\r\n");
  hp.pushKey(keyPlus);
  terminalWindow();
  // Arrives while the window is closed; the line builder sees it too.
  line().inject("\\GET SCORE\r\nsecond");
  linkIdleTurn();
  EXPECT_EQ(linkState().queue.size(), 1u);
  EXPECT_NE(rowText(4, 2, 11), "first line"); // the entry screen is back
  hp.pushKey(keyPlus);
  terminalWindow();
  // During the second opening (before it closes) the screen held both.
  EXPECT_EQ(shownRow(4, 2, 11), "first line");
  EXPECT_EQ(shownRow(5, 2, 11), "\\GET SCORE");
  EXPECT_EQ(shownRow(6, 2, 7), "second");
  // The speed label on the bottom edge.
  EXPECT_EQ(shownRow(23, 3, 6), "1200");
  // The commands stayed queued while the window was open.
  EXPECT_EQ(linkState().queue.size(), 1u);
}

TEST_F(TerminalWindow, ShiftJisPairIsOneCharacterEvenWhenSplit) {
  const std::string kanji = utf8ToSjis("漢");
  ASSERT_EQ(kanji.size(), 2u);
  line().inject("x" + kanji.substr(0, 1));
  hp.pushKey(keyPlus);
  terminalWindow();
  line().inject(kanji.substr(1) + "y");
  hp.pushKey(keyPlus);
  terminalWindow();
  EXPECT_EQ(shownRow(4, 2, 5), "x" + kanji + "y");
  textScreen() = hp.lastShown;
  EXPECT_TRUE(isKanjiCell(cellCode(3, 4)));
  EXPECT_TRUE(isKanjiRightCell(cellCode(4, 4)));
}

TEST_F(TerminalWindow, ControlBytesStayCellsAndNulTabBelAreHandled) {
  // An escape sequence from the line is cells, not a command to the
  // terminal; NUL is skipped, TAB is a space, BEL rings nothing.
  line().inject(std::string("a\0b\tc\x07\x1b[2J", 10));
  hp.pushKey(keyPlus);
  terminalWindow();
  EXPECT_EQ(shownRow(4, 2, 9), "ab c\x1b[2J");
  EXPECT_TRUE(hp.beeps.empty());
}

TEST_F(TerminalWindow, NotOpenWithoutTheLink) {
  linkSettings().serialLinkEnabled = false;
  terminalWindow(); // no key read: the script is empty and nothing throws
  linkSettings().serialLinkEnabled = true;
  resetLinkState();
  terminalWindow();
  EXPECT_EQ(windowDepth(), 0);
}

TEST(TerminalSpeedLabel, EveryIndex) {
  const char *labels[] = {" 110", " 150", " 300", " 600",  "1200",
                          "2400", "4800", "9600", "19200", "38400"};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(terminalSpeedLabel(i), labels[i]);
}

class LinkDevice : public LinkTest {};

TEST_F(LinkDevice, GoneAndBackAreShownAndTheContestGoesOn) {
  linkSettings().comPort = "/dev/ttyUSB0";
  open();
  line().unplug("Input/output error");
  linkIdleTurn();
  EXPECT_EQ(rowText(24, 2, 30), "Link lost: Input/output error");
  // Replies while it is away are dropped, not waited for.
  line().inject("\\GET SCORE\r");
  linkIdleTurn();
  EXPECT_TRUE(processLinkCommand(2));
  EXPECT_EQ(line().sent(), "");
  line().plugBack();
  linkIdleTurn();
  EXPECT_EQ(rowText(24, 2, 24), "Link back: /dev/ttyUSB0");
  EXPECT_EQ(cellCode(39, 24), 0x95); // the old, longer message is gone
  EXPECT_EQ(ask("GET SCORE"), "SCORE 7MHz 0 0\r");
}

TEST_F(LinkDevice, OtherEndNotReadingIsShownOnce) {
  open();
  line().otherEndReading = false;
  const std::string big(4000, 'x');
  int dropped = 0;
  for (int i = 0; i < 10; ++i) dropped += sendBytes(big) ? 0 : 1;
  EXPECT_GT(dropped, 0);
  linkIdleTurn();
  EXPECT_EQ(rowText(24, 2, 36), "Link: nothing read at the other end");
}

TEST_F(LinkDevice, ConfiguredDeviceThatCannotBeOpenedStops) {
  linkSettings().comPort = "/dev/ttyUSB7";
  serial.failWith = "No such file or directory";
  try {
    openStationLink("LOG");
    FAIL() << "no error";
  } catch (const FatalError &e) {
    EXPECT_EQ(std::string(e.what()),
              "serial device /dev/ttyUSB7 (COMPORT): No such file or directory");
  }
  EXPECT_FALSE(linkState().line);
}

TEST_F(LinkDevice, BadFlowControlWordStops) {
  linkSettings().comPort = "/dev/ttyS0 RTSCST";
  EXPECT_THROW(openStationLink("LOG"), FatalError);
  EXPECT_EQ(serial.opens, 0);
}

TEST_F(LinkDevice, SwitchOffOpensNothing) {
  linkSettings().serialLinkEnabled = false;
  EXPECT_FALSE(openStationLink("LOG").opened);
  EXPECT_EQ(serial.opens, 0);
}

TEST_F(LinkDevice, PseudoTerminalNameShownAndWrittenBesideTheLog) {
  TempWorkDir dir("vexa-link");
  const LinkOpenResult r = openStationLink("CONTEST");
  ASSERT_TRUE(r.opened);
  EXPECT_TRUE(r.pseudoTerminal);
  EXPECT_EQ(rowText(24, 2, 24), std::string("Link: ") + headlessPtyName);
  std::ifstream in("CONTEST.pty");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, std::string(headlessPtyName) + "\n");
  closeStationLink();
  EXPECT_FALSE(std::filesystem::exists("CONTEST.pty"));
  EXPECT_FALSE(linkState().line);
}

TEST_F(LinkDevice, DeviceShownWithItsSpeed) {
  linkSettings().comPort = "/dev/ttyS0";
  linkSettings().baudIndex = 9;
  openStationLink("LOG");
  EXPECT_EQ(rowText(24, 2, 23), "Link: /dev/ttyS0 38400");
  EXPECT_EQ(line().options().baud, 38400);
}

TEST(LinkOptions, ComPortSettings) {
  const struct {
    const char *comPort;
    bool ok;
    const char *device;
    SerialFlow flow;
  } cases[] = {
      {"", true, "", SerialFlow::none},
      {"pty", true, "", SerialFlow::none},
      {"/dev/ttyUSB0", true, "/dev/ttyUSB0", SerialFlow::none},
      {"/dev/ttyUSB0 rtscts", true, "/dev/ttyUSB0", SerialFlow::rtsCts},
      {"/dev/ttyS1\tXONXOFF", true, "/dev/ttyS1", SerialFlow::xonXoff},
      {"/dev/ttyS1 NONE", true, "/dev/ttyS1", SerialFlow::none},
      {"/dev/ttyS1 FAST", false, "", SerialFlow::none},
      {"/dev/ttyS1 RTSCTS X", false, "", SerialFlow::none},
      {"PTY RTSCTS", false, "", SerialFlow::none},
  };
  for (const auto &c : cases) {
    resetLinkSettings();
    linkSettings().comPort = c.comPort;
    SerialOptions o;
    std::string error;
    EXPECT_EQ(serialOptionsFromSettings(o, error), c.ok) << c.comPort;
    if (!c.ok) continue;
    EXPECT_EQ(o.device, c.device) << c.comPort;
    EXPECT_EQ(o.flow, c.flow) << c.comPort;
    EXPECT_EQ(o.baud, 1200);
  }
  resetLinkSettings();
}

} // namespace
} // namespace vexa::test
