#pragma once

namespace vexa {

// The logger's idle turn, run by every key wait (installed at start-up):
// the station link's received lines, the -CL clock on row 1, the rig's
// news and the paddle poll. Safe to run from inside any pop-up.
void loggerIdleTurn();

// The clock cells (row 1, columns 71..78) as hh:mm:ss, redrawn when the
// second changes; nothing when the clock switch is off.
void showClock();
void resetClock();

// "PTT" on row 1 (columns 66..68, free in the design) while the PTT line
// is on for any reason: the XFER key, a message, the paddle's hold.
inline constexpr int pttColumn = 66;
void showPttMark();
void resetPttMark();

} // namespace vexa
