/*
 * Pins the 54-byte form in which a record is stored, and the strings derived from its call field.
 * Records are filled through the struct and compared as bytes, so a change in field order, padding
 * or byte order shows up here; existing logs can be read only while that form stays the same.
 */
#include <gtest/gtest.h>

#include "log/record.h"

namespace vexa {
namespace {

TEST(QsoRecord, ByteImageOfTheQq1abcRecord) {
  QsoRecord r = blankRecord();
  r.month = 5;
  r.day = 3;
  r.time = 1234;
  setCall(r, "QQ1ABC");
  r.report = 59;
  setExchange(r, "20H");
  r.band = 2;
  r.mode = modeCw;
  r.power = powerM;
  r.newMultiplier = 1;
  r.spare = 1;
  r.memoNumber = 0;
  r.operatorNumber = 7;
  r.cqMark = 1;

  // The literal is split after \x3B because the digits of 20H would be read as part of the hex
  // escape. The two zero bytes are added apart, since a NUL would end the literal. The time 1234
  // is 0x04D2, stored as D2 04.
  std::string want = "\x05\x03\xD2\x04QQ1ABC    \x3B"
                     "20H" +
                     std::string(27, ' ') + "\x02\x01\x02\x01\x01" + std::string(2, '\0') +
                     "\x07\x01";
  const RecordBytes b = recordToBytes(r);
  ASSERT_EQ(want.size(), qsoRecordSize);
  EXPECT_EQ(std::string(b.begin(), b.end()), want);

  // Words are little-endian whatever the host, and the bytes read back.
  const QsoRecord back = recordFromBytes(b.data());
  EXPECT_EQ(back.time, 1234);
  r.memoNumber = 0x1234;
  EXPECT_EQ(recordToBytes(r)[50], 0x34);
  EXPECT_EQ(recordToBytes(r)[51], 0x12);
}

// A "/" at the fifth character or later, counted from 1, cuts the key: QQ1AB/2 gives QQ1AB. At the
// fourth, as in KH0/QQ1ABC, the whole word is the key.
TEST(QsoRecord, CallWordAndDupeKey) {
  struct Case {
    const char *call; // as typed into the 10-byte field
    const char *word;
    const char *key;
  } cases[] = {
      {"QQ1ABC", "QQ1ABC", "QQ1ABC"},
      {"QQ1ABC/1", "QQ1ABC/1", "QQ1ABC"},
      {"QQ1AB/2", "QQ1AB/2", "QQ1AB"},
      {"QQ1A/P", "QQ1A/P", "QQ1A"},               // "/" at position 5
      {"KH0/QQ1ABC", "KH0/QQ1ABC", "KH0/QQ1ABC"}, // "/" at position 4
      {"QQ1/P", "QQ1/P", "QQ1/P"},
      {"JA1ABCDEFG", "JA1ABCDEFG", "JA1ABCDEFG"}, // ten characters, no "/"
      {"QQ1 ABC", "QQ1", "QQ1"},                  // the word ends at the first space
      {"", "", ""},
  };
  for (const Case &c : cases) {
    QsoRecord r = blankRecord();
    setCall(r, c.call);
    EXPECT_EQ(callWord(r), c.word) << c.call;
    EXPECT_EQ(dupeKeyOf(callWord(r)), c.key) << c.call;
    const LogNode n = makeNode(r);
    EXPECT_EQ(n.fullCall, c.word) << c.call;
    EXPECT_EQ(n.dupeKey, c.key) << c.call;
    EXPECT_EQ(n.next, nullptr);
  }
}

TEST(QsoRecord, ClearEntryBlanksOnlyCallExchangeAndMemo) {
  QsoRecord r{};
  // Every byte gets the same non-blank value, so a change to any field beyond the three would
  // show.
  for (std::size_t i = 0; i < qsoRecordSize; ++i) reinterpret_cast<std::uint8_t *>(&r)[i] = 0x41;
  QsoRecord want = r;
  clearEntry(r);
  want.call.fill(' ');
  want.exchange.fill(' ');
  want.memoNumber = 0;
  EXPECT_EQ(recordToBytes(r), recordToBytes(want));
}

TEST(QsoRecord, PowerLetters) {
  EXPECT_EQ(std::string({powerLetter(0), powerLetter(1), powerLetter(2), powerLetter(3)}), "PLMH");
  EXPECT_EQ(powerLetter(powerNone), '?');
}

} // namespace
} // namespace vexa
