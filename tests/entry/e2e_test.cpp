// The real vexa binary in a pseudo-terminal, its screen read through
// libvterm: a log name, three QSOs with a dupe attempt and an invalid
// exchange, the exit, and the files it leaves.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <pty.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vterm.h>

#include "log/record.h"
#include "support/morse_decode.h"

namespace {

using namespace std::chrono_literals;

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void appendUtf8(std::string &out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// One run of the program in a pseudo-terminal of 80 x 25.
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
      std::vector<char *> argv;
      argv.push_back(const_cast<char *>("vexa"));
      for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(VEXA_BINARY, argv.data());
      _exit(121);
    }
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
    pump(30ms); // let the program settle, so a lone ESC stays alone
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
      if (n <= 0) throw std::runtime_error("write to the pty failed");
      done += static_cast<std::size_t>(n);
    }
  }
  // Typed as separate keystrokes, each after a short pause.
  void type(const std::string &text) {
    for (char c : text) send(std::string(1, c));
  }

  // Columns c1..c2 (1-based) of a row as UTF-8; a double-width character
  // counts at its first column.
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

  // Reads the program's output until pred holds (or the time is up).
  bool waitFor(const std::function<bool()> &pred, std::chrono::milliseconds limit = 15s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      pump(20ms);
      if (pred()) return true;
      if (exited_) return pred();
    }
    return false;
  }
  bool waitForText(int r, const std::string &text, std::chrono::milliseconds limit = 15s) {
    return waitFor([&] { return row(r).find(text) != std::string::npos; }, limit);
  }

  // The exit status once the program has ended.
  int waitExit(std::chrono::milliseconds limit = 15s) {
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
        vterm_input_write(vt_, buf, static_cast<std::size_t>(n));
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

public:
  void makeNonBlocking() {
    int fl = fcntl(master_, F_GETFL);
    fcntl(master_, F_SETFL, fl | O_NONBLOCK);
  }

private:
  int master_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = 0;
  VTerm *vt_ = nullptr;
  VTermScreen *screen_ = nullptr;
};

vexa::QsoRecord expected(const std::string &call, const std::string &exchange, bool newMult) {
  vexa::QsoRecord r = vexa::blankRecord();
  r.month = 5;
  r.day = 3;
  r.time = 2100;
  vexa::setCall(r, call);
  r.report = 59;
  vexa::setExchange(r, exchange);
  r.band = 1;
  r.mode = vexa::modeSsb;
  r.power = vexa::powerH;
  r.newMultiplier = newMult ? 1 : 0;
  r.spare = 1;
  return r;
}

std::string bytesOf(const vexa::QsoRecord &r) {
  const vexa::RecordBytes b = vexa::recordToBytes(r);
  return std::string(reinterpret_cast<const char *>(b.data()), b.size());
}

TEST(EndToEnd, LogThreeQsosAndExit) {
  char pattern[] = "/tmp/vexa-e2e-XXXXXX";
  const char *d = ::mkdtemp(pattern);
  ASSERT_NE(d, nullptr);
  const std::string dir = d;
  {
    std::ofstream cfg(dir + "/vexa.cfg", std::ios::binary);
    cfg << "AUDIO NONE\r\nMYCALL QQ1XYZ\r\nPOWER HHHHHHH\r\n";
  }
  {
    // Typed-time mode: every QSO on 3 May at 21:00, so the bytes are known.
    PtyRun run(dir, {"-PC0503"});
    run.makeNonBlocking();
    ASSERT_TRUE(run.waitForText(3, "ログファイルの名前を入力して下さい")) << run.screenText();
    EXPECT_NE(run.row(5).find("File name"), std::string::npos) << run.screenText();
    run.type("E2E");
    run.send("\r");
    ASSERT_TRUE(run.waitForText(9, "Version  TERVO 4.1")) << run.screenText();
    run.send(" ");
    ASSERT_TRUE(run.waitFor([&] { return run.row(9).find("TERVO") == std::string::npos; }))
        << run.screenText();
    EXPECT_NE(run.row(1).find("Vexa  Version TERVO 4.1"), std::string::npos);
    EXPECT_NE(run.row(2).find("time"), std::string::npos);
    EXPECT_NE(run.row(2).find("DATA Window"), std::string::npos);
    EXPECT_EQ(run.cols(23, 17, 31), " 59     3.5 SSB") << run.screenText();

    // 1: a new multiplier.
    run.type("QQ1ABC 20H\r");
    ASSERT_TRUE(run.waitForText(22, "QQ1ABC")) << run.screenText();
    EXPECT_EQ(run.cols(22, 2, 33), "2100 QQ1ABC     5920H  3.5 SSBH*");
    EXPECT_EQ(readFile(dir + "/E2E.bin"), bytesOf(expected("QQ1ABC", "20H", true)));

    // A dupe attempt: refused, the earlier QSO on row 24 until a key.
    run.type("QQ1ABC/1 ");
    ASSERT_TRUE(run.waitForText(24, "2100")) << run.screenText();
    EXPECT_NE(run.row(24).find("QQ1ABC"), std::string::npos);
    run.send(" ");
    ASSERT_TRUE(run.waitFor([&] { return run.row(24).find("QQ1ABC") == std::string::npos; }))
        << run.screenText();
    EXPECT_EQ(run.cols(23, 7, 16), "          ");

    // 2: an invalid exchange first, then corrected.
    run.type("QQ2XYZ 20\r");
    ASSERT_TRUE(run.waitForText(24, "Invalid number")) << run.screenText();
    run.send(" "); // closes the message; the call field again
    ASSERT_TRUE(run.waitFor([&] { return run.row(24).find("Invalid") == std::string::npos; }));
    run.type(" M\r"); // to the exchange field, after "20": 20M
    ASSERT_TRUE(run.waitForText(22, "QQ2XYZ")) << run.screenText();
    EXPECT_EQ(run.cols(22, 2, 33), "2100 QQ2XYZ     5920M  3.5 SSBH ");
    EXPECT_EQ(run.cols(21, 7, 12), "QQ1ABC");

    // 3.
    run.type("QQ3DEF 13L\r");
    ASSERT_TRUE(run.waitForText(22, "QQ3DEF")) << run.screenText();
    // The score table: three QSOs and two multipliers on 3.5 MHz.
    EXPECT_EQ(run.cols(8, 49, 57), "   3    2") << run.screenText();
    // GRPH+X (Alt+x), then a key other than ESC.
    run.send("\x1bx");
    ASSERT_TRUE(run.waitForText(12, "Hit ESC to cancel")) << run.screenText();
    run.send("\r");
    EXPECT_EQ(run.waitExit(), 1);
  }
  const std::string three = bytesOf(expected("QQ1ABC", "20H", true)) +
                            bytesOf(expected("QQ2XYZ", "20M", false)) +
                            bytesOf(expected("QQ3DEF", "13L", true));
  EXPECT_EQ(readFile(dir + "/E2E.bin"), three);
  EXPECT_EQ(readFile(dir + "/E2E.bak"), three);
  EXPECT_TRUE(std::filesystem::exists(dir + "/E2E.mem"));
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

} // namespace

namespace {

TEST(EndToEnd, MissingConfigurationFileIsReportedAfterTheTerminalIsBack) {
  char pattern[] = "/tmp/vexa-e2e-XXXXXX";
  const char *d = ::mkdtemp(pattern);
  ASSERT_NE(d, nullptr);
  const std::string dir = d;
  {
    PtyRun run(dir, {"LOG"});
    run.makeNonBlocking();
    EXPECT_EQ(run.waitExit(), 1);
    EXPECT_NE(run.screenText().find("vexa.cfg"), std::string::npos) << run.screenText();
  }
  EXPECT_FALSE(std::filesystem::exists(dir + "/LOG.bin"));
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

} // namespace

namespace {

// A file error stops the program with the file's name on stderr; a name
// holding control bytes is shown with them written out, so the terminal
// never takes them as commands.
TEST(EndToEnd, StopMessageShowsControlBytesOfANameAsText) {
  char pattern[] = "/tmp/vexa-e2e-XXXXXX";
  const char *d = ::mkdtemp(pattern);
  ASSERT_NE(d, nullptr);
  const std::string dir = d;
  {
    std::ofstream cfg(dir + "/vexa.cfg", std::ios::binary);
    cfg << "AUDIO NONE\r\nMYCALL QQ1XYZ\r\n";
  }
  {
    PtyRun run(dir, {"NO\x1b[2J\x1b[HDIR/LOG"});
    run.makeNonBlocking();
    EXPECT_EQ(run.waitExit(), 2);
    const std::string screen = run.screenText();
    EXPECT_NE(screen.find("vexa: NO\\x1b[2J\\x1b[HDIR/LOG.bin"), std::string::npos) << screen;
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

} // namespace

namespace {

struct TraceLine {
  double actualUs, dueUs;
  unsigned lines;
};

// The keying trace: origin and the line changes.
std::vector<TraceLine> readTrace(const std::string &path, std::int64_t &originNs) {
  std::ifstream in(path);
  std::vector<TraceLine> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("# origin_ns ", 0) == 0) originNs = std::stoll(line.substr(12));
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ls(line);
    TraceLine t{};
    ls >> t.actualUs >> t.dueUs >> std::hex >> t.lines;
    out.push_back(t);
  }
  return out;
}

std::string keyedText(const std::vector<TraceLine> &trace, std::size_t from, std::size_t to,
                      double unitUs) {
  std::vector<std::pair<double, bool>> edges;
  bool on = false;
  for (std::size_t i = from; i < to && i < trace.size(); ++i) {
    const bool now = (trace[i].lines & 0x01) != 0;
    if (now != on) edges.push_back({trace[i].actualUs, now});
    on = now;
  }
  return vexa::test::decodeMorse(edges, unitUs);
}

std::int64_t nowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// F1 on the real program: message 1 with the typed call goes out on the
// keying trace (PTT around it), and ESC in the middle of a long message
// switches every line off at once.
TEST(EndToEnd, FunctionKeyMessageOnTheKeyingTraceAndEscape) {
  char pattern[] = "/tmp/vexa-e2e-XXXXXX";
  const char *d = ::mkdtemp(pattern);
  ASSERT_NE(d, nullptr);
  const std::string dir = d;
  const std::string trace = dir + "/key.txt";
  {
    std::ofstream cfg(dir + "/vexa.cfg", std::ios::binary);
    cfg << "AUDIO NONE\r\nMYCALL QQ1XYZ\r\nPOWER HHHHHHH\r\nWPM 60\r\nPTTDELAY 20\r\n"
        << "KEYPORT TRACE " << trace << "\r\n"
        << "F1_A TU $C 5NN\r\nF2_A CQ CQ CQ CQ CQ CQ CQ CQ DE $M $M K\r\n";
  }
  // One unit at 60 wpm: 66 ticks of 300 us and the tick that reads it.
  const double unitUs = 67 * 300.0;
  std::int64_t origin = 0;
  {
    PtyRun run(dir, {"E2E"});
    run.makeNonBlocking();
    ASSERT_TRUE(run.waitForText(9, "Version  TERVO 4.1")) << run.screenText();
    run.send(" ");
    ASSERT_TRUE(run.waitFor([&] { return run.row(9).find("TERVO") == std::string::npos; }));
    run.type("m"); // CW
    run.type("QQ2XY");
    ASSERT_TRUE(run.waitFor([&] { return run.cols(23, 7, 11) == "QQ2XY"; })) << run.screenText();
    EXPECT_EQ(run.cols(25, 1, 7), "TU $C 5");
    run.send("\x1bOP"); // F1
    // The trace is written out whenever every line is off: after the PTT.
    std::vector<TraceLine> t;
    ASSERT_TRUE(run.waitFor([&] {
      t = readTrace(trace, origin);
      return keyedText(t, 0, t.size(), unitUs) == "TU QQ2XY 5NN" && !t.empty() &&
             t.back().lines == 0;
    })) << keyedText(t, 0, t.size(), unitUs);
    // PTT on before the first element, off after the last.
    std::size_t firstKey = 0;
    while (firstKey < t.size() && !(t[firstKey].lines & 0x01)) ++firstKey;
    ASSERT_LT(firstKey, t.size());
    EXPECT_TRUE(t[firstKey - 1].lines & 0x08);
    EXPECT_GE(t[firstKey].dueUs - t[firstKey - 1].dueUs, 20000.0);
    const std::size_t before = t.size();

    // A long message, ESC while it goes out.
    run.send("\x1bOQ");                 // F2
    std::this_thread::sleep_for(500ms); // well into the message (it takes about 5 s)
    run.send("\x1b");
    const std::int64_t escAt = nowNs(); // the ESC has been written
    ASSERT_TRUE(run.waitFor([&] {
      t = readTrace(trace, origin);
      return t.size() > before + 2 && t.back().lines == 0;
    }));
    const double escUs = static_cast<double>(escAt - origin) / 1000.0;
    // Sending was under way, with the PTT on, until the ESC; then every
    // line went off at once (after the 25 ms that tell a lone ESC), and
    // stayed off.
    EXPECT_TRUE(t[t.size() - 2].lines & 0x08);
    EXPECT_LT(t.back().actualUs - escUs, 200000.0) << "lines off too late after ESC";
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(readTrace(trace, origin).size(), t.size());
    run.send("\x1bx");
    ASSERT_TRUE(run.waitForText(12, "Hit ESC to cancel")) << run.screenText();
    run.send("\r");
    EXPECT_EQ(run.waitExit(), 1);
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

} // namespace
