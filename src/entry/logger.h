#pragma once
#include <string>
#include <vector>

namespace vexa {

// The logger's top level: start-up in its fixed order, the main loop (one
// QSO per turn) and the ways out. args are the command-line arguments
// without the program name. Returns the exit code: 0 after ESC at the
// log-name prompt or when the log ends in a record whose call begins with
// "@", 1 after the exit command. Uses the installed platform; file and
// configuration errors propagate as their exceptions (FatalError,
// ConfigFileMissing) for the program's main to report.
int runLogger(const std::vector<std::string> &args);

// The version line on row 1.
void drawVersionLine();

// One turn of the main loop after the entry form has committed the QSO in
// currentQso (RETURN): multiplier, file and list, greeting, rate, totals,
// scroll, score, periodic copy. False when the log file could not take the
// QSO: the error window was shown, nothing was counted, and the QSO stays
// in the form for the next RETURN. Exposed for the benchmark.
bool storeCommittedQso();

} // namespace vexa
