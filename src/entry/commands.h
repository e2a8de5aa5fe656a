#pragma once
#include "log/record.h"
#include "platform/keycode.h"

namespace vexa {

// The command keys of the entry form: windows, checks, side tools, the
// keyer's switches, backup and exit.
enum class CommandResult {
  notBound,  // not a command key: the field's character rules apply
  handled,   // the key did its work (or is reserved and does nothing yet)
  leaveField // the field editor returns (ESC in the log edit mode)
};
CommandResult runCommandKey(QsoRecord &r, KeyCode key, bool callField);

// The way out of the logger with its exit code; thrown by the exit command
// and caught by the program's top level, which then returns the code.
struct LoggerExit {
  int code;
};

// GRPH+X: asks for confirmation; on any key but ESC saves everything,
// restores the screen and throws LoggerExit{1}. ESC returns to the form.
void exitProgram();

} // namespace vexa
