#pragma once
#include <string>

namespace vexa {

// Work that must happen on every way out of the program: normal exit, a
// fatal error, std::terminate, SIGTERM, SIGHUP, SIGINT, SIGQUIT and the
// crash signals. The terminal front end restores the terminal this way and
// the keyer switches the keying lines off.
//
// A hook may run inside a signal handler: it must then use only
// async-signal-safe calls (exitingFromSignal() tells). Hooks run once, the
// last added first. At most 16.
void addExitHook(void (*hook)());

// Installs the atexit, terminate and signal handlers that run the hooks
// (once; further calls do nothing).
void installExitHandlers();

// Runs the hooks now (only the first call does anything).
void runExitHooks();

// True while the hooks run from a signal handler.
bool exitingFromSignal();

// Ends the program after a fatal error: the hooks run (the terminal is
// restored), then the message goes to stderr and the program exits. The
// message may name a file from the configuration: its control bytes are
// shown as '?', so none reaches the terminal as a sequence.
[[noreturn]] void fatalExit(const std::string &message, int exitCode = 1);
// A message as it may be printed on the terminal: control bytes as '?'.
std::string printableMessage(const std::string &message);

// For tests: forget the hooks and that they ran.
void resetExitHooks();

} // namespace vexa
