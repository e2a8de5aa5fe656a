#include "converter/console.h"

#include "converter/sjis.h"

#include <cerrno>
#include <cstdio>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace kestra {
namespace {

struct termios savedTermios;
volatile bool rawOn = false;
volatile bool colourSet = false;

void restoreKeys() {
  if (rawOn) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTermios);
    rawOn = false;
  }
}

} // namespace

void restoreTerminal() {
  restoreKeys();
  if (colourSet) {
    static const char reset[] = "\x1b[0m";
    [[maybe_unused]] ssize_t n = ::write(STDOUT_FILENO, reset, sizeof reset - 1);
    colourSet = false;
  }
}

std::string printable(std::string_view text) {
  // Valid UTF-8 of printable characters passes; C0 and C1 controls, DEL and
  // bytes that are not UTF-8 (a terminal may take 9Bh as a control
  // introducer) become "?".
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    size_t length = b < 0x80                 ? 1
                    : b >= 0xC2 && b <= 0xDF ? 2
                    : b >= 0xE0 && b <= 0xEF ? 3
                    : b >= 0xF0 && b <= 0xF4 ? 4
                                             : 0;
    Utf8Check check;
    if (length > 1 && i + length <= text.size()) check.feed(text.substr(i, length));
    const bool whole = length == 1 || (length > 1 && i + length <= text.size() && check.valid &&
                                       check.pending == 0);
    const bool c1 = length == 2 && b == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
    if (!whole || c1 || (length == 1 && (b < 0x20 || b == 0x7F))) {
      out += '?';
      i += 1;
      continue;
    }
    out += text.substr(i, length);
    i += length;
  }
  return out;
}

StdConsole::StdConsole() { terminal_ = ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO); }

StdConsole::~StdConsole() {
  std::fflush(stdout);
  restoreTerminal();
}

void StdConsole::clearScreen() {
  if (terminal_) std::fputs("\x1b[H\x1b[2J", stdout);
}

int ansiForeground(int number) {
  // PC-98: bit 0 blue, bit 1 green, bit 2 red; ANSI: 1 red, 2 green, 4 blue.
  return 30 + ((number & 4) ? 1 : 0) + ((number & 2) ? 2 : 0) + ((number & 1) ? 4 : 0);
}

void StdConsole::colour(int number) {
  if (!terminal_) return;
  std::fprintf(stdout, "\x1b[%dm", ansiForeground(number));
  colourSet = true;
}

void StdConsole::write(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void StdConsole::flush() { std::fflush(stdout); }

std::optional<std::string> StdConsole::readLine() {
  std::fflush(stdout);
  std::string line;
  int c;
  bool any = false;
  while ((c = std::fgetc(stdin)) != EOF) {
    any = true;
    if (c == '\n') break;
    if (line.size() < 4096) line += static_cast<char>(c);
  }
  if (!any) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

void StdConsole::rawInput(bool on) {
  std::fflush(stdout);
  if (!terminal_) return;
  if (on && !rawOn) {
    if (::tcgetattr(STDIN_FILENO, &savedTermios) != 0) return;
    struct termios raw = savedTermios;
    // Every key reaches us, CTRL+C included; output keeps its line ends.
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
    raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL | INLCR | ISTRIP));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) rawOn = true;
  } else if (!on) {
    restoreKeys();
  }
}

int StdConsole::nextByte(int timeoutMs) {
  std::fflush(stdout);
  for (;;) {
    struct pollfd p {
      STDIN_FILENO, POLLIN, 0
    };
    int r = ::poll(&p, 1, timeoutMs);
    if (r < 0 && errno == EINTR) continue;
    if (r == 0) return -1;
    if (r < 0) return -2;
    unsigned char b;
    ssize_t n = ::read(STDIN_FILENO, &b, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -2;
    return b;
  }
}

} // namespace kestra
