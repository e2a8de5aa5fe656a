// The real vexa logs QSOs in a pseudo-terminal (its screen read through
// libvterm), then the real kestra writes each format from the log it left,
// and every file is checked against the QSOs as they were logged.
#include "converter/qso_record.h"
#include "entry/pty_run.h" // the shared harness: vexa in a pseudo-terminal
#include "fixtures.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace kestra {
namespace {

using namespace std::chrono_literals;
using test::readFile;
using test::TempDir;
using test::writeFile;
using vexa::pty::PtyRun;

// kestra with stdin closed at once (a script with nothing to answer).
struct KestraResult {
  int status = -1;
  std::string output;
};

KestraResult runKestraBinary(const std::string &dir, std::vector<std::string> args) {
  int out[2];
  if (::pipe(out) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, 0);
    ::dup2(out[1], 1);
    ::dup2(out[1], 2);
    ::close(out[0]);
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    std::vector<char *> argv{const_cast<char *>(KESTRA_BINARY)};
    for (auto &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(KESTRA_BINARY, argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  KestraResult r;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) r.output.append(buffer, n);
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::vector<std::string> words(const std::string &line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// A QSO as it was typed, and what the files must say of it.
struct Logged {
  std::string call, exchange;
  int band, mode, report;
  const char *cabrilloFreq, *cabrilloMode, *adifBand, *adifMode, *sentRst, *rcvdRst;
};

TEST(PtyEndToEnd, QsosLoggedByVexaConvertToEveryFormat) {
  TempDir dir;
  // vexa ignores the keywords it does not know, CONTEST among them.
  writeFile(dir.file("vexa.cfg"), "AUDIO NONE\r\nMYCALL QQ1XYZ\r\nPROV 10\r\nPOWER HHHHHHH\r\n"
                                  "CONTEST JARL-E2E\r\nCATEGORY-OPERATOR SINGLE-OP\r\n");
  const std::vector<Logged> logged = {
      {"QQ1ABC", "20H", 1, 0, 59, "3500", "PH", "80m", "SSB", "59", "59"},
      {"QQ2XYZ", "13M", 2, 1, 51, "7000", "CW", "40m", "CW", "599", "519"},
      {"QQ1ABC", "20H", 2, 1, 59, "7000", "CW", "40m", "CW", "599", "599"},
  };
  std::string score;
  {
    // Typed-time mode: every QSO on 3 May at 21:00 local time.
    PtyRun vexa(dir.path(), {"fd-2026", "-PC0503"});
    vexa.makeNonBlocking();
    ASSERT_TRUE(vexa.waitForText(9, "Version  TERVO 4.1")) << vexa.screenText();
    vexa.send(" ");
    ASSERT_TRUE(vexa.waitFor([&] { return vexa.row(9).find("TERVO") == std::string::npos; }))
        << vexa.screenText();

    vexa.type("QQ1ABC 20H\r"); // 3.5 MHz SSB
    ASSERT_TRUE(vexa.waitForText(22, "QQ1ABC")) << vexa.screenText();
    vexa.type("bm"); // band up to 7 MHz, mode step to CW
    ASSERT_TRUE(vexa.waitFor([&] { return vexa.row(23).find("7   CW") != std::string::npos; }))
        << vexa.screenText();
    vexa.type("QQ2XYZ s13M\r"); // one strength step: 59 to 51
    ASSERT_TRUE(vexa.waitForText(22, "QQ2XYZ")) << vexa.screenText();
    // The same station on another band: the form fills in its exchange.
    vexa.type("QQ1ABC ");
    ASSERT_TRUE(vexa.waitFor([&] { return vexa.row(23).find("20H") != std::string::npos; }))
        << vexa.screenText();
    vexa.send("\r");
    ASSERT_TRUE(vexa.waitFor([&] { return vexa.cols(22, 7, 12) == "QQ1ABC"; }))
        << vexa.screenText();
    score = vexa.cols(14, 59, 67); // the logger's own score
    vexa.send("\x1bx");            // GRPH+X, then any key but ESC
    ASSERT_TRUE(vexa.waitForText(12, "Hit ESC to cancel")) << vexa.screenText();
    vexa.send("\r");
    EXPECT_EQ(vexa.waitExit(), 1);
  }

  // The log as vexa left it: the QSOs as typed.
  const auto bin = readFile(dir.file("FD-2026.bin"));
  ASSERT_TRUE(bin);
  ASSERT_EQ(bin->size(), logged.size() * kRecordSize);
  for (size_t i = 0; i < logged.size(); ++i) {
    const QsoRecord r =
        decodeRecord(reinterpret_cast<const unsigned char *>(bin->data() + i * kRecordSize));
    EXPECT_EQ(std::string(r.call.data(), 10).substr(0, logged[i].call.size()), logged[i].call);
    EXPECT_EQ(r.band, logged[i].band) << i;
    EXPECT_EQ(r.mode, logged[i].mode) << i;
    EXPECT_EQ(r.report, logged[i].report) << i;
    EXPECT_EQ(r.time, 2100) << i;
  }

  const std::vector<std::string> common = {"fd-2026", "--year", "2026", "--utc-offset", "+0900"};
  auto convert = [&](const char *format) {
    std::vector<std::string> args = common;
    args.insert(args.end(), {"--format", format});
    const KestraResult r = runKestraBinary(dir.path(), args);
    EXPECT_EQ(r.status, 0) << format << "\n" << r.output;
  };

  convert("cabrillo");
  const std::string cabrillo = readFile(dir.file("fd-2026.cbr")).value_or("");
  EXPECT_TRUE(cabrillo.starts_with("START-OF-LOG: 3.0\r\nCREATED-BY: kestra 4.1\r\n"
                                   "CALLSIGN: QQ1XYZ\r\nCONTEST: JARL-E2E\r\n"))
      << cabrillo;
  // The claimed score is the one the logger showed.
  EXPECT_NE(cabrillo.find("CLAIMED-SCORE: " + words(score).at(0) + "\r\n"), std::string::npos)
      << score << "\n"
      << cabrillo;
  EXPECT_NE(cabrillo.find("CLAIMED-SCORE: 9\r\n"), std::string::npos);
  EXPECT_TRUE(cabrillo.ends_with("END-OF-LOG:\r\n"));
  std::vector<std::vector<std::string>> qso;
  std::istringstream lines(cabrillo);
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("QSO:")) qso.push_back(words(line));
  ASSERT_EQ(qso.size(), logged.size()) << cabrillo;
  for (size_t i = 0; i < logged.size(); ++i) {
    const Logged &q = logged[i];
    EXPECT_EQ(qso[i], (std::vector<std::string>{"QSO:", q.cabrilloFreq, q.cabrilloMode,
                                                "2026-05-03", "1200", "QQ1XYZ", q.sentRst, "10H",
                                                q.call, q.rcvdRst, q.exchange}))
        << i;
  }

  convert("adif");
  const std::string adif = readFile(dir.file("fd-2026.adi")).value_or("");
  size_t at = adif.find("<EOH>");
  ASSERT_NE(at, std::string::npos) << adif;
  for (size_t i = 0; i < logged.size(); ++i) {
    const Logged &q = logged[i];
    const size_t end = adif.find("<EOR>", at);
    ASSERT_NE(end, std::string::npos) << i;
    const std::string record = adif.substr(at, end - at);
    auto field = [](const std::string &name, const std::string &value) {
      return "<" + name + ":" + std::to_string(value.size()) + ">" + value + " ";
    };
    for (const std::string &f :
         {field("CALL", q.call), field("QSO_DATE", "20260503"), field("TIME_ON", "1200"),
          field("BAND", q.adifBand), field("MODE", q.adifMode), field("RST_SENT", q.sentRst),
          field("RST_RCVD", q.rcvdRst), field("STX_STRING", "10H"), field("SRX_STRING", q.exchange),
          field("STATION_CALLSIGN", "QQ1XYZ"), field("CONTEST_ID", "JARL-E2E")})
      EXPECT_NE(record.find(f), std::string::npos) << i << ": " << f << "\n" << record;
    at = end + 5;
  }
  EXPECT_EQ(adif.find("<EOR>", at), std::string::npos) << "no more records";

  convert("history");
  EXPECT_EQ(readFile(dir.file("fd-2026.csv")),
            "!!Order!!,Call,Exch1\r\nQQ1ABC,20H\r\nQQ2XYZ,13M\r\n");
  {
    // The next contest: vexa reads the history back and fills in the
    // exchange of a station it has not logged yet.
    writeFile(dir.file("next.cfg"), "AUDIO NONE\r\nMYCALL QQ1XYZ\r\nPROV 10\r\nPOWER HHHHHHH\r\n"
                                    "HISTORY fd-2026.csv\r\n");
    PtyRun vexa(dir.path(), {"next", "-Gnext", "-PC0503"});
    vexa.makeNonBlocking();
    ASSERT_TRUE(vexa.waitForText(9, "Version  TERVO 4.1")) << vexa.screenText();
    vexa.send(" ");
    ASSERT_TRUE(vexa.waitFor([&] { return vexa.row(9).find("TERVO") == std::string::npos; }))
        << vexa.screenText();
    vexa.type("QQ2XYZ ");
    EXPECT_TRUE(vexa.waitFor([&] { return vexa.row(23).find("13M") != std::string::npos; }))
        << vexa.screenText();
  }

  convert("text");
  const std::string text = readFile(dir.file("fd-2026.TXT")).value_or("");
  EXPECT_NE(text.find("  5   3 2100 QQ2XYZ     59910H       51913M"), std::string::npos) << text;
}

} // namespace
} // namespace kestra
