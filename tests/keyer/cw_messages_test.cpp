#include "cw_fixture.h"

namespace vexa::test {
namespace {

using CwMessages = CwTest;

TEST_F(CwMessages, MacroExpansion) {
  struct Case {
    const char *name;
    std::string text;
    bool ptt;
    std::string want;
    int callFieldStart;
  } cases[] = {
      {"the report message", "$C $R$Q$P", false, "QQ2XY%%%%% 5NNAOAM", 1},
      {"with PTT control", "$C $R$Q$P", true, "(QQ2XY%%%%% 5NNAOAM)", 2},
      {"the speed prefix counts out", ">25TU $C", false, ">25TU QQ2XY%%%%%", 4},
      {"PTT bracket after the prefix", ">25TU $C", true, ">25(TU QQ2XY%%%%%)", 5},
      {"no power set: 500 W", "$W", false, "5OO", 0},
      {"$S removed", "A$SB", false, "AB", 0},
      {"a $ before $M stays", "DE $$M", false, "DE $QQ1ABC", 0},
      {"$V is $Q", "$V", false, "AOA", 0},
      {"every occurrence", "$M $M", false, "QQ1ABC QQ1ABC", 0},
      {"an earlier $C is the bare call", "$C $C", false, "QQ2XY QQ2XY%%%%%", 7},
  };
  for (const Case &c : cases) {
    setPttControl(c.ptt);
    QsoRecord r = qso;
    if (std::string(c.name) == "no power set: 500 W") r.power = powerNone;
    const Expansion e = expandMacros(c.text, r);
    EXPECT_EQ(e.text, c.want) << c.name;
    EXPECT_EQ(e.callFieldStart, c.callFieldStart) << c.name;
  }
}

TEST_F(CwMessages, WattsAndCutLetters) {
  const char *watts[] = {"OOA", "OO2", "OO5", "OAO", "O2O", "O25",
                         "O5O", "AOO", "2OO", "5OO", "AKW"};
  for (int p = 0; p <= 10; ++p) {
    QsoRecord r = qso;
    r.power = static_cast<std::uint8_t>(p);
    EXPECT_EQ(expandMacros("$W", r).text, watts[p]) << p;
  }
  QsoRecord r = qso;
  r.power = 11;
  EXPECT_EQ(expandMacros("[$W$P]", r).text, "[]");
  r.power = powerNone;
  messageSettings().cutZero = 'T';
  EXPECT_EQ(expandMacros("$W", r).text, "5TT");
  // A cut letter that is the digit itself sends the digit.
  messageSettings().cutOne = '1';
  messageSettings().provText = "110";
  EXPECT_EQ(expandMacros("$Q", r).text, "11T");
}

TEST_F(CwMessages, ValuesHoldingMacrosAndEmptyValues) {
  // A value that holds a macro of its own kind is not expanded again.
  messageSettings().myCall = "$M";
  EXPECT_EQ(expandMacros("$M", qso).text, "$M");
  // Empty values are simply removed.
  messageSettings().myCall.clear();
  messageSettings().provText.clear();
  EXPECT_EQ(expandMacros("$M$Q$O", qso).text, "");
  // The operator's text for the mode.
  loadOperatorLines({"TARO                L         TARO PHONE          TARO CW"});
  QsoRecord r = qso;
  r.operatorNumber = 2;
  EXPECT_EQ(expandMacros("OP $O", r).text, "OP TARO CW");
  r.mode = modeSsb;
  EXPECT_EQ(expandMacros("OP $O", r).text, "OP TARO PHONE");
  // Wildcards of the call field go out as "?", never as the hold code.
  setCall(r, "QQ2#Y*");
  EXPECT_EQ(expandMacros("$C", r).text, "QQ2?Y?%%%%");
}

TEST_F(CwMessages, SendMessageCompilesAndKeys) {
  message(1, 2, "$C $R$Q$P");
  sendFixedMessage(2, qso);
  EXPECT_TRUE(slotHolds("QQ2XY%%%%% 5NNAOAM"));
  EXPECT_EQ(keyer().callFieldStart, 1);
  runUntilIdle();
  // The padding is skipped.
  EXPECT_EQ(keyed(), "QQ2XY 5NNAOAM");
  EXPECT_EQ(keyer().callFieldStart, 0);

  // With PTT control: PTT on first and off at the end, the call field one
  // further on.
  setPttControl(true);
  setPttDelay(10);
  out.ports.clear();
  sendFixedMessage(2, qso);
  EXPECT_TRUE(slotHolds("(QQ2XY%%%%% 5NNAOAM)"));
  EXPECT_EQ(keyer().callFieldStart, 2);
  runUntilIdle();
  const auto ptt = out.edges(pttLine);
  const auto key = out.edges(keyLine);
  ASSERT_EQ(ptt.size(), 2u);
  ASSERT_FALSE(key.empty());
  EXPECT_LT(ptt[0].first, key.front().first);
  EXPECT_GT(ptt[1].first, key.back().first);
  EXPECT_EQ(keyed(), "QQ2XY 5NNAOAM");
}

TEST_F(CwMessages, MessageSetsAndEmptyMessages) {
  message(1, 3, "TU");
  message(2, 3, "R TU");
  sendMessage(3, qso);
  runUntilIdle();
  EXPECT_EQ(keyed(), "TU");
  out.ports.clear();
  switchMessageSet(qso);
  EXPECT_EQ(messageSettings().cwSet, 2);
  sendMessage(3, qso);
  runUntilIdle();
  EXPECT_EQ(keyed(), "R TU");
  // Fixed messages come from set 1 whatever the set.
  out.ports.clear();
  sendFixedMessage(3, qso);
  runUntilIdle();
  EXPECT_EQ(keyed(), "TU");
  switchMessageSet(qso);
  EXPECT_EQ(messageSettings().cwSet, 1);

  // "$M" with no own call: the keyer starts and ends at once.
  messageSettings().myCall.clear();
  message(1, 5, "$M");
  out.ports.clear();
  sendMessage(5, qso);
  EXPECT_TRUE(keyer().sending);
  EXPECT_TRUE(slotHolds(""));
  EXPECT_LE(runUntilIdle(), 100u);
  EXPECT_TRUE(out.edges(keyLine).empty());
}

TEST_F(CwMessages, MessageCutShortStillDropsPtt) {
  // A character without a Morse code ends the message before its ")":
  // the transmitter must not stay keyed.
  setPttControl(true);
  setPttDelay(10);
  message(1, 1, "TU!K");
  sendMessage(1, qso);
  runUntilIdle();
  EXPECT_EQ(keyed(), "TU");
  EXPECT_EQ(keyer().port, 0);
  // The same for a message longer than a slot holds.
  message(1, 1, std::string(100, 'E') + "$Q");
  messageSettings().provText = std::string(100, 'T');
  out.ports.clear();
  sendMessage(1, qso);
  runUntilIdle();
  EXPECT_EQ(keyer().port, 0);
  EXPECT_EQ(out.edges(pttLine).size(), 2u);
}

TEST_F(CwMessages, CallCorrection) {
  // TU, then the call field from character 4 on.
  message(1, 2, "TU $C K");
  struct Case {
    const char *name;
    // When the correction is typed: the keyer's position before it.
    std::function<bool()> when;
    std::string want;
  } cases[] = {
      {"before the field", [] { return keyer().position > 20; }, "TU QQ2XYZ K"},
      {"inside the field, ahead of the change", [] { return keyer().position > (3 + 2) * 16 + 1; },
       "TU QQ2XYZ K"},
      {"after the field", [] { return keyer().callFieldStart == 0; }, "TU QQ2XY K"},
  };
  for (const Case &c : cases) {
    out.ports.clear();
    QsoRecord r = qso;
    sendFixedMessage(2, r);
    ASSERT_EQ(keyer().callFieldStart, 4);
    while (keyer().sending && !c.when()) keyerAdvance(1);
    setCall(r, "QQ2XYZ");
    correctCall(r);
    runUntilIdle();
    EXPECT_EQ(keyed(), c.want) << c.name;
  }
  // A character already begun is never changed halfway: the keyer is on
  // the X when the call becomes QQ2AB.
  out.ports.clear();
  QsoRecord r = qso;
  sendFixedMessage(2, r);
  while (keyer().position <= (3 + 3) * 16 + 2) keyerAdvance(1);
  setCall(r, "QQ2AB");
  correctCall(r);
  runUntilIdle();
  EXPECT_EQ(keyed(), "TU QQ2XB K");
}

TEST_F(CwMessages, CorrectionNeverLandsInAnotherMessage) {
  // A message without the call after one with it: no call field.
  message(1, 2, "TU $C K");
  message(1, 3, "5NN TEST");
  sendFixedMessage(2, qso);
  keyerAdvance(500);
  sendFixedMessage(3, qso);
  EXPECT_EQ(keyer().callFieldStart, 0);
  QsoRecord r = qso;
  setCall(r, "QQ9ZZZ");
  correctCall(r);
  EXPECT_TRUE(slotHolds("5NN TEST"));
  // A field near the end of a long message: never past the end code.
  message(1, 2, std::string(145, 'E') + "$C");
  sendFixedMessage(2, qso);
  EXPECT_EQ(keyer().callFieldStart, 146);
  correctCall(r);
  EXPECT_EQ(slotCode(0, 155 * 16 + 1), code::end);
  // One that would not fit is sent as the bare call.
  message(1, 2, std::string(152, 'E') + "$C");
  sendFixedMessage(2, qso);
  EXPECT_EQ(keyer().callFieldStart, 0);
  EXPECT_TRUE(slotHolds(std::string(152, 'E') + "QQ2XY"));
  // A paddle touch that stops a message takes its call field away.
  message(1, 2, "TU $C K");
  sendFixedMessage(2, qso);
  keyerAdvance(10);
  paddlePoll(true, false);
  EXPECT_EQ(keyer().callFieldStart, 0);
}

TEST_F(CwMessages, TabAnswerCompiledAgain) {
  message(1, 2, "$C 5NN");
  message(1, 8, "$C QSO B4");
  QsoRecord r = qso;
  startTabAnswer(r, false);
  EXPECT_TRUE(slotHolds("QQ2XY%%%%% 5NN"));
  keyerAdvance(300);
  const auto position = keyer().position;
  int searches = 0;
  auto dupe = [&](const QsoRecord &) {
    ++searches;
    return true;
  };
  // Not pending: nothing happens, no search.
  recompileTabMessage(r, false, dupe);
  EXPECT_EQ(searches, 0);
  EXPECT_TRUE(slotHolds("QQ2XY%%%%% 5NN"));
  // Pending while sending: message 8, the keyer where it was.
  recompileTabMessage(r, true, dupe);
  EXPECT_EQ(searches, 1);
  EXPECT_TRUE(slotHolds("QQ2XY%%%%% QSO B4"));
  EXPECT_EQ(keyer().position, position);
  EXPECT_TRUE(keyer().sending);
  EXPECT_EQ(keyer().callFieldStart, 1);
  runUntilIdle();
  EXPECT_EQ(keyed(), "QQ2XY QSO B4");
  // Pending but no longer sending: nothing.
  recompileTabMessage(r, true, dupe);
  EXPECT_EQ(searches, 1);
  // The answer's final form after the keyer passed the call: no call field.
  startTabAnswer(r, false);
  while (keyer().callFieldStart != 0) keyerAdvance(10);
  recompileAnswer(r, false);
  EXPECT_EQ(keyer().callFieldStart, 0);
  EXPECT_TRUE(slotHolds("QQ2XY%%%%% 5NN"));
}

TEST_F(CwMessages, AnswerNeverWrittenOverWhatCameAfterIt) {
  message(1, 2, "$C 5NN");
  message(1, 3, "AGN?");
  QsoRecord r = qso;
  // Another message after the answer.
  startTabAnswer(r, false);
  keyerAdvance(100);
  sendMessage(3, r);
  recompileAnswer(r, false);
  EXPECT_TRUE(slotHolds("AGN?"));
  // ESC, then the call changed.
  startTabAnswer(r, false);
  stopAllSending();
  QsoRecord changed = r;
  setCall(changed, "QQ9ZZ");
  recompileAnswer(changed, false);
  EXPECT_TRUE(slotHolds("QQ2XY%%%%% 5NN"));
  // The paddle took slot 0 over.
  startTabAnswer(r, false);
  keyerAdvance(100);
  paddlePoll(true, false);
  const std::uint8_t first = slotCode(0, 1);
  recompileAnswer(r, false);
  EXPECT_EQ(slotCode(0, 1), first);
  EXPECT_EQ(slotCode(0, 2), code::elementSpace);
}

TEST_F(CwMessages, CqLoopInCw) {
  message(1, 1, "CQ $M");
  keyer().cqMax = 3;
  keyer().cqInterval = 0.5;
  compileMessage(1, "X@");
  compileMessage(2, "X@");
  startCqLoop(qso, true);
  EXPECT_TRUE(keyer().interruptible);
  EXPECT_EQ(keyer().loopTicks, 1666u);
  runUntilIdle();
  EXPECT_EQ(keyed(), "CQ QQ1ABC CQ QQ1ABC CQ QQ1ABC");
  // The gap from the end of one sending to the next: the character space,
  // the end of character, the loop wait and the repeat.
  const auto e = out.edges(keyLine);
  std::vector<std::uint64_t> gaps;
  for (std::size_t i = 1; i + 1 < e.size(); i += 2)
    if (e[i + 1].first - e[i].first > 1000) gaps.push_back(e[i + 1].first - e[i].first);
  ASSERT_EQ(gaps.size(), 2u);
  for (auto g : gaps) EXPECT_EQ(g, 400u + 1 + 1667 + 1);
  EXPECT_EQ(keyer().cqRepeatCount, 3);
  EXPECT_FALSE(keyer().sending);

  // A message or an ESC ends it; typing ends only the interruptible one.
  startCqLoop(qso, false);
  EXPECT_FALSE(stopInterruptibleCq());
  EXPECT_TRUE(keyer().sending);
  startCqLoop(qso, true);
  keyerAdvance(150);
  EXPECT_TRUE(stopInterruptibleCq());
  EXPECT_FALSE(keyer().sending);
  EXPECT_EQ(keyer().port, 0);
  startCqLoop(qso, true);
  sendMessage(1, qso);
  EXPECT_FALSE(keyer().interruptible);
}

TEST_F(CwMessages, TriggerLoopInPhone) {
  QsoRecord r = qso;
  r.mode = modeSsb;
  keyer().cqMax = 2;
  keyer().voiceCqInterval = 8.0;
  startCqLoop(r, false);
  runUntilIdle();
  const auto trig = out.edges(triggerLine);
  ASSERT_EQ(trig.size(), 4u);
  // The pulse: 100 ticks (30 ms) and the tick that reads it.
  EXPECT_EQ(trig[1].first - trig[0].first, 101u);
  // The pause: one element space, the end of character, 8 s, the repeat
  // (each with the tick that reads it).
  EXPECT_EQ(trig[2].first - trig[1].first, 134u + 1 + 26667 + 1);
  EXPECT_TRUE(out.edges(keyLine).empty());
  EXPECT_EQ(keyer().port, 0);
}

TEST_F(CwMessages, FunctionKeyLabelsFollowTheSetAndVoice) {
  message(1, 1, "CQ TEST $M");
  message(2, 1, "QRZ?");
  EXPECT_EQ(functionKeyLabel(1, qso), "CQ TEST");
  EXPECT_EQ(functionKeyLabel(2, qso), "       ");
  switchMessageSet(qso);
  EXPECT_EQ(functionKeyLabel(1, qso), "QRZ?   ");
  // Voice in use only off CW: f switches the voice set there.
  MessageSettings &m = messageSettings();
  m.voiceEnabled = true;
  m.voiceMessages[1][1].label = "CQ-V";
  m.voiceMessages[2][1].label = "QRZ-V";
  QsoRecord ssb = qso;
  ssb.mode = modeSsb;
  EXPECT_EQ(functionKeyLabel(1, ssb), "CQ-V   ");
  switchMessageSet(ssb);
  EXPECT_EQ(m.voiceSet, 2);
  EXPECT_EQ(m.cwSet, 2);
  EXPECT_EQ(functionKeyLabel(1, ssb), "QRZ-V  ");
  switchMessageSet(qso);
  EXPECT_EQ(m.cwSet, 1);
  EXPECT_EQ(functionKeyLabel(1, qso), "CQ TEST");
}

TEST_F(CwMessages, QrlFollowsPttControl) {
  setPttControl(true);
  sendQrl();
  EXPECT_TRUE(slotHolds("(QRL?)"));
  runUntilIdle();
  EXPECT_EQ(keyed(), "QRL?");
}

} // namespace
} // namespace vexa::test
