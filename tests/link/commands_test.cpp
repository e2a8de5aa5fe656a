// The station-link commands as the other stations send them: the line
// builder and the queue, every command with its replies, and the tables and
// screen cells they change.
#include <gtest/gtest.h>

#include "link_fixture.h"
#include "rules/dupe.h"
#include "rules/multipliers.h"

namespace vexa::test {
namespace {

class LinkCommands : public LinkTest {
protected:
  void SetUp() override { open(); }
};

TEST_F(LinkCommands, LineBuilderQueuesOnlyBackslashLines) {
  receive("\\GET SCORE\r\n");
  ASSERT_EQ(linkState().queue.size(), 1u);
  EXPECT_EQ(linkState().queue.front(), "\\GET SCORE");
  // Not a command: nothing queued; the line builder starts afresh after CR.
  receive("GET SCORE\r\nhello\r");
  EXPECT_EQ(linkState().queue.size(), 1u);
  // LF is dropped wherever it stands; a line ends only at CR.
  receive("\\GET\n SC");
  receive("ORE ALL\r");
  ASSERT_EQ(linkState().queue.size(), 2u);
  EXPECT_EQ(linkState().queue.back(), "\\GET SCORE ALL");
}

TEST_F(LinkCommands, TwoQueuedCommandsOnePerTurnInArrivalOrder) {
  logQso("JA1AAA", "10M", 2);
  receive("\\GET SCORE 7MHZ\r\\GET SCORE 3.5MHZ\r");
  ASSERT_EQ(linkState().queue.size(), 2u);
  EXPECT_EQ(linkState().queue[0], "\\GET SCORE 7MHZ");
  EXPECT_EQ(linkState().queue[1], "\\GET SCORE 3.5MHZ");
  EXPECT_TRUE(processLinkCommand(2));
  EXPECT_EQ(line().takeSent(), "SCORE 7MHz 1 1\r");
  EXPECT_TRUE(processLinkCommand(2));
  EXPECT_EQ(line().takeSent(), "SCORE 3.5MHz 0 0\r");
  EXPECT_FALSE(processLinkCommand(2));
  EXPECT_EQ(line().takeSent(), "");
}

TEST_F(LinkCommands, BackslashInsideALineStartsAnotherCommand) {
  receive("\\GET SCORE 7MHZ\\GET SCORE 14MHZ\r");
  ASSERT_EQ(linkState().queue.size(), 2u);
  EXPECT_EQ(linkState().queue[1], "\\GET SCORE 14MHZ");
}

TEST_F(LinkCommands, GetScoreWithCrLf) {
  linkSettings().lineEnd = "\r\n";
  for (int i = 0; i < 85; ++i) {
    QsoRecord r = qso("JA1A" + std::to_string(i), "10M", 2);
    countQso(r);
  }
  for (int n = 2; n <= 36; ++n)
    logQso("JR" + std::to_string(n), std::to_string(n + 100).substr(1) + "M", 2);
  // 35 multipliers from 35 more QSOs: 120 on the band.
  EXPECT_EQ(ask("GET SCORE", 2), "SCORE 7MHz 120 35\r\n");
}

struct Exchange {
  const char *command;
  int lastBand;
  const char *reply;
};

TEST_F(LinkCommands, GetCommandsAnswerForTheRightBand) {
  logQso("JA1AAA", "10M", 2);
  logQso("JA1AAB", "101H", 2);
  logQso("JA1AAC", "50P", 4);
  const Exchange cases[] = {
      // No reply for band 0 in the MULTI commands; GET SCORE answers it.
      {"GET MULTI WORKED 1.9MHZ", 2, ""},
      {"GET SCORE 1.9MHZ", 2, "SCORE 1.9MHz 0 0\r"},
      // A piece of the first slot is band 0; 4MHZ falls in the 14 MHz slot.
      {"GET SCORE MHZ", 2, "SCORE 1.9MHz 0 0\r"},
      {"GET SCORE 4MHZ", 2, "SCORE 14MHz 0 0\r"},
      {"GET SCORE 21MHZ", 2, "SCORE 21MHz 1 1\r"},
      // Without a band: the last band.
      {"GET SCORE", 4, "SCORE 21MHz 1 1\r"},
      {"GET MULTI WORKED", 2, "MULTI WORKED 7MHz 101 10\r"},
      {"GET MULTI WORKED 7MHZ", 4, "MULTI WORKED 7MHz 101 10\r"},
      {"GET MULTI WORKED 3.5MHZ", 2, "MULTI WORKED 3.5MHz\r"},
      // Lower case works as upper case; commas separate like spaces.
      {"get score", 2, "SCORE 7MHz 2 2\r"},
      {"get,multi,worked,21mhz", 2, "MULTI WORKED 21MHz 50\r"},
      // Unknown verbs, objects and band tokens: silence.
      {"GET SCORE 144MHZ", 2, ""},
      {"GET SCORE XYZ", 2, ""},
      {"GET MULTI 7MHZ", 2, ""},
      {"GET QSO", 2, ""},
      {"PUT QSO JA1AAA", 2, ""},
      {"HELLO", 2, ""},
      {"", 2, ""},
      // Two separators give an empty field: the band is then field 4.
      {"GET  SCORE", 2, ""},
      // A last band outside the contest bands gets no MULTI reply.
      {"GET MULTI LEFT", 0, ""},
  };
  for (const Exchange &c : cases) EXPECT_EQ(ask(c.command, c.lastBand), c.reply) << c.command;
}

TEST_F(LinkCommands, GetMultiLeftListsTheNumbersStillNeeded) {
  // Work every number of 50 MHz but 02 and 114.
  for (int i = 0; i < numberCount; ++i) {
    const std::string &t = numberTable()[i].text;
    if (t != "02" && t != "114") logQso("JA" + t, t + "H", 6);
  }
  EXPECT_EQ(ask("GET MULTI LEFT 50MHZ"), "MULTI LEFT 50MHz 114 02\r");
}

TEST_F(LinkCommands, AllFormsSendSixLines) {
  logQso("JA1AAA", "10M", 1);
  logQso("JA1AAB", "11M", 6);
  std::string all;
  for (const char *b : {"3.5", "7", "14", "21", "28", "50"})
    all += std::string("SCORE ") + b + "MHz " +
           (b == std::string("3.5") || b == std::string("50") ? "1 1" : "0 0") + "\r";
  // One reply whose lines all end in lineEnd, and sendLine's own after it.
  EXPECT_EQ(ask("GET SCORE ALL"), all + "\r");
  const std::string worked = ask("GET MULTI WORKED ALL");
  EXPECT_EQ(worked, "MULTI WORKED 3.5MHz 10\rMULTI WORKED 7MHz\rMULTI WORKED 14MHz\r"
                    "MULTI WORKED 21MHz\rMULTI WORKED 28MHz\rMULTI WORKED 50MHz 11\r\r");
  // Six lines, each sent with its own line end, nothing after them.
  std::string left;
  for (int b = 1; b <= 6; ++b) {
    left += std::string("MULTI LEFT ") + bandLabels[b] + "MHz";
    for (int i = 0; i < numberCount; ++i) {
      const std::string &t = numberTable()[i].text;
      if (!((b == 1 && t == "10") || (b == 6 && t == "11"))) left += " " + t;
    }
    left += "\r";
  }
  EXPECT_EQ(ask("GET MULTI LEFT ALL"), left);
}

TEST_F(LinkCommands, PutMultiReplacesTheBandRowAndRedrawsTheScore) {
  // The station's own 7 MHz multipliers 10 and 11 are cleared when the
  // command does not name them.
  logQso("JA1AAA", "10M", 2);
  logQso("JA1AAB", "11M", 2);
  logQso("JA1AAC", "12M", 3);
  EXPECT_EQ(ask("PUT MULTI 7MHZ 02 03 "), "MULTI 7MHz RECEIVED\r");
  const MultiplierTable &t = multiplierTable();
  const auto at = [](const char *n) {
    for (int i = 0; i < numberCount; ++i)
      if (numberTable()[i].text == n) return i;
    return -1;
  };
  EXPECT_EQ(t.worked[2][at("02")], 1);
  EXPECT_EQ(t.worked[2][at("03")], 1);
  EXPECT_EQ(t.worked[2][at("10")], 0);
  EXPECT_EQ(t.worked[2][at("11")], 0);
  EXPECT_EQ(t.multCount[2], 2);
  EXPECT_EQ(t.worked[3][at("12")], 1); // other bands untouched
  // The score table shows the new count at once (7 MHz row, Mult column).
  EXPECT_EQ(rowText(9, 54, 57), "   2");
}

TEST_F(LinkCommands, ANumberCountsOnlyWhenASpaceFollows) {
  EXPECT_EQ(ask("PUT MULTI 7MHZ 02 03"), "MULTI 7MHz RECEIVED\r");
  EXPECT_EQ(multiplierTable().multCount[2], 1);
  // Commas are no spaces for the number search; 102 is not 02.
  ask("PUT MULTI 7MHZ,02,03 102 ");
  EXPECT_EQ(multiplierTable().multCount[2], 1);
  EXPECT_EQ(multiplierTable().worked[2][1], 1); // 102
}

TEST_F(LinkCommands, PutMultiOfAll63NumbersFitsOneLine) {
  std::string cmd = "PUT MULTI 14MHZ";
  for (int i = 0; i < numberCount; ++i) cmd += " " + numberTable()[i].text;
  cmd += " ";
  ASSERT_GT(cmd.size(), 128u);
  EXPECT_EQ(ask(cmd), "MULTI 14MHz RECEIVED\r");
  EXPECT_EQ(multiplierTable().multCount[3], numberCount);
}

TEST_F(LinkCommands, PutMultiAndScoreOutsideTheContestBands) {
  logQso("JA1AAA", "10M", 1);
  // Band 0: the score table is drawn again but nothing changes or answers.
  putText(54, 8, attrWhite, "XXXX");
  EXPECT_EQ(ask("PUT MULTI 1.9MHZ 10 "), "");
  EXPECT_EQ(rowText(8, 54, 57), "   1");
  EXPECT_EQ(multiplierTable().multCount[1], 1);
  // No band token: nothing at all.
  putText(54, 8, attrWhite, "XXXX");
  EXPECT_EQ(ask("PUT MULTI 144MHZ 10 "), "");
  EXPECT_EQ(ask("PUT SCORE XX 10"), "");
  EXPECT_EQ(rowText(8, 54, 57), "XXXX");
}

TEST_F(LinkCommands, PutScoreSetsTheBandCount) {
  EXPECT_EQ(ask("PUT SCORE 21MHZ 250"), "SCORE 21MHz RECEIVED\r");
  EXPECT_EQ(bandTotals().qsoCount[4], 250);
  EXPECT_EQ(rowText(8, 69, 72), " 250");
  // Not a number (or a negative count): 0.
  for (const char *bad :
       {"PUT SCORE 21MHZ 25X", "PUT SCORE 21MHZ", "PUT SCORE 21MHZ -5", "PUT SCORE 21MHZ 99999"}) {
    bandTotals().qsoCount[4] = 7;
    EXPECT_EQ(ask(bad), "SCORE 21MHz RECEIVED\r") << bad;
    EXPECT_EQ(bandTotals().qsoCount[4], 0) << bad;
  }
  // A QSO logged afterwards adds to the value put.
  ask("PUT SCORE 21MHZ 250");
  logQso("JA1AAA", "10M", 4);
  EXPECT_EQ(bandTotals().qsoCount[4], 251);
}

TEST_F(LinkCommands, PutMessageOnRow24) {
  EXPECT_EQ(ask("PUT MESSAGE qrv on 7mhz,,cw  please"), "");
  // Fields 3..10 that are not empty, each after one space, upper-cased,
  // over a frame line of columns 2..31.
  EXPECT_EQ(rowText(24, 2, 31), " QRV ON 7MHZ CW PLEASE" + std::string(8, '\x95'));
  EXPECT_EQ(cellAttr(3, 24), attrYellow);
  // Cut to 30 bytes, never through a kanji; the kanji's second byte is
  // not upper-cased (83h 61h is katakana small a).
  putCell(32, 24, attrWhite, '|');
  ask("PUT MESSAGE " + std::string(26, 'A') + " \x83\x61\x83\x61");
  EXPECT_EQ(rowText(24, 2, 28), " " + std::string(26, 'A'));
  EXPECT_EQ(rowText(24, 29, 31), " \x83\x61"); // the second pair did not fit
  EXPECT_EQ(cellCode(32, 24), '|');            // nothing beyond column 31
}

TEST_F(LinkCommands, ReceivedByteShownTopLeft) {
  receive("ab\x1b");
  EXPECT_EQ(cellCode(1, 1), 0x1B);
  EXPECT_EQ(cellAttr(1, 1), 0xC1);
  receive("z");
  EXPECT_EQ(cellCode(1, 1), 'z');
}

TEST_F(LinkCommands, LongLinesAndAFullQueueAreDroppedWhole) {
  // A line too long to keep is not cut into a different command.
  receive("\\PUT MULTI 7MHZ 02 " + std::string(300, 'x') + "\r");
  EXPECT_TRUE(linkState().queue.empty());
  // The next line is built from its own start.
  receive("\\GET SCORE\r");
  EXPECT_EQ(linkState().queue.size(), 1u);
  for (int i = 0; i < 40; ++i) receive("\\GET SCORE " + std::to_string(i) + "\r");
  EXPECT_EQ(linkState().queue.size(), linkQueueMax);
  EXPECT_EQ(linkState().commandsDropped, 40u - (linkQueueMax - 1));
  EXPECT_EQ(linkState().queue.back(), "\\GET SCORE " + std::to_string(linkQueueMax - 2));
}

TEST_F(LinkCommands, RingOverrunLosesTheLineNotTheLink) {
  // More than a ring of bytes before the line builder looks: the bytes
  // lost break the line they were part of; the next line is whole.
  line().inject("\\GET SCORE 7M");
  line().inject(std::string(ReceiveRing::positions + 10, 'x'));
  line().inject("HZ\r\\GET SCORE 7MHZ\r");
  linkIdleTurn();
  EXPECT_GT(linkState().lineReader.lost, 0u);
  ASSERT_EQ(linkState().queue.size(), 1u);
  EXPECT_EQ(linkState().queue.front(), "\\GET SCORE 7MHZ");
}

TEST(LinkParts, BandTokens) {
  const struct {
    const char *field;
    int band;
  } cases[] = {{"1.9MHZ", 0},  {"3.5MHZ", 1}, {"7MHZ", 2}, {"14MHZ", 3}, {"21MHZ", 4}, {"28MHZ", 5},
               {"50MHZ", 6},   {"MHZ", 0},    {"4MHZ", 3}, {"1", 0},     {"0MHZ", 6},  {"Z", 0},
               {"144MHZ", -1}, {"ALL", -1},   {"", -1},    {"7mhz", -1}};
  for (const auto &c : cases) EXPECT_EQ(linkBandToken(c.field), c.band) << c.field;
}

TEST(LinkParts, FieldSplitting) {
  const auto f = splitLinkFields("A,B  C," + std::string(50, 'D') + " 5 6 7 8 9 10 11");
  ASSERT_EQ(f.size(), 10u);
  EXPECT_EQ(f[0], "A");
  EXPECT_EQ(f[1], "B");
  EXPECT_EQ(f[2], "");
  EXPECT_EQ(f[3], "C");
  EXPECT_EQ(f[4], std::string(40, 'D'));
  EXPECT_EQ(f[9], "9"); // the eleventh and later fields are not kept
}

} // namespace
} // namespace vexa::test
