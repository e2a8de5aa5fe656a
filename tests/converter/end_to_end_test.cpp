// Runs the real kestra program without a terminal, as a script would, and
// compares the text log byte for byte with the expected file.
#include "converter/qso_record.h"
#include "fixtures.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kestra {
namespace {

using test::bytesOf;
using test::memoRecord;
using test::qso;
using test::readFile;
using test::sjis;
using test::TempDir;
using test::writeFile;

struct ProgramRun {
  int status = -1;
  std::string output;
};

// kestra with args in dir, stdin fed from input, stdout and stderr read.
ProgramRun runProgram(const std::string &dir, std::vector<std::string> args,
                      const std::string &input) {
  int in[2], out[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(out[1], 2);
    ::close(in[1]);
    ::close(out[0]);
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    std::vector<char *> argv{const_cast<char *>(KESTRA_BINARY)};
    for (auto &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(KESTRA_BINARY, argv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  if (::write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
  }
  ::close(in[1]);
  ProgramRun run;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) run.output.append(buffer, n);
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The expected file is kept in UTF-8 with LF line ends for reading; the
// program writes Shift-JIS with CR LF.
std::string expectedTextLog() {
  auto text = readFile(std::string(KESTRA_TEST_DATA) + "/expected_log.txt");
  EXPECT_TRUE(text);
  std::string crlf;
  for (char c : text.value_or("")) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return sjis(crlf);
}

void writeFixture(const TempDir &dir) {
  for (const char *name : {"vexa.cfg", "vexa.op"})
    writeFile(dir.file(name), *readFile(std::string(KESTRA_TEST_DATA) + "/" + name));

  QsoRecord a = qso("QQ1ABC", "20M"); // CW, 7 MHz, new multiplier
  a.newMultiplier = 1;

  QsoRecord b = qso("QQ2XYZ", "101H"); // phone, operator, CQ, memo
  b.time = 907;
  b.report = 57;
  b.band = 3;
  b.mode = 0;
  b.newMultiplier = 1;
  b.operatorNumber = 2;
  b.cqMark = 1;
  b.memoNumber = 1;

  QsoRecord c = qso("QQ3ABC/3", "HOKKAIDO"); // AM, Japanese operator and memo
  c.time = 1234;
  c.band = 6;
  c.mode = 3;
  c.operatorNumber = 3;
  c.memoNumber = 2;

  QsoRecord d = qso("QQ4DEF", "#20M"); // out-of-range operator and memo
  d.day = 4;
  d.time = 0;
  d.band = 1;
  d.cqMark = 1;
  d.operatorNumber = 9;
  d.memoNumber = 7;

  QsoRecord e = qso("JA1ZZZ", "1KWTOKYO"); // FM, power P, report raised, empty memo
  e.month = 12;
  e.day = 31;
  e.time = 2359;
  e.report = 5;
  e.band = 5;
  e.mode = 2;
  e.power = 0;
  e.memoNumber = 3;

  writeFile(dir.file("log.bin"), bytesOf(a) + bytesOf(b) + bytesOf(c) + bytesOf(d) + bytesOf(e));
  writeFile(dir.file("log.mem"),
            memoRecord("Portable /1") + memoRecord(sjis("移動運用 ＱＲＰ")) + memoRecord(""));
}

TEST(EndToEnd, ScriptConvertsWithoutATerminal) {
  TempDir dir;
  writeFixture(dir);
  const ProgramRun run = runProgram(dir.path(), {"-RK"}, "LOG.BIN\n");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("creating ... LOG.TXT\n\ncompleted  :-)\n"), std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find('\x1b'), std::string::npos); // no colours, no clearing
  auto txt = readFile(dir.file("LOG.TXT"));
  ASSERT_TRUE(txt);
  EXPECT_EQ(*txt, expectedTextLog());
  // The expected file goes through the same conversion, so pin a few bytes
  // of it as they must stand in Shift-JIS.
  for (std::string_view bytes : {std::string_view("\xCE\xAF\xB6\xB2\xC4\xDE"), // ﾎｯｶｲﾄﾞ
                                 std::string_view("%%\x8E\x52\x93\x63"),       // %%山田
                                 std::string_view(" 561KW\xC4\xB7\xAE    ")})  // 1KWﾄｷｮ
    EXPECT_NE(txt->find(bytes), std::string::npos);

  // Again: the overwrite question takes one line.
  const ProgramRun refused = runProgram(dir.path(), {"log", "-rk"}, "n\n");
  EXPECT_EQ(refused.status, 1);
  const ProgramRun again = runProgram(dir.path(), {"log", "-rk"}, "y\n");
  EXPECT_EQ(again.status, 0) << again.output;
  EXPECT_EQ(readFile(dir.file("LOG.TXT")), expectedTextLog());

  const ProgramRun missing = runProgram(dir.path(), {"other"}, "");
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.output.find("other.BIN がみつかりません"), std::string::npos);
}

} // namespace
} // namespace kestra
