/*
 * Runs the logger from start to exit on a scripted keyboard and checks the files and screens it
 * leaves. A test first queues keys, snapshots and callbacks, and nothing happens until run() plays
 * them in order. Snapshots are therefore read after run(), while a state that later keys would
 * change is checked in an atNextKey callback. Stored QSOs are read back from the raw bytes of
 * TEST.bin.
 */
#include "entry_fixture.h"

#include <filesystem>

namespace vexa::test {
namespace {

constexpr KeyCode kGrphB = 0x2D84, kGrphW = 0x119D, kQ = 0x1071;

TEST_F(LoggerTest, ALogEndingInAnAtSignCallEndsTheProgramWithoutARewrite) {
  const std::string bytes =
      bytesOf(storedQso("QQ1ABC", "20H", 2)) + bytesOf(storedQso("@END", "20H", 2));
  writeFile("TEST.bin", bytes);
  space(); // title box
  // The result is 0 here, where the runs that end through exitKeys return 1.
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(readFile("TEST.bin"), bytes);
  EXPECT_FALSE(std::filesystem::exists("TEST.bak"));
}

TEST_F(LoggerTest, TabSettlesTheCallFieldLikeSpaceOrShowsTheDupe) {
  space();
  logQso("QQ1ABC", "20H");
  type("QQ1ABC");
  key(keyTab); // a dupe: warning, then a key, then an empty form
  const std::size_t dupe = hp.markSnapshot();
  space();
  type("QQ2XYZ");
  key(keyTab); // not a dupe: on to the exchange field
  type("13M");
  ret();
  exitKeys();
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(snapRow(dupe, 24, 7, 12), "QQ1ABC");
  const std::string bin = readFile("TEST.bin");
  // The dupe was never stored, so three typed calls leave two records. ASSERT guards the read
  // below, which starts one record into the data.
  ASSERT_EQ(bin.size(), 2 * qsoRecordSize);
  const QsoRecord second =
      recordFromBytes(reinterpret_cast<const std::uint8_t *>(bin.data()) + qsoRecordSize);
  EXPECT_EQ(callWord(second), "QQ2XYZ");
  EXPECT_EQ(std::string(second.exchange.data(), 4), "13M ");
}

TEST_F(LoggerTest, BackupKeyRotatesTheLogAndCopyKeyWritesTheBackupDirectory) {
  std::filesystem::create_directory("bak");
  writeConfig("BAK bak/\r\nPOWER HHHHHHH\r\n");
  space();
  logQso("QQ1ABC", "20H");
  key(kGrphB);
  // The callback runs when the next key is due, so GRPH+B has been handled but the second QSO is
  // not yet typed. After the run TEST.bin would hold two records.
  hp.atNextKey([] {
    EXPECT_EQ(readFile("TEST.bak").size(), qsoRecordSize);
    EXPECT_EQ(readFile("TEST.bin").size(), qsoRecordSize);
  });
  const std::size_t afterBackup = hp.markSnapshot();
  logQso("QQ2XYZ", "13M");
  key(kGrphW);
  hp.atNextKey([] {
    logStore().waitForCopy(); // the copy is written by a thread of its own
    EXPECT_EQ(readFile("bak/TEST.bin").size(), 2 * qsoRecordSize);
  });
  exitKeys();
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(snapRow(afterBackup, 22, 7, 12), "QQ1ABC");
  EXPECT_TRUE(std::filesystem::exists("bak/TEST.mem"));
}

TEST_F(LoggerTest, NumberCheckAndCqMark) {
  space();
  type("QQ1ABC");
  space();
  type("13");
  key(keyF9);
  const std::size_t check = hp.markSnapshot();
  space(); // closes the window
  // This key sets the mark and adds nothing to the field, so the H typed next completes 13 to 13H
  // and the QSO can be stored.
  key(kQ);
  const std::size_t cq = hp.markSnapshot();
  type("H");
  ret();
  exitKeys();
  EXPECT_EQ(run(), 1);
  // A bare number is judged as if it carried H.
  EXPECT_NE(snapRow(check, 16, 46, 69).find("13 " + utf8ToSjis("埼玉")), std::string::npos);
  EXPECT_EQ(snapRow(cq, 1, 11, 12), "CQ");
  EXPECT_EQ(snapAttr(cq, 11, 1), attrRed);
  const std::string bin = readFile("TEST.bin");
  ASSERT_EQ(bin.size(), qsoRecordSize);
  // Read at its raw offset instead of through recordFromBytes, so the test also pins the place of
  // this byte in the file.
  EXPECT_EQ(static_cast<std::uint8_t>(bin[53]), 1); // cqMark
}

TEST_F(LoggerTest, MissingConfigurationFileStopsTheLogger) {
  // No keys are queued, because the run has to fail before it asks for any, and before it creates
  // a log.
  std::filesystem::remove("vexa.cfg");
  EXPECT_THROW(run(), ConfigFileMissing);
  EXPECT_FALSE(std::filesystem::exists("TEST.bin"));
}

} // namespace
} // namespace vexa::test

namespace vexa::test {
namespace {

TEST_F(LoggerTest, TimePromptOpensTheInlineEditorAtEveryQso) {
  space();
  type("1234"); // four digits over the remembered 2100
  ret();
  logQso("QQ1ABC", "20H");
  type("1235");
  ret();
  logQso("QQ2XYZ", "13M");
  // The prompt comes before the call field each time, so a third one is open after two QSOs and
  // must be answered before the exit keys.
  ret(); // the next QSO's time prompt
  exitKeys();
  EXPECT_EQ(run({"TEST", "-PC1231", "-TI"}), 1);
  const std::string bin = readFile("TEST.bin");
  ASSERT_EQ(bin.size(), 2 * qsoRecordSize);
  const auto *b = reinterpret_cast<const std::uint8_t *>(bin.data());
  const QsoRecord first = recordFromBytes(b);
  const QsoRecord second = recordFromBytes(b + qsoRecordSize);
  EXPECT_EQ(first.time, 1234);
  EXPECT_EQ(first.month, 12);
  EXPECT_EQ(first.day, 31);
  EXPECT_EQ(second.time, 1235);
}

} // namespace
} // namespace vexa::test

namespace vexa::test {
namespace {

TEST_F(LoggerTest, EscapeStopsTheKeyerAndLeavesTheForm) {
  space();
  type("QQ1ABC");
  hp.pushShifted(0x250C); // SHIFT+CTRL+L: "QRL?"
  // Queued before ESC, this sees the keyer still sending; the one queued after ESC sees it
  // stopped.
  hp.atNextKey([] { EXPECT_TRUE(keyer().sending); });
  key(keyEsc);
  const std::size_t after = hp.markSnapshot();
  hp.atNextKey([] { EXPECT_FALSE(keyer().sending); });
  // ESC kept the typed call, so SPACE goes on to the exchange and the QSO is stored as usual.
  space();
  type("20H");
  ret();
  exitKeys();
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(snapRow(after, 23, 7, 16), "QQ1ABC    ");
  EXPECT_EQ(readFile("TEST.bin").size(), qsoRecordSize);
}

} // namespace
} // namespace vexa::test

namespace vexa::test {
namespace {

TEST_F(LoggerTest, MemoOfTheQsoBeingEnteredAndTheScoreWindows) {
  space();
  type("QQ1ABC");
  key(0x2E85); // GRPH+N
  const std::size_t memo = hp.markSnapshot();
  type("NICE SIG");
  ret();
  key(0x2980); // GRPH+Z
  const std::size_t map = hp.markSnapshot();
  space();
  key(0x17E8); // GRPH+I
  const std::size_t info = hp.markSnapshot();
  // The first SPACE closes the info window and only the second reaches the form.
  space();
  space(); // to the exchange field
  type("20H");
  ret();
  const std::size_t after = hp.markSnapshot();
  exitKeys();
  EXPECT_EQ(run(), 1);
  EXPECT_NE(snapRow(memo, 8, 3, 78).find("Memo"), std::string::npos);
  EXPECT_NE(snapRow(map, 3, 6, 75).find("Multi Map"), std::string::npos);
  EXPECT_NE(snapRow(info, 3, 18, 64).find("Info"), std::string::npos);
  EXPECT_EQ(snapRow(after, 22, 34, 39), "NICE S");
  const std::string bin = readFile("TEST.bin");
  ASSERT_EQ(bin.size(), qsoRecordSize);
  EXPECT_EQ(recordFromBytes(reinterpret_cast<const std::uint8_t *>(bin.data())).memoNumber, 1);
  const std::string mem = readFile("TEST.mem");
  // One memo takes 256 bytes: a length byte, here 8, then the text. The record refers to it by
  // number, counted from 1.
  ASSERT_EQ(mem.size(), 256u);
  EXPECT_EQ(mem.substr(0, 9), "\x08NICE SIG");
}

} // namespace
} // namespace vexa::test
