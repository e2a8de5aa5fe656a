// The CW keys of the entry form on the headless platform, with the keyer
// driven tick by tick from the script's idle turns: what goes out on the
// key line (decoded back to text), what the form does meanwhile.
#include <deque>

#include "entry_fixture.h"
#include "keyer/keyboard_sending.h"
#include "keyer/keyer_fixture.h"
#include "keyer/messages.h"
#include "support/morse_decode.h"

namespace vexa::test {
namespace {

constexpr KeyCode kM = 0x2F6D, kF = 0x2066, kZ = 0x297A, kCtrlZ = 0x291A, kI = 0x1769;
constexpr KeyCode kCtrlQ = 0x1011, kCtrlL = 0x250C, kGrphC = 0x2B82;
constexpr std::uint64_t ticksPerIdle = 33;

class CwEntry : public LoggerTest {
protected:
  RecordingOutput out;
  // Patterns keyed on the paddle, one after the other, from the idle turns.
  std::deque<std::string> paddle;
  // The call field after each of them.
  std::vector<std::string> callsSeen;

  CwEntry() {
    writeConfig("MYCALL QQ1XYZ\r\nPOWER HHHHHHH\r\nWPM 40\r\nCQMAX 3\r\nLOOP 0.2\r\n"
                "F1_A CQ $M\r\nF2_A TU $C 5NN\r\nF3_A TU $M\r\nF4_A NR?\r\n"
                "F8_A NO $C DUPE\r\nF1_B QRZ?\r\nF2_B R $C\r\n");
    // At the title box the real-time driver stops: from then on the keyer
    // runs only in the script's idle turns, so every test sees the same
    // ticks whatever the machine's speed.
    hp.atNextKey([this] {
      closeKeyerDevices();
      setKeyerOutput(&out);
      hp.onIdle = [this] {
        keyerAdvance(ticksPerIdle);
        {
          KeyerLock lock(keyerMutex());
          if (keyer().sending) lastSending_ = keyer().tickCount;
        }
        playPaddle();
      };
    });
    hp.holdKeys = [this] {
      auto it = holds_.find(hp.nextIndex() - hp.keysLeft());
      return it != holds_.end() && !it->second();
    };
    hp.idleLimit = 1'000'000;
  }
  ~CwEntry() override { setKeyerOutput(nullptr); }

  // The next key pushed is pressed only once `ready` holds.
  void when(std::function<bool()> ready) { holds_[hp.nextIndex()] = std::move(ready); }
  // The keyer has been idle a while (so what is sent next stands apart on
  // the line as a word of its own).
  void whenIdle() {
    when([this] {
      KeyerLock lock(keyerMutex());
      return !keyer().sending && keyer().tickCount > lastSending_ + 1500;
    });
  }
  // The TAB answer has been settled (the call went out, the form moved on).
  static bool tabSettled() { return !entryState().tabPending; }
  std::string keyed() const { return decodeMorseTicks(out.edges(keyLine), keyer().dotTicks + 1.0); }
  void cw() { key(kM); } // SSB -> CW
  void exitWhenIdle() {
    whenIdle();
    exitKeys();
  }
  QsoRecord stored(int i) {
    const std::string bin = readFile("TEST.bin");
    return recordFromBytes(reinterpret_cast<const std::uint8_t *>(bin.data()) +
                           static_cast<std::size_t>(i) * qsoRecordSize);
  }

private:
  std::map<std::size_t, std::function<bool()>> holds_;
  std::uint64_t lastSending_ = 0;
  std::size_t element_ = 0;
  int releaseTurns_ = 0;

  // One element at a time on its contact (dot left, dash right) until the
  // keyer has taken it, then the contacts open until the character ends.
  void playPaddle() {
    if (paddle.empty()) return;
    const std::string &p = paddle.front();
    if (element_ < p.size()) {
      const std::uint16_t before = keyer().paddleWrite;
      paddlePoll(p[element_] == '.', p[element_] == '-');
      if (keyer().paddleWrite != before) ++element_;
      return;
    }
    // The character ends 1.5 dots after its last element has sounded; the
    // form takes it at its next look.
    if (keyer().sending) return;
    if (++releaseTurns_ < 3) return;
    callsSeen.push_back(rowText(23, 7, 16));
    paddle.pop_front();
    element_ = 0;
    releaseTurns_ = 0;
  }
};

TEST_F(CwEntry, FunctionKeySendsTheMessageForTheTypedCall) {
  space();
  cw();
  type("QQ2XY");
  key(keyF2);
  const std::size_t sending = hp.markSnapshot();
  whenIdle();
  key(kF); // the other set
  const std::size_t setB = hp.markSnapshot();
  key(keyF2);
  whenIdle();
  key(kF);
  key(keyF1);
  exitWhenIdle();
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(keyed(), "TU QQ2XY 5NN R QQ2XY CQ QQ1XYZ");
  // Row 25: the labels of set A, then of set B.
  EXPECT_EQ(snapRow(sending, 25, 1, 16), "CQ QQ1X TU $C 5 ");
  EXPECT_EQ(snapAttr(sending, 1, 25), attrCyanReverse);
  EXPECT_EQ(snapRow(sending, 25, 65, 79), " Multi  Partial");
  EXPECT_EQ(snapRow(setB, 25, 1, 16), "QRZ?    R $C    ");
}

TEST_F(CwEntry, TabAnswerTakesTheCorrectedCallThenTheExchange) {
  space();
  cw();
  type("QQ2XY");
  key(keyTab);
  type("Z"); // while the keyer is still on "TU"
  // The call has gone out: the form is in the exchange field.
  when(tabSettled);
  type("13H");
  ret();
  exitWhenIdle();
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(keyed(), "TU QQ2XYZ 5NN");
  EXPECT_EQ(callWord(stored(0)), "QQ2XYZ");
  EXPECT_EQ(std::string(stored(0).exchange.data(), 3), "13H");
}

TEST_F(CwEntry, TabOnADupeKeysMessageEightThenShowsTheDupe) {
  space();
  cw();
  logQso("QQ1ABC", "20H");
  whenIdle();
  type("QQ1ABC");
  key(keyTab);
  when(tabSettled);
  const std::size_t notice = hp.markSnapshot();
  space(); // the notice's key
  const std::size_t after = hp.markSnapshot();
  exitWhenIdle();
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(keyed(), "NO QQ1ABC DUPE");
  EXPECT_EQ(snapRow(notice, 24, 7, 12), "QQ1ABC");
  EXPECT_EQ(snapRow(after, 23, 7, 16), std::string(10, ' ')); // the form cleared
  EXPECT_EQ(readFile("TEST.bin").size(), qsoRecordSize);
}

TEST_F(CwEntry, PendingTabIsSettledBeforeAWindowOpens) {
  // The call corrected into a dupe while the answer goes out; GRPH+C opens
  // a window, so the answer first becomes message 8 for the call as it is.
  space();
  cw();
  logQso("QQ1ABC", "20H");
  whenIdle();
  type("QQ1AB");
  key(keyTab);
  type("C");
  when([] { return keyer().position > 2 * 16 + 1; }); // past "TU"
  key(kGrphC);
  const std::size_t menu = hp.markSnapshot();
  key(keyEsc);
  when(tabSettled);
  space(); // the dupe notice
  exitWhenIdle();
  EXPECT_EQ(run(), 1);
  EXPECT_NE(snapRow(menu, 4, 27, 54).find("CW functions"), std::string::npos);
  EXPECT_EQ(keyed(), "TU QQ1ABC DUPE");
  EXPECT_EQ(readFile("TEST.bin").size(), qsoRecordSize);
}

TEST_F(CwEntry, CommitAnswersAndExchangeTab) {
  space();
  cw();
  type("QQ2XY");
  space();
  type("13");
  key(keyForChar(';')); // not valid: message 4 and "Invalid number"
  const std::size_t invalid = hp.markSnapshot();
  space();
  whenIdle();
  key(keyTab); // message 2, nothing pending
  whenIdle();
  type("H");
  key(keyForChar('+'));
  exitWhenIdle();
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(keyed(), "NR? TU QQ2XY 5NN TU QQ1XYZ");
  EXPECT_NE(snapRow(invalid, 24, 1, 40).find("Invalid number"), std::string::npos);
  EXPECT_EQ(std::string(stored(0).exchange.data(), 3), "13H");
}

TEST_F(CwEntry, CqLoopThatACallCharacterStops) {
  // In the loop wait after the first CQ.
  auto waiting = [] { return slotCode(0, keyer().position) == code::cqRepeat; };
  space();
  cw();
  key(kCtrlZ);
  when(waiting);
  type("Q"); // stops the loop at once
  bool sendingAfter = true;
  std::uint8_t portAfter = 0xFF;
  hp.atNextKey([&] {
    sendingAfter = keyer().sending;
    portAfter = keyer().port;
  });
  const std::size_t stopped = hp.markSnapshot();
  key(keyBs);
  whenIdle();
  key(kZ); // typing does not stop this one
  when(waiting);
  type("Q");
  whenIdle();
  const std::size_t done = hp.markSnapshot();
  key(keyBs);
  exitWhenIdle();
  EXPECT_EQ(run(), 1);
  EXPECT_FALSE(sendingAfter);
  EXPECT_EQ(portAfter, 0);
  EXPECT_EQ(snapRow(stopped, 23, 7, 8), "Q ");
  EXPECT_EQ(snapRow(done, 23, 7, 8), "Q ");
  // Once, then the whole loop of three.
  EXPECT_EQ(keyed(), "CQ QQ1XYZ CQ QQ1XYZ CQ QQ1XYZ CQ QQ1XYZ");
}

TEST_F(CwEntry, EscapeLeavesEveryLineOffAtOnce) {
  writeConfig("MYCALL QQ1XYZ\r\nPOWER HHHHHHH\r\nPTTDELAY 20\r\nF1_A CQ CQ CQ $M $M\r\n");
  space();
  cw();
  key(keyF1);
  when([] { return (keyer().port & keyLine) != 0; });
  std::uint8_t portAfter = 0xFF;
  std::uint64_t escTick = 0;
  hp.atNextKey([&] { escTick = keyer().tickCount; });
  key(keyEsc);
  hp.atNextKey([&] { portAfter = keyer().port; });
  key(keyEsc); // idle now: the second ESC opens the main menu
  const std::size_t menu = hp.markSnapshot();
  key(keyEsc);
  exitKeys();
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(portAfter, 0);
  EXPECT_NE(snapRow(menu, 3, 3, 23).find("Main"), std::string::npos);
  ASSERT_FALSE(out.ports.empty());
  // The last change: every line off, at the tick of the ESC.
  bool found = false;
  for (const auto &p : out.ports)
    if (p.tick == escTick && p.value == 0) found = true;
  EXPECT_TRUE(found);
  EXPECT_EQ(out.edges(pttLine).size(), 2u);
}

TEST_F(CwEntry, PaddleTypesIntoTheCallField) {
  space();
  type("QQ2X");
  // Y, then BS (eight dots), then "?" (no letter), then CTRL+W.
  hp.atNextKey([this] { paddle = {"-.--", "........", "..-.-..", "...-."}; });
  key(kCtrlQ);
  when([this] { return paddle.empty(); });
  key(kCtrlQ);
  exitKeys();
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(callsSeen,
            (std::vector<std::string>{"QQ2XY     ", "QQ2X      ", "QQ2X?     ", "          "}));
}

TEST_F(CwEntry, QrlAndKeyboardSending) {
  space();
  cw();
  hp.pushShifted(kCtrlL); // SHIFT+CTRL+L: QRL?
  whenIdle();
  key(kI);
  type("TEST");
  key(keyForChar(';')); // back to the form, the keyer goes on
  const std::size_t back = hp.markSnapshot();
  when([] { return slotCode(0, keyer().position) == code::hold; });
  key(keyEsc); // ends the transmission
  exitWhenIdle();
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(keyed(), "QRL? TEST");
  EXPECT_EQ(snapRow(back, 10, 23, 30).find("Keyboard"), std::string::npos) << "the window closed";
  EXPECT_FALSE(keyer().sending);
}

TEST_F(CwEntry, MessageEditorOnlyInCw) {
  space();
  key(keyShiftF(1)); // SSB: nothing
  const std::size_t ssb = hp.markSnapshot();
  cw();
  key(keyShiftF(1));
  const std::size_t editor = hp.markSnapshot();
  key(makeKey(0x12, 0x05)); // CTRL+E: to the end
  type(" TEST");
  ret();
  const std::size_t labels = hp.markSnapshot();
  exitKeys();
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(snapRow(ssb, 4, 3, 78).find("Message"), std::string::npos);
  EXPECT_NE(snapRow(editor, 4, 3, 78).find("Message #1a"), std::string::npos);
  EXPECT_EQ(snapRow(labels, 25, 1, 7), "CQ QQ1X");
  EXPECT_EQ(messageSettings().cwMessages[1][1], "CQ QQ1XYZ TEST");
}

} // namespace
} // namespace vexa::test
