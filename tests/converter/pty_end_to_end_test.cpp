// The real vexa logs QSOs in a pseudo-terminal (its screen read through
// libvterm), then the real kestra writes each format from the log it left,
// and every file is checked against the QSOs as they were logged.
#include "converter/qso_record.h"
#include "fixtures.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <pty.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vterm.h>

namespace kestra {
namespace {

using namespace std::chrono_literals;
using test::readFile;
using test::TempDir;
using test::writeFile;

void appendUtf8(std::string &out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// vexa in a pseudo-terminal of 80 x 25.
class PtyRun {
public:
  PtyRun(const std::string &dir, const std::vector<std::string> &args) {
    struct winsize ws {};
    ws.ws_row = 25;
    ws.ws_col = 80;
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ < 0) throw std::runtime_error("forkpty failed");
    if (pid_ == 0) {
      if (::chdir(dir.c_str()) != 0) _exit(120);
      ::setenv("TERM", "xterm-256color", 1);
      ::setenv("LANG", "C.UTF-8", 1);
      ::setenv("LC_ALL", "C.UTF-8", 1);
      ::unsetenv("BAK");
      std::vector<char *> argv{const_cast<char *>("vexa")};
      for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(VEXA_BINARY, argv.data());
      _exit(121);
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    vt_ = vterm_new(25, 80);
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, &PtyRun::answer, this);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
  }
  ~PtyRun() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      int st = 0;
      ::waitpid(pid_, &st, 0);
    }
    if (master_ >= 0) ::close(master_);
    vterm_free(vt_);
  }

  void send(const std::string &bytes) {
    pump(30ms); // a lone ESC stays alone
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
      if (n <= 0) throw std::runtime_error("write to the pty failed");
      done += static_cast<size_t>(n);
    }
  }
  void type(const std::string &text) {
    for (char c : text) send(std::string(1, c));
  }

  std::string cols(int r, int c1, int c2) {
    std::string out;
    for (int c = c1 - 1; c < c2;) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen_, VTermPos{r - 1, c}, &cell);
      if (cell.chars[0] == 0)
        out += ' ';
      else
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i)
          appendUtf8(out, cell.chars[i]);
      c += cell.width > 0 ? cell.width : 1;
    }
    return out;
  }
  std::string row(int r) { return cols(r, 1, 80); }
  std::string screenText() {
    std::string s;
    for (int r = 1; r <= 25; ++r) s += row(r) + "\n";
    return s;
  }

  bool waitFor(const std::function<bool()> &pred, std::chrono::milliseconds limit = 20s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      pump(20ms);
      if (pred()) return true;
      if (exited_) return pred();
    }
    return false;
  }
  bool waitForText(int r, const std::string &text) {
    return waitFor([&] { return row(r).find(text) != std::string::npos; });
  }
  int waitExit(std::chrono::milliseconds limit = 20s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!exited_ && std::chrono::steady_clock::now() < end) pump(20ms);
    if (!exited_) return -1;
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
  }

private:
  static void answer(const char *s, size_t len, void *user) {
    auto *self = static_cast<PtyRun *>(user);
    if (::write(self->master_, s, len) < 0) {
      // The program has gone; nothing to answer.
    }
  }
  void pump(std::chrono::milliseconds wait) {
    const auto end = std::chrono::steady_clock::now() + wait;
    char buf[4096];
    for (;;) {
      const ssize_t n = ::read(master_, buf, sizeof buf);
      if (n > 0) {
        vterm_input_write(vt_, buf, static_cast<size_t>(n));
        continue;
      }
      if (!exited_) {
        int st = 0;
        if (::waitpid(pid_, &st, WNOHANG) == pid_) {
          exited_ = true;
          status_ = st;
          continue; // drain what is left
        }
      }
      if (exited_ || std::chrono::steady_clock::now() >= end) return;
      std::this_thread::sleep_for(5ms);
    }
  }

  int master_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = 0;
  VTerm *vt_ = nullptr;
  VTermScreen *screen_ = nullptr;
};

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

  convert("text");
  const std::string text = readFile(dir.file("fd-2026.TXT")).value_or("");
  EXPECT_NE(text.find("  5   3 2100 QQ2XYZ     59910H       51913M"), std::string::npos) << text;
}

} // namespace
} // namespace kestra
