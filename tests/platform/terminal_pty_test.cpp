// The real front end in a pseudo-terminal, read back through libvterm.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

namespace {

class PtyTerminal {
public:
  PtyTerminal(int cols, int rows, const char *term = "xterm-256color", const char *mode = nullptr) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ == 0) {
      setenv("TERM", term, 1);
      setenv("LANG", "C.UTF-8", 1);
      setenv("LC_ALL", "C.UTF-8", 1);
      // ncurses keeps some memory to the end on purpose.
      setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
      execl(VEXA_RENDER_PROBE, VEXA_RENDER_PROBE, mode, static_cast<char *>(nullptr));
      _exit(127);
    }
    vt_ = vterm_new(rows, cols);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    callbacks_.bell = [](void *user) {
      ++static_cast<PtyTerminal *>(user)->bells;
      return 1;
    };
    callbacks_.settermprop = [](VTermProp prop, VTermValue *val, void *user) {
      auto *self = static_cast<PtyTerminal *>(user);
      if (prop == VTERM_PROP_ALTSCREEN) self->altScreen = val->boolean;
      if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible = val->boolean;
      if (prop == VTERM_PROP_TITLE || prop == VTERM_PROP_ICONNAME) ++self->titles;
      return 1;
    };
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
  }

  ~PtyTerminal() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    vterm_free(vt_);
  }

  bool started() const { return pid_ > 0 && master_ >= 0; }

  // Reads the terminal until the condition holds (generous time: a test
  // never depends on speed).
  bool waitFor(const std::function<bool()> &done, int timeoutMs = 20000) {
    for (int waited = 0; waited < timeoutMs; waited += 20) {
      pollOnce(20);
      if (done()) return true;
    }
    return done();
  }

  void pollOnce(int ms) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return;
    char buf[4096];
    const ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) {
      // The program has closed its side: nothing more comes, wait as asked.
      usleep(static_cast<useconds_t>(ms) * 1000);
      return;
    }
    raw.append(buf, static_cast<std::size_t>(n));
    vterm_input_write(vt_, buf, static_cast<std::size_t>(n));
  }

  void send(const std::string &bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  VTermScreenCell cell(int row, int col) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row, col}, &c);
    return c;
  }
  char32_t ch(int row, int col) const { return cell(row, col).chars[0]; }

  // Row text as UTF-8, a wide character's right half left out.
  std::string text(int row, int col, int n) const {
    std::string s;
    for (int c = col; c < col + n; ++c) {
      const VTermScreenCell x = cell(row, c);
      std::uint32_t u = x.chars[0];
      if (u == 0) u = ' ';
      if (u == 0xFFFFFFFFu) continue;
      if (u < 0x80) {
        s += static_cast<char>(u);
      } else if (u < 0x800) {
        s += static_cast<char>(0xC0 | (u >> 6));
        s += static_cast<char>(0x80 | (u & 0x3F));
      } else {
        s += static_cast<char>(0xE0 | (u >> 12));
        s += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (u & 0x3F));
      }
      if (x.width == 2) ++c;
    }
    return s;
  }

  int fg(int row, int col) const {
    VTermScreenCell c = cell(row, col);
    return VTERM_COLOR_IS_INDEXED(&c.fg) ? c.fg.indexed.idx : -1;
  }

  VTermPos cursor() const {
    VTermPos p{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
    return p;
  }

  termios ttyMode() const {
    termios t{};
    tcgetattr(master_, &t);
    return t;
  }

  void resize(int cols, int rows) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    vterm_set_size(vt_, rows, cols);
    ioctl(master_, TIOCSWINSZ, &ws);
  }

  // Waits for the program to end; its wait status.
  int wait() {
    int status = 0;
    for (int i = 0; i < 2000; ++i) {
      pollOnce(10);
      const pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        exited_ = true;
        for (int j = 0; j < 5; ++j) pollOnce(10);
        return status;
      }
    }
    return -1;
  }

  pid_t pid() const { return pid_; }

  std::string raw;
  int bells = 0;
  int titles = 0;
  bool altScreen = false;
  bool cursorVisible = true;

private:
  int master_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  VTerm *vt_ = nullptr;
  VTermScreen *screen_ = nullptr;
  VTermScreenCallbacks callbacks_{};
};

// The whole scene is out once the cursor has gone to its place.
bool drawn(const PtyTerminal &t) {
  return t.text(6, 20, 2) == "OK" && t.ch(4, 9) == U'\u250C' && t.text(19, 0, 5) == "KEYS:" &&
         t.cursor().row == 14 && t.cursor().col == 19;
}

TEST(TerminalPty, RendersTheSceneAndTakesEveryKey) {
  PtyTerminal t(80, 25);
  ASSERT_TRUE(t.started());
  ASSERT_TRUE(t.waitFor([&] { return drawn(t); })) << t.raw;

  // Frame glyphs.
  EXPECT_EQ(t.ch(4, 39), U'\u2510');
  EXPECT_EQ(t.ch(8, 9), U'\u2514');
  EXPECT_EQ(t.ch(8, 39), U'\u2518');
  EXPECT_EQ(t.ch(4, 10), U'\u2500');
  EXPECT_EQ(t.ch(4, 30), U'\u2500');
  EXPECT_EQ(t.ch(6, 9), U'\u2502');
  EXPECT_EQ(t.fg(4, 9), 2); // green
  // The window that covered it and closed left nothing behind.
  EXPECT_EQ(t.text(7, 29, 32), std::string(10, ' ') + "\u2502" + std::string(21, ' '));
  EXPECT_EQ(t.text(15, 29, 32), std::string(32, ' '));
  // The title: three double-width kanji from column 12, yellow.
  EXPECT_EQ(t.text(4, 11, 6), "日本語");
  EXPECT_EQ(t.cell(4, 11).width, 2);
  EXPECT_EQ(t.ch(4, 13), U'本');
  EXPECT_EQ(t.ch(4, 15), U'語');
  EXPECT_EQ(t.ch(4, 17), U'\u2500');
  EXPECT_EQ(t.fg(4, 11), 3);
  // The graphic bytes.
  EXPECT_EQ(t.text(5, 11, 13), "▁▂▃▄▅▆▇█┤╭╮╰╯");
  EXPECT_EQ(t.fg(5, 11), 6);
  // Control bytes are placeholders (9Bh is a frame corner, not a CSI);
  // nothing was reset, cleared or rung.
  EXPECT_EQ(t.text(6, 11, 11), "·c┘2J····OK");
  EXPECT_EQ(t.bells, 0);
  EXPECT_EQ(t.titles, 0);
  EXPECT_TRUE(t.altScreen);
  // Attributes.
  EXPECT_EQ(t.text(9, 11, 15), "REV BLK UND    ");
  EXPECT_TRUE(t.cell(9, 11).attrs.reverse);
  EXPECT_FALSE(t.cell(9, 11).attrs.blink);
  EXPECT_TRUE(t.cell(9, 15).attrs.blink);
  EXPECT_TRUE(t.cell(9, 19).attrs.underline);
  EXPECT_FALSE(t.cell(9, 23).attrs.reverse);
  // Ambiguous width: drawn narrow with a space after it.
  EXPECT_EQ(t.ch(10, 11), U'\u2460');
  EXPECT_EQ(t.cell(10, 11).width, 1);
  EXPECT_EQ(t.text(10, 11, 3), "① X");
  // The eight colours.
  const int expected[] = {0, 4, 1, 5, 2, 6, 3, 7};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(t.fg(11, 11 + i), expected[i]) << i;
  // The last cells are drawn and nothing scrolled.
  EXPECT_EQ(t.ch(23, 79), U'E');
  EXPECT_EQ(t.ch(24, 78), U'日');
  EXPECT_EQ(t.ch(4, 9), U'\u250C');
  // The cursor follows the page's cursor.
  EXPECT_EQ(t.cursor().row, 14);
  EXPECT_EQ(t.cursor().col, 19);
  EXPECT_TRUE(t.cursorVisible);

  // Raw mode: no key is eaten by the line discipline.
  const termios mode = t.ttyMode();
  EXPECT_EQ(mode.c_lflag & (ISIG | ICANON | IEXTEN | ECHO), 0u);
  EXPECT_EQ(mode.c_iflag & (IXON | ICRNL), 0u);
  t.send("\x03\x13\x11\x1a\x16\x0f\x19\x1b[1;5P\x1b\r");
  const std::string keys = "KEYS: 2B03 1E13 1011 291A 2C16 180F 1519 9200 1C0D+";
  EXPECT_TRUE(t.waitFor([&] { return t.text(19, 0, 60).starts_with(keys); })) << t.text(19, 0, 80);
  t.send("\x1b");
  EXPECT_TRUE(t.waitFor([&] { return t.text(19, 0, 60).starts_with(keys + " 001B"); }))
      << t.text(19, 0, 80);

  // One changed cell sends little more than that cell.
  const std::size_t before = t.raw.size();
  t.send("n");
  EXPECT_TRUE(t.waitFor([&] { return t.ch(21, 0) == U'Z'; }));
  EXPECT_LT(t.raw.size() - before, 100u) << t.raw.substr(before);

  t.send("q");
  const int status = t.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_FALSE(t.altScreen);
  EXPECT_NE(t.raw.find("\x1b[<u"), std::string::npos);
  EXPECT_NE(t.ttyMode().c_lflag & ICANON, 0u);
}

struct SignalCase {
  int sig;
  const char *name;
};

class TerminalPtySignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(TerminalPtySignal, RestoresTheTerminal) {
  PtyTerminal t(80, 25);
  ASSERT_TRUE(t.started());
  ASSERT_TRUE(t.waitFor([&] { return drawn(t); }));
  kill(t.pid(), GetParam().sig);
  const int status = t.wait();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam().sig) << status;
  EXPECT_FALSE(t.altScreen);
  EXPECT_NE(t.raw.find("\x1b[<u"), std::string::npos);
  const termios mode = t.ttyMode();
  EXPECT_NE(mode.c_lflag & ICANON, 0u);
  EXPECT_NE(mode.c_lflag & ISIG, 0u);
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminalPtySignal,
                         ::testing::Values(SignalCase{SIGTERM, "TERM"}, SignalCase{SIGHUP, "HUP"},
                                           SignalCase{SIGINT, "INT"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(TerminalPty, SmallWindowShowsANoticeAndKeepsRunning) {
  PtyTerminal t(60, 20);
  ASSERT_TRUE(t.started());
  // The whole request, with the size it has now, fits the small window.
  const std::string notice = "Vexa: please enlarge the window to 80 x 25 (now 60 x 20)";
  ASSERT_TRUE(t.waitFor([&] { return t.text(0, 0, 59).starts_with(notice); })) << t.text(0, 0, 60);
  t.send("\x01");
  t.resize(80, 25);
  ASSERT_TRUE(t.waitFor([&] { return drawn(t); })) << t.text(0, 0, 60);
  EXPECT_TRUE(t.waitFor([&] { return t.text(19, 0, 20).starts_with("KEYS: 1D01"); }))
      << t.text(19, 0, 80);
  t.send("q");
  const int status = t.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A TERM the front end cannot use is named in the error, but its control
// bytes are not sent to the terminal.
TEST(TerminalPty, UnknownTermIsNamedWithoutItsControlBytes) {
  PtyTerminal t(80, 25, "bo\x1b]2;PWN\x07gus");
  ASSERT_TRUE(t.started());
  const int status = t.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
  EXPECT_NE(t.raw.find("\"bo?]2;PWN?gus\" is not known"), std::string::npos) << t.raw;
  EXPECT_EQ(t.titles, 0);
  EXPECT_EQ(t.bells, 0);
}

} // namespace

namespace {

// The key wait sleeps until a wake source needs it: a due time, a cell
// posted by another thread, a descriptor another thread makes readable;
// each is handled without a key, and the wait does not turn at a rate.
TEST(TerminalPty, IdleWaitWakesForEachSource) {
  PtyTerminal t(80, 25, "xterm-256color", "wake");
  ASSERT_TRUE(t.started());
  ASSERT_TRUE(t.waitFor([&] { return t.text(0, 0, 5) == "T F P"; })) << t.text(0, 0, 10);
  t.send("q");
  ASSERT_TRUE(t.waitFor([&] { return t.text(2, 0, 5) == "TURNS"; }));
  const int turns = std::stoi(t.text(2, 6, 6));
  EXPECT_LT(turns, 20) << "idle turns while the probe ran";
  EXPECT_EQ(t.wait(), 0);
}

} // namespace
