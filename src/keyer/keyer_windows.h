#pragma once

#include "log/record.h"

// The keyer's windows: the function-key row, keyboard sending, the CW
// settings menu with its dialogs and the message editor. Each dialog is a
// modal pop-up; its changes last for the run. The keyer goes on sending
// behind them.

namespace vexa {

// Row 25: the labels of f1..f8 (the CW messages of the current set, or the
// voice labels when voice is in use for the record's mode), then " Multi "
// and "Partial" for f9 and f10. At start-up, after m and f, and after the
// message editor.
void drawFunctionKeyLabels(const QsoRecord &record);

// i and GRPH+K: the keyboard-sending window, until ESC (everything typed
// and not yet sent is dropped) or ";" / SHIFT+RETURN (the window closes,
// the keyer sends the rest and then waits, transmitting, for more: ESC, a
// paddle touch or a message ends it). Sent characters turn blue, or
// reverse white under the -R switch.
void runKeyboardSending(const QsoRecord &record);

// GRPH+C: the CW settings menu (speed, loop interval, side tone, cut
// numbers, message editor, weight, tune).
void openCwMenu(const QsoRecord &record);

// SHIFT+f1..f8 on a CW QSO (and the menu's message choice): the editor for
// message n of the current set.
void editMessage(int n, const QsoRecord &record);

} // namespace vexa
