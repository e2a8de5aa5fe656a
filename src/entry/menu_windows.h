#pragma once
#include "log/record.h"

namespace vexa {

// The main menu and the help screen.

// The comma key, and ESC with the keyer idle and no edit under way: the
// main menu for the QSO being entered (backup, CW settings, memo, memo
// reset, multiplier map, exit). Does nothing in the log edit mode.
void openMainMenu(QsoRecord &record);

// h, GRPH+H, HELP: the three help pages; ROLL UP and ROLL DOWN turn them,
// ESC closes, and the next opening starts on the page last shown.
// editFlag: reverse video goes on again afterwards (log edit mode).
void showHelp(bool editFlag);

} // namespace vexa
