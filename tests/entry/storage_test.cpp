#include <cerrno>
#include <cstring>

#include "entry_fixture.h"
#include "platform/file_io.h"

// A failing disk in the running logger: the operator sees which file and
// why, nothing already logged is lost, and the contest goes on.

namespace vexa::test {
namespace {

constexpr KeyCode kGrphB = 0x2D84;

std::vector<std::string> callsIn(const std::string &bin) {
  std::vector<std::string> calls;
  for (std::size_t at = 0; at + qsoRecordSize <= bin.size(); at += qsoRecordSize)
    calls.push_back(
        callWord(recordFromBytes(reinterpret_cast<const std::uint8_t *>(bin.data() + at))));
  return calls;
}

class StorageTest : public LoggerTest {
protected:
  StorageTest() { resetFileFaults(); }
  ~StorageTest() override { resetFileFaults(); }
  bool snapHas(std::size_t at, const std::string &utf8) {
    const std::string want = utf8ToSjis(utf8);
    for (int row = 1; row <= screenRows; ++row)
      if (snapRow(at, row).find(want) != std::string::npos) return true;
    return false;
  }
};

// RETURN on a full disk: the QSO is not logged and stays in the form; once
// there is space the next RETURN logs it.
TEST_F(StorageTest, CommitOnAFullDiskKeepsTheQsoInTheForm) {
  space();
  logQso("QQ1ABC", "20H");
  hp.atNextKey([] { addFileFault({FileOp::write, ENOSPC, 0, -1, 42, "TEST.bin"}); });
  type("QQ2XYZ");
  space();
  type("13M");
  ret();
  const std::size_t atError = hp.markSnapshot();
  hp.atNextKey([] {
    EXPECT_EQ(callsIn(readFile("TEST.bin")), std::vector<std::string>{"QQ1ABC"});
    resetFileFaults(); // space is back
  });
  space(); // dismisses the window
  const std::size_t back = hp.markSnapshot();
  ret(); // the same QSO, logged now
  exitKeys();
  EXPECT_EQ(run(), 1);
  EXPECT_TRUE(snapHas(atError, "このQSOは記録されていません"));
  EXPECT_TRUE(snapHas(atError, "ディスクエラーです"));
  EXPECT_TRUE(snapHas(atError, "TEST.bin"));
  EXPECT_TRUE(snapHas(atError, std::strerror(ENOSPC)));
  EXPECT_EQ(snapRow(back, 23, 7, 12), "QQ2XYZ"); // still in the form
  EXPECT_EQ(callsIn(readFile("TEST.bin")), (std::vector<std::string>{"QQ1ABC", "QQ2XYZ"}));
}

// GRPH+B when the rewrite cannot be written: the error window names the
// temporary file, the log stays as it was, and the next QSO is logged.
TEST_F(StorageTest, BackupOnAFullDiskShowsTheErrorAndTheContestGoesOn) {
  space();
  logQso("QQ1ABC", "20H");
  hp.atNextKey([] { addFileFault({FileOp::write, ENOSPC, 0, -1, -1, "TEST.bin.tmp"}); });
  key(kGrphB);
  const std::size_t atError = hp.markSnapshot();
  hp.atNextKey([] { resetFileFaults(); });
  space();
  logQso("QQ2XYZ", "13M");
  exitKeys();
  EXPECT_EQ(run(), 1);
  EXPECT_TRUE(snapHas(atError, "ログファイルは元のままです"));
  EXPECT_TRUE(snapHas(atError, "TEST.bin.tmp"));
  EXPECT_TRUE(snapHas(atError, std::strerror(ENOSPC)));
  EXPECT_EQ(callsIn(readFile("TEST.bin")), (std::vector<std::string>{"QQ1ABC", "QQ2XYZ"}));
}

// The exit's rewrite on a full disk: the log file is left complete, the
// window says so, and the program ends.
TEST_F(StorageTest, ExitOnAFullDiskLeavesTheLogCompleteAndSaysSo) {
  space();
  logQso("QQ1ABC", "20H");
  hp.atNextKey([] { addFileFault({FileOp::write, ENOSPC, 0, -1, -1, "TEST.bin.tmp"}); });
  key(kGrphX);
  ret();
  const std::size_t atError = hp.markSnapshot();
  space();
  EXPECT_EQ(run(), 1);
  EXPECT_TRUE(snapHas(atError, "ログファイルは元のままです"));
  EXPECT_TRUE(snapHas(atError, "TEST.bin.tmp"));
  EXPECT_EQ(callsIn(readFile("TEST.bin")), std::vector<std::string>{"QQ1ABC"});
  EXPECT_FALSE(std::filesystem::exists("TEST.bin.tmp"));
}

// The log file is gone but its .bak is there: start-up asks instead of
// starting an empty log, and the QSOs come back.
TEST_F(StorageTest, MissingLogBesideItsBackupIsRecoveredAtStartUp) {
  writeFile("TEST.bak",
            bytesOf(storedQso("QQ1ABC", "20H", 2)) + bytesOf(storedQso("QQ2XYZ", "13M", 2)));
  const std::size_t atChoice = hp.markSnapshot();
  type("1");
  space(); // title box
  exitKeys();
  EXPECT_EQ(run(), 1);
  EXPECT_TRUE(snapHas(atChoice, "TEST.bin がありません。"));
  EXPECT_TRUE(snapHas(atChoice, "TEST.bak"));
  EXPECT_TRUE(snapHas(atChoice, "2 QSO"));
  EXPECT_EQ(callsIn(readFile("TEST.bin")), (std::vector<std::string>{"QQ1ABC", "QQ2XYZ"}));
}

} // namespace
} // namespace vexa::test
