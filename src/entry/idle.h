#pragma once

namespace vexa {

// The logger's idle turn, run by every key wait (installed at start-up):
// the -CL clock on row 1, the paddle poll, and the station link's lines
// once the link is built. Safe to run from inside any pop-up.
void loggerIdleTurn();

// The clock cells (row 1, columns 71..78) as hh:mm:ss, redrawn when the
// second changes; nothing when the clock switch is off.
void showClock();
void resetClock();

} // namespace vexa
