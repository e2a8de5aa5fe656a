// The converter's whole sequence, driven through a scripted console.
#include "converter/app.h"
#include "converter/text_log.h"
#include "fixtures.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestra {
namespace {

using test::bytesOf;
using test::memoRecord;
using test::qso;
using test::readFile;
using test::ScriptConsole;
using test::TempDir;
using test::writeFile;

// A record's line without a memo is 71 bytes and CR LF, 73 in all. The tests find a column by
// adding its offset in the line to the size of this header.
constexpr std::string_view kHeaderLine =
    "mon day time  callsign      sent         rcvd      multi   MHz mode pts memo\r\n";
constexpr std::string_view kBanner = "==================================================\n"
                                     "KESTRA.EXE  for Vexa  ver TERVO 4.0 and later\n"
                                     "version 4.1\n"
                                     "==================================================\n"
                                     "\n\n";

// The log is fixed-size records back to back with nothing around them, so a count of 0 gives an
// empty file, which still converts.
std::string records(int count) {
  std::string log;
  for (int i = 0; i < count; ++i) log += bytesOf(qso("QQ1ABC", "20M"));
  return log;
}

struct Outcome {
  int code;
  std::string console;
  std::string errors;
};

Outcome run(const TempDir &dir, std::vector<std::string> args, ScriptConsole &con) {
  char *buffer = nullptr;
  size_t size = 0;
  std::FILE *errors = ::open_memstream(&buffer, &size);
  RunOptions options;
  options.directory = dir.path();
  options.errors = errors;
  const int code = runKestra(args, con, options);
  // The buffer and its size are only sure to be set once the stream is flushed or closed, so the
  // close has to come before they are read. The memory is then the caller's to free, after the
  // copy into the result.
  std::fclose(errors);
  Outcome r{code, con.output, std::string(buffer, size)};
  std::free(buffer);
  return r;
}

Outcome run(const TempDir &dir, std::vector<std::string> args,
            std::vector<std::string> lines = {}) {
  // A console of lines instead of keys. When the lines are used up, the next question meets the
  // end of input.
  ScriptConsole con;
  con.lines.assign(lines.begin(), lines.end());
  return run(dir, std::move(args), con);
}

// Counts the progress marks between the name of the text log and the closing line. 25 records
// print oo there, which gives 2; with no records the two texts meet and the result is 0. npos, for
// a missing text or another character in between, equals no expected count.
size_t marks(const std::string &console) {
  const size_t from = console.find(".TXT\n");
  const size_t to = console.find("\ncompleted");
  if (from == std::string::npos || to == std::string::npos) return std::string::npos;
  const std::string between = console.substr(from + 5, to - from - 5);
  return between.find_first_not_of('o') == std::string::npos ? between.size() : std::string::npos;
}

TEST(Session, ConvertsWithItsConsoleTexts) {
  TempDir dir;
  writeFile(dir.file("vexa.cfg"), "PROV 13\r\n");
  writeFile(dir.file("log.bin"), records(25));
  // The file is log.bin, but the text log takes its spelling from the argument.
  const Outcome r = run(dir, {"LOG"});
  EXPECT_EQ(r.code, kExitOk);
  EXPECT_EQ(r.console, std::string(kBanner) + "\ncreating ... LOG.TXT\noo\ncompleted  :-)\n");
  auto txt = readFile(dir.file("LOG.TXT"));
  ASSERT_TRUE(txt);
  EXPECT_TRUE(txt->starts_with(kHeaderLine));
  EXPECT_EQ(txt->size(), kHeaderLine.size() + 25 * 73);
}

TEST(Session, ProgressMarkAfterEveryTenRecords) {
  struct Case {
    int records;
    size_t marks;
  } cases[] = {{0, 0}, {9, 0}, {10, 1}, {25, 2}, {100, 10}};
  for (const auto &c : cases) {
    TempDir dir;
    writeFile(dir.file("vexa.cfg"), "PROV 13\r\n");
    writeFile(dir.file("LOG.BIN"), records(c.records));
    const Outcome r = run(dir, {"LOG"});
    EXPECT_EQ(r.code, kExitOk) << c.records;
    EXPECT_EQ(marks(r.console), c.marks) << c.records;
    EXPECT_EQ(readFile(dir.file("LOG.TXT"))->size(), kHeaderLine.size() + c.records * 73u)
        << c.records;
  }
}

TEST(Session, LogNameTypedOrGivenInAnyCase) {
  struct Case {
    const char *what;
    // The spelling on disk. The text log follows the name typed or given, without .BIN; another
    // extension such as .26 belongs to the name and stays.
    const char *file;
    std::vector<std::string> args, lines;
    const char *txt;
  } cases[] = {
      {"typed with extension", "LOG.BIN", {}, {"LOG.BIN"}, "LOG.TXT"},
      {"typed, the logger's lower-case file", "log.bin", {}, {"LOG.BIN"}, "LOG.TXT"},
      {"typed without extension", "log.bin", {}, {"log"}, "log.TXT"},
      {"typed longer than 8 is cut", "CONTESTA.BIN", {}, {"CONTESTAB"}, "CONTESTA.TXT"},
      {"typed with refused characters", "LOG1.BIN", {}, {"LO+G*1"}, "LOG1.TXT"},
      {"typed with the logger's minus", "FD-2026.BIN", {}, {"fd-2026"}, "fd-2026.TXT"},
      {"nothing typed: the logger's default log", "log.bin", {}, {""}, "log.TXT"},
      {"given with extension", "log.bin", {"Log.Bin"}, {}, "Log.TXT"},
      {"the last name wins", "B.BIN", {"A", "-RK", "B"}, {}, "B.TXT"},
      {"a minus inside the name", "FD-2026.bin", {"fd-2026", "-RK"}, {}, "fd-2026.TXT"},
      {"a name with -rk inside is a name", "FD-RK.bin", {"fd-rk"}, {}, "fd-rk.TXT"},
      {"a name that begins with a minus after --", "-LOG.bin", {"--", "-log"}, {}, "-log.TXT"},
      {"the logger's name with an extension of its own",
       "FIELD.26",
       {"field.26"},
       {},
       "field.26.TXT"},
  };
  for (const auto &c : cases) {
    TempDir dir;
    writeFile(dir.file("vexa.cfg"), "PROV 13\r\n");
    writeFile(dir.file(c.file), records(1));
    const Outcome r = run(dir, c.args, c.lines);
    EXPECT_EQ(r.code, kExitOk) << c.what << r.console;
    EXPECT_TRUE(readFile(dir.file(c.txt))) << c.what;
  }
}

TEST(Session, AreaNumberAskedWhenTheConfigurationHasNone) {
  struct Case {
    const char *what;
    bool cfg;
    std::vector<std::string> lines;
    int code;
    // The 9 bytes of the sent column, 27 into the line, or null where no text log may appear. In
    // the third row a and - are refused, 123456 fills the six places and 789 is lost before the H
    // is added.
    const char *sent;
  } cases[] = {
      {"no vexa.cfg", false, {"101"}, kExitOk, "101H     "},
      {"no PROV line", true, {"20"}, kExitOk, "20H      "},
      {"only digits, at most 6", false, {"1a2-3456789"}, kExitOk, "123456H  "},
      {"end of input cancels", false, {}, kExitCancelled, nullptr},
  };
  for (const auto &c : cases) {
    TempDir dir;
    if (c.cfg) writeFile(dir.file("vexa.cfg"), "MYCALL QQ1ABC\r\n");
    writeFile(dir.file("LOG.BIN"), records(1));
    const Outcome r = run(dir, {"LOG"}, c.lines);
    EXPECT_EQ(r.code, c.code) << c.what;
    EXPECT_NE(
        r.console.find("あなたの都府県支庁ナンバーを入力して下さい。\n例 101 宗谷  20 愛知県\n"),
        std::string::npos)
        << c.what;
    auto txt = readFile(dir.file("LOG.TXT"));
    if (!c.sent) {
      EXPECT_FALSE(txt) << c.what;
      continue;
    }
    ASSERT_TRUE(txt) << c.what;
    EXPECT_EQ(txt->substr(kHeaderLine.size() + 27, 9), c.sent) << c.what;
  }
}

TEST(Session, CancelAndRefusalLeaveTheTextLogAlone) {
  struct Case {
    const char *what;
    bool existing;
    std::vector<std::string> args, lines;
    int code;
    bool replaced;
  } cases[] = {
      {"no name typed (end of input)", false, {}, {}, kExitCancelled, false},
      {"overwrite refused", true, {"LOG"}, {"n"}, kExitCancelled, false},
      {"overwrite: empty line", true, {"LOG"}, {""}, kExitCancelled, false},
      {"overwrite: end of input", true, {"LOG"}, {}, kExitCancelled, false},
      {"overwrite with y", true, {"LOG"}, {"y"}, kExitOk, true},
      {"overwrite with Yes", true, {"LOG"}, {"Yes"}, kExitOk, true},
  };
  for (const auto &c : cases) {
    TempDir dir;
    writeFile(dir.file("vexa.cfg"), "PROV 13\r\n");
    writeFile(dir.file("LOG.BIN"), records(3));
    // The old file is log.txt while the run names its output LOG.TXT, so the question comes only
    // if the lookup ignores case.
    if (c.existing) writeFile(dir.file("log.txt"), "old text log");
    const Outcome r = run(dir, c.args, c.lines);
    EXPECT_EQ(r.code, c.code) << c.what;
    if (c.existing) {
      EXPECT_NE(r.console.find(
                    "\nLOG.TXT が存在します。上書きしてよろしいですか？ Hit Y or y to continue\n"),
                std::string::npos)
          << c.what;
    }
    auto txt = readFile(dir.file("log.txt")); // the existing file is the one replaced
    if (c.replaced) {
      ASSERT_TRUE(txt) << c.what;
      EXPECT_TRUE(txt->starts_with(kHeaderLine)) << c.what;
    } else if (c.existing) {
      EXPECT_EQ(txt, "old text log") << c.what;
    } else {
      EXPECT_FALSE(readFile(dir.file("LOG.TXT"))) << c.what;
    }
    // Nothing but the inputs and the text log is left behind.
    size_t files = 0;
    for ([[maybe_unused]] auto &e : std::filesystem::directory_iterator(dir.path())) ++files;
    // The configuration and the log make 2, the text log 3. A temporary file left over, or a new
    // LOG.TXT beside log.txt, would raise the count.
    EXPECT_EQ(files, c.existing ? 3u : 2u + (c.replaced ? 1u : 0u)) << c.what;
  }
}

TEST(Session, MissingOrUnreadableLog) {
  TempDir dir;
  writeFile(dir.file("vexa.cfg"), "PROV 13\r\n");
  Outcome r = run(dir, {"NOPE"});
  EXPECT_EQ(r.code, kExitNoLog);
  EXPECT_TRUE(r.console.ends_with("\nNOPE.BIN がみつかりません\n"));
  EXPECT_FALSE(readFile(dir.file("NOPE.TXT")));

  // A directory has a name that can be found but no bytes that can be read. The exit code is the
  // same as for a missing log, and the error text names it.
  std::filesystem::create_directory(dir.file("DIR.BIN"));
  r = run(dir, {"DIR"});
  EXPECT_EQ(r.code, kExitNoLog);
  EXPECT_NE(r.errors.find("DIR.BIN"), std::string::npos);
}

TEST(Session, DamagedLogConvertsItsWholeRecords) {
  TempDir dir;
  writeFile(dir.file("vexa.cfg"), "PROV 13\r\n");
  QsoRecord withMemo = qso("QQ1ABC", "20M");
  withMemo.memoNumber = 5; // the memo file holds 4
  QsoRecord good = qso("QQ1ABC", "20M");
  good.memoNumber = 4;
  // Memos count from 1, so number 4 is the last whole one. The 100 bytes after it make no fifth
  // memo, and the record that asks for number 5 gets a line without one.
  std::string memos = memoRecord("one") + memoRecord("two") + memoRecord("three") +
                      memoRecord("four") + std::string(100, 'x'); // and a partial fifth
  writeFile(dir.file("LOG.MEM"), memos);
  writeFile(dir.file("LOG.BIN"), bytesOf(withMemo) + bytesOf(good) + std::string(20, '\1'));
  const Outcome r = run(dir, {"LOG"});
  EXPECT_EQ(r.code, kExitPartialRecord);
  EXPECT_NE(r.errors.find("partial record of 20 bytes"), std::string::npos) << r.errors;
  auto txt = readFile(dir.file("LOG.TXT"));
  ASSERT_TRUE(txt);
  const std::string body = txt->substr(kHeaderLine.size());
  // The first line has no memo and is 73 bytes; the second adds a blank and the word four, 5
  // bytes, for 78.
  EXPECT_EQ(body.size(), 73u + 78u);
  EXPECT_EQ(body.substr(71, 2), "\r\n");
  EXPECT_EQ(body.substr(73 + 71), " four\r\n");
}

TEST(Session, KanaSwitchInAnyCaseAndPosition) {
  for (const char *sw : {"-RK", "-rk", "-Rk"}) {
    TempDir dir;
    writeFile(dir.file("vexa.cfg"), "PROV 13\r\n");
    QsoRecord r = qso("QQ1ABC", "20H");
    r.mode = 0;
    writeFile(dir.file("LOG.BIN"), bytesOf(r));
    EXPECT_EQ(run(dir, {sw, "LOG"}).code, kExitOk);
    // The received exchange starts at 40. The lone H becomes a long mark, one byte in Shift-JIS,
    // so 20 and the mark are 3 bytes.
    EXPECT_EQ(readFile(dir.file("LOG.TXT"))->substr(kHeaderLine.size() + 40, 3), test::sjis("20ｰ"))
        << sw;
  }
}

TEST(Session, TerminalPromptsReadRawKeys) {
  TempDir dir;
  // With no vexa.cfg and a LOG.TXT already there, one run passes three prompts in order: the log
  // name, the area number, the overwrite question.
  writeFile(dir.file("LOG.BIN"), records(1));
  writeFile(dir.file("LOG.TXT"), "old");
  ScriptConsole con(true);
  con.typeBytes("LGX\x7f\x1b[DO\x1b[C\r"); // LGX, backspace, left, O, right: LOG
  con.typeBytes("2x0\r");                  // letters are refused
  con.typeBytes("y");                      // one key, no RETURN
  const Outcome r = run(dir, {}, con);
  EXPECT_EQ(r.code, kExitOk) << r.console;
  // The banner's colours, then the prompt in colour 2, redrawn padded to its
  // length with the cursor put back after the text.
  EXPECT_TRUE(
      r.console.starts_with("<clear><14>==================================================\n"
                            "<3>KESTRA.EXE  <14>for Vexa  ver TERVO 4.0 and later\n"
                            "<3>version 4.1\n"
                            "<14>==================================================\n"
                            "<7>\n\n"))
      << r.console;
  EXPECT_NE(r.console.find("拡張子は必要ありません。\n<2>\r        \r"), std::string::npos);
  // The redraw pads to 8, returns to the line start and moves 3 right, behind LOG. The number
  // field below pads 2 to 6 places.
  EXPECT_NE(r.console.find("\rLOG     \r\x1b[3C"), std::string::npos);
  EXPECT_NE(r.console.find("\r2     \r\x1b[1C"), std::string::npos) << "no letter shown";
  // Raw mode has to be off after a finished run and, below, after ESC, or the terminal would stay
  // in that state for whatever uses it next.
  EXPECT_FALSE(con.rawNow);
  EXPECT_EQ(readFile(dir.file("LOG.TXT"))->substr(kHeaderLine.size() + 27, 9), "20H      ");

  ScriptConsole esc(true);
  esc.bytes = {'L', 0x1B, -1};
  EXPECT_EQ(run(dir, {}, esc).code, kExitCancelled);
  EXPECT_FALSE(esc.rawNow);

  ScriptConsole refuse(true);
  refuse.typeBytes("\x1b[A"); // an arrow key is not Y
  // With PROV set the area number is not asked, so the arrow key meets the overwrite question.
  writeFile(dir.file("vexa.cfg"), "PROV 13\r\n");
  const auto before = readFile(dir.file("LOG.TXT"));
  EXPECT_EQ(run(dir, {"LOG"}, refuse).code, kExitCancelled);
  EXPECT_EQ(readFile(dir.file("LOG.TXT")), before);
}

TEST(Session, ReadAndWriteErrorsAreReported) {
  TempDir dir;
  // Calling convertLog on descriptors lets the test choose ones that open well and fail on use.
  // The result carries the errno of the failed call, not an exit code.
  LineSettings settings;
  settings.provText = "13";
  MemoReader memos;

  writeFile(dir.file("LOG.BIN"), records(3));
  int bin = ::open(dir.file("LOG.BIN").c_str(), O_RDONLY);
  // This Linux device opens normally and refuses every write with ENOSPC, like a full disk.
  int full = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  ConvertResult r = convertLog(bin, memos, full, settings, {});
  EXPECT_EQ(r.writeError, ENOSPC);
  ::close(bin);
  ::close(full);

  // On Linux a directory can be opened for reading, but read then fails with EISDIR.
  int dirFd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  int out = ::open(dir.file("OUT.TXT").c_str(), O_WRONLY | O_CREAT, 0644);
  r = convertLog(dirFd, memos, out, settings, {});
  EXPECT_EQ(r.readError, EISDIR);
  ::close(dirFd);
  ::close(out);
}

TEST(Session, HelpListsTheExitCodes) {
  TempDir dir;
  const Outcome r = run(dir, {"--help"});
  EXPECT_EQ(r.code, kExitOk);
  for (const char *text : {"Exit codes", "  0 ", "  1 ", "  2 ", "  3 ", "  4 ", "-RK"})
    EXPECT_NE(r.console.find(text), std::string::npos) << text;
}

} // namespace
} // namespace kestra

namespace kestra {
namespace {

// Garbage in every byte of the log and the memo file: every record still
// gives one line of printable bytes, and nothing crashes.
TEST(Session, RandomBytesConvertLineByLine) {
  // The fixed seed gives the same bytes in each run of the test, so a failure can be repeated. It
  // is not reset between rounds, which gives the rounds different data.
  std::uint32_t seed = 12345;
  auto next = [&] {
    // The unsigned product wraps at 32 bits, which is well defined. The byte comes from bits 16 to
    // 23 because the lowest bits of such a generator repeat after short periods.
    seed = seed * 1103515245u + 12345u;
    return static_cast<char>(seed >> 16);
  };
  for (int round = 0; round < 5; ++round) {
    TempDir dir;
    writeFile(dir.file("vexa.cfg"), "PROV 13\r\n");
    // 200 whole records and 17 bytes more, hence the exit code for a partial record. The tail
    // gives no line, so the header and the records make 201.
    std::string log(200 * kRecordSize + 17, '\0'), mem(50 * 256, '\0');
    for (char &c : log) c = next();
    for (char &c : mem) c = next();
    writeFile(dir.file("LOG.BIN"), log);
    writeFile(dir.file("LOG.MEM"), mem);
    std::string ops;
    for (int i = 0; i < 300; ++i) ops += next();
    writeFile(dir.file("vexa.op"), ops);
    const Outcome r = run(dir, {"LOG", "-RK"});
    EXPECT_EQ(r.code, kExitPartialRecord);
    auto txt = readFile(dir.file("LOG.TXT"));
    ASSERT_TRUE(txt);
    size_t lines = 0;
    for (size_t i = 0; i < txt->size(); ++i) {
      auto b = static_cast<unsigned char>((*txt)[i]);
      if (b == '\r') {
        // At the last byte this index is size(), where a std::string gives a null character, so a
        // lone CR at the end fails the check instead of reading past the text.
        ASSERT_EQ((*txt)[i + 1], '\n');
        // Steps over the LF. An LF without a CR before it reaches the other branch and fails there
        // as a control character.
        ++lines, ++i;
      } else {
        // Bytes from 80h up are allowed, since Shift-JIS text and single-byte kana use them.
        EXPECT_TRUE(b >= 0x20 && b != 0x7F) << "byte " << i;
      }
    }
    EXPECT_EQ(lines, 201u);
  }
}

} // namespace
} // namespace kestra
