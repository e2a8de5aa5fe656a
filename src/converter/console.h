#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace kestra {

// The converter's console: a terminal (raw keys, colours, screen clearing)
// or, in a script, plain lines on stdin and stdout.
class Console {
public:
  virtual ~Console() = default;
  // True for a terminal: keys are read raw and colours are shown.
  virtual bool terminal() const = 0;
  virtual void clearScreen() = 0;
  // PC-98 console colour numbers (bit 0 blue, 1 green, 2 red).
  virtual void colour(int number) = 0;
  // UTF-8 text; the caller keeps control bytes out of it.
  virtual void write(std::string_view text) = 0;
  virtual void flush() = 0;
  // Script mode: the next line of input without its line end; nullopt at
  // the end of input.
  virtual std::optional<std::string> readLine() = 0;
  // Terminal mode: raw key input on or off, and the next byte (-1 when none
  // came within timeoutMs, a negative timeout waits; -2 at the end of input).
  virtual void rawInput(bool on) = 0;
  virtual int nextByte(int timeoutMs) = 0;
};

// The process's own console on stdin and stdout; a terminal when both are
// terminals.
class StdConsole final : public Console {
public:
  StdConsole();
  ~StdConsole() override;
  bool terminal() const override { return terminal_; }
  void clearScreen() override;
  void colour(int number) override;
  void write(std::string_view text) override;
  void flush() override;
  std::optional<std::string> readLine() override;
  void rawInput(bool on) override;
  int nextByte(int timeoutMs) override;

private:
  bool terminal_ = false;
};

// Puts the terminal back as it was: key input and colours (also from a
// signal handler: async-signal-safe).
void restoreTerminal();

// The ANSI foreground colour (30..37) of a PC-98 console colour number; only
// the three colour bits count, so 14 is yellow like 6.
int ansiForeground(int number);

// Text from outside (a file name from the command line) made safe to show:
// control bytes become "?".
std::string printable(std::string_view text);

} // namespace kestra
