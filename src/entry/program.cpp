#include "entry/program.h"

#include <cstdio>
#include <exception>

#include "config/config_file.h"
#include "entry/logger.h"
#include "keyer/keyer.h"
#include "log/durable.h"
#include "platform/exit_hooks.h"
#include "platform/terminal.h"

namespace vexa {

namespace {

// Exit code of a stop on a file error (the exit command gives 1, ESC at
// the log-name prompt 0).
constexpr int fatalExitCode = 2;

void linesOff() { keyingLinesOffNow(); }

} // namespace

int runVexaProgram(const std::vector<std::string> &args) {
  installExitHandlers();
  addExitHook(&linesOff);
  TerminalPlatform terminal;
  std::string error;
  if (!terminal.start(error)) {
    std::fprintf(stderr, "vexa: %s\n", error.c_str());
    return fatalExitCode;
  }
  setPlatform(&terminal);
  int code = 0;
  try {
    code = runLogger(args);
  } catch (const ConfigFileMissing &e) {
    keyingLinesOffNow();
    terminal.stop();
    std::fprintf(stderr, "vexa: %s\n", e.what());
    code = e.exitCode();
  } catch (const FatalError &e) {
    keyingLinesOffNow();
    terminal.stop();
    std::fprintf(stderr, "vexa: %s\n", e.what());
    code = fatalExitCode;
  } catch (const std::exception &e) {
    keyingLinesOffNow();
    terminal.stop();
    std::fprintf(stderr, "vexa: stopped: %s\n", e.what());
    code = fatalExitCode;
  }
  closeKeyerDevices();
  terminal.stop();
  setPlatform(nullptr);
  return code;
}

} // namespace vexa
